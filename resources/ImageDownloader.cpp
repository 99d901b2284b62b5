/*
 * Works through a queue of picture downloads with coroutines, one per request. Update may start a
 * Worker each frame; the worker takes the front task, waits for the web request, then reports to
 * the task's callback first and to OnError or OnDone after it. running_ counts the workers holding
 * a slot and is what Update checks against the limit.
 */
#include "resources/ImageDownloader.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/ComponentType.h"
#include "engine/log/Debug.h"

VELOR_COMPONENT(VESKO::ImageDownloader)

namespace VESKO {

void ImageDownloader::Enqueue(const std::string& url, Callback callback) {
    queue_.push_back({url, std::move(callback)});
}

void ImageDownloader::GetAll(const std::vector<std::string>& urls, const std::vector<Callback>& callbacks) {
    for (std::size_t i = 0; i < urls.size(); ++i) Enqueue(urls[i], i < callbacks.size() ? callbacks[i] : nullptr);
}

void ImageDownloader::Update() {
    if (running_ < MAX_REQUEST) StartCoroutine(Worker());
}

engine::Routine ImageDownloader::Worker() {
    // Update does not look at the queue, so an idle frame's worker ends here, before it takes a
    // slot.
    if (queue_.empty()) co_return;
    // Moved out before pop_front, which destroys the front element.
    TaskInfo task = std::move(queue_.front());
    queue_.pop_front();
    engine::Debug::Log("Start: " + task.url);
    auto request = engine::WebRequest::Get(task.url);
    request->set_downloadHandler(std::make_shared<engine::DownloadHandlerTexture>());
    request->set_timeout(requestTimeout_);
    ++running_;
    // Whatever ends the routine (the request, or the component going away
    // with it running) gives the slot back.
    struct Slot {
        int& running;
        ~Slot() { --running; }
    } slot{running_};
    co_yield request->SendWebRequest();
    if (request->result() != engine::WebRequestResult::Success) {
        engine::Debug::Log(request->error());
        if (task.callback) task.callback(nullptr);
        OnError.Invoke(request, request->error());
    } else {
        engine::Texture2D* texture = engine::DownloadHandlerTexture::GetContent(*request);
        if (task.callback) task.callback(texture);
        OnDone.Invoke(request, texture);
    }
}

}  // namespace VESKO
