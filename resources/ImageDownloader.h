#pragma once
// Downloads queued picture addresses as textures, at most MAX_REQUEST at a
// time: each frame while the component is active, one more worker starts
// when fewer than MAX_REQUEST are running, and takes the oldest request.
// Nothing in the program queues work on it; it is a public service.
//
//   ImageDownloader::Instance()->GetOne(url, [](Texture2D* t) { if (t) Show(t); });
//
// Every request ends with one call of its callback: the texture, or null
// when the download failed (then OnError follows with the error text). A
// success raises OnDone after the callback. A request still running after
// `requestTimeout` seconds fails, so a hung server cannot hold a slot.
// Requests queued but not started when the component goes are dropped
// without a callback. Main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MonoSingleton.h"
#include "engine/core/Event.h"
#include "engine/net/WebRequest.h"

namespace engine {
class Texture2D;
}

namespace VESKO {

class ImageDownloader : public MonoSingleton<ImageDownloader> {
public:
    static constexpr int MAX_REQUEST = 10;
    static constexpr int kDefaultTimeoutSeconds = 30;

    using Callback = std::function<void(engine::Texture2D*)>;
    struct TaskInfo {
        std::string url;
        Callback callback;
    };

    engine::Event<std::shared_ptr<engine::WebRequest>, std::string> OnError;
    engine::Event<std::shared_ptr<engine::WebRequest>, engine::Texture2D*> OnDone;

    void GetOne(const std::string& url, Callback callback = nullptr) { Enqueue(url, std::move(callback)); }
    void Enqueue(const std::string& url, Callback callback = nullptr);
    // One request per address; the callback at the same position, none when
    // `callbacks` is shorter.
    void GetAll(const std::vector<std::string>& urls, const std::vector<Callback>& callbacks = {});

    // Seconds a download may take before it fails; 0: no limit.
    int requestTimeout() const { return requestTimeout_; }
    void set_requestTimeout(int seconds) { requestTimeout_ = seconds < 0 ? 0 : seconds; }

    int runningCount() const { return running_; }
    int queuedCount() const { return static_cast<int>(queue_.size()); }

    void Update() override;

private:
    engine::Routine Worker();

    std::deque<TaskInfo> queue_;
    int running_ = 0;
    int requestTimeout_ = kDefaultTimeoutSeconds;
};

}  // namespace VESKO
