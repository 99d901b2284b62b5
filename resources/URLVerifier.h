#pragma once
// Picks the download address of an address group on a worker thread: the
// first address, in group order, whose server answers (any HTTP status: a
// server that answers is there; a refused connection or no answer within
// verifyTimeout is not). None answering leaves URL empty.
//
//   URLVerifier verifier({"http://a/packs/", "http://b/packs/"});
//   verifier.Start();
//   ... each frame: if (verifier.IsDone()) use(verifier.URL());
//
// Threads: Start, Abort and the destructor on one thread (the main one);
// IsDone and URL may be read from any thread. URL is written before
// IsDone turns true, so a reader that has seen IsDone reads the choice.
// Abort returns only once the worker has ended (it cuts an open request
// short); the destructor aborts.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AssetBundleBrowser {

class URLVerifier {
public:
    // Seconds each address gets to answer, by default.
    static constexpr double kDefaultVerifyTimeout = 10;

    explicit URLVerifier(std::vector<std::string> url_group);
    ~URLVerifier();
    URLVerifier(const URLVerifier&) = delete;
    URLVerifier& operator=(const URLVerifier&) = delete;

    // An empty group: done at once with no address. Otherwise starts the
    // worker unless one was started before.
    void Start();
    // Stops the worker (waiting for it) and ends with no address.
    void Abort();
    // Whether the server of url answers; blocks for at most verifyTimeout.
    bool Verify(const std::string& url);

    bool IsDone() const { return isDone_.load(std::memory_order_acquire); }
    // The chosen address; "" before the choice and when none answered.
    std::string URL() const;
    const std::vector<std::string>& url_group() const { return url_group_; }

    double verifyTimeout() const;
    void set_verifyTimeout(double seconds);

    struct Probe;

private:
    void Run();

    std::vector<std::string> url_group_;
    std::thread thread_;
    std::atomic<bool> isDone_{false};
    std::atomic<bool> aborted_{false};
    mutable std::mutex mutex_;
    std::string url_;
    double timeout_ = kDefaultVerifyTimeout;
    std::shared_ptr<Probe> probe_;  // the request in flight, cut short by Abort
};

}  // namespace AssetBundleBrowser
