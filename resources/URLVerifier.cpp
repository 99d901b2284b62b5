/*
 * Finds the first address of a group that answers, on a worker thread. Start launches Run, which
 * probes the addresses in order through Verify, stores the winner and raises the done flag. Two
 * locks are in play: mutex_ guards the result and the time-out, while the Probe's mutex guards the
 * request in flight, which Abort and the HTTP callbacks also touch. Abort ends the run for good,
 * and the destructor calls it.
 */
#include "resources/URLVerifier.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <utility>

#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/net/HttpClient.h"
#include "engine/net/NetModule.h"

namespace AssetBundleBrowser {

// One request at a time; Abort cuts the one in flight short.
struct URLVerifier::Probe {
    // Guards every field below, and also the Outcome of the running Verify.
    std::mutex mutex;
    std::condition_variable changed;
    // Points at a local of Verify, so it must be cleared under the lock before that client is
    // destroyed.
    engine::HttpClient* client = nullptr;  // the request in flight
    bool aborted = false;
    std::string trusted;
};

URLVerifier::URLVerifier(std::vector<std::string> url_group)
    : url_group_(std::move(url_group)), probe_(std::make_shared<Probe>()) {}

URLVerifier::~URLVerifier() { Abort(); }

void URLVerifier::Start() {
    if (url_group_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            url_.clear();
        }
        isDone_.store(true, std::memory_order_release);
        return;
    }
    // A finished thread stays joinable until Abort joins it, so a non-empty group is probed at
    // most once per object.
    if (thread_.joinable() || aborted_.load()) return;
    if (engine::Runtime* rt = engine::Runtime::Current())
        if (auto* net = rt->findModule<engine::NetModule>()) {
            std::lock_guard<std::mutex> lock(probe_->mutex);
            probe_->trusted = net->EffectiveTrustedCertificates();
        }
    isDone_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
}

void URLVerifier::Abort() {
    aborted_.store(true);
    {
        std::lock_guard<std::mutex> lock(probe_->mutex);
        probe_->aborted = true;
        // Done under the lock, so Verify cannot clear the pointer and destroy the client
        // meanwhile.
        if (probe_->client) probe_->client->Abort();
    }
    probe_->changed.notify_all();
    // Both locks are free during the join, because the worker needs them to finish. Calling Abort
    // from the worker itself would make the thread join itself.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared after the join, when Run can no longer write it; an address already found is
        // dropped too.
        url_.clear();
    }
    isDone_.store(true, std::memory_order_release);
}

void URLVerifier::Run() {
    std::string chosen;
    for (const std::string& url : url_group_) {
        if (aborted_.load()) break;
        if (Verify(url)) {
            chosen = url;
            break;
        }
    }
    if (aborted_.load()) return;  // Abort publishes the end itself
    if (chosen.empty()) engine::Debug::LogWarning("URLVerifier: no address of the group answers");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        url_ = chosen;
    }
    // The flag goes up after url_ is stored, so whoever sees it finds the result in place.
    isDone_.store(true, std::memory_order_release);
}

bool URLVerifier::Verify(const std::string& url) {
    if (url.empty()) return false;
    auto probe = probe_;
    struct Outcome {
        bool answered = false;
        bool done = false;
    };
    // Shared with the callbacks, so a late one still writes to living memory after this call has
    // returned.
    auto outcome = std::make_shared<Outcome>();
    engine::HttpClient client;
    engine::HttpRequestOptions options;
    options.url = url;
    options.answerTimeout = verifyTimeout();
    options.stallTimeout = verifyTimeout();
    {
        std::lock_guard<std::mutex> lock(probe->mutex);
        // Checked under the same lock that registers the client: Abort either finds the client or
        // has already set the flag.
        if (probe->aborted) return false;
        options.trustedCertificates = probe->trusted;
        probe->client = &client;
    }
    try {
        client.Start(
            options,
            [probe, outcome](const engine::HttpResponseHead&) {
                {
                    std::lock_guard<std::mutex> lock(probe->mutex);
                    // The head itself is not looked at, so an error status also counts as an
                    // answer.
                    outcome->answered = true;
                }
                probe->changed.notify_all();
            },
            [probe, outcome](const std::string&) {
                {
                    std::lock_guard<std::mutex> lock(probe->mutex);
                    outcome->done = true;
                }
                probe->changed.notify_all();
            });
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("URLVerifier: ") + url + ": " + e.what());
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->client = nullptr;
        return false;
    }
    std::unique_lock<std::mutex> lock(probe->mutex);
    // The client's own time-out ends the request; the wait's bound is a
    // second line of defence.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(verifyTimeout() + 5);
    // With a time-out of 3 the wait ends after 8 seconds at the latest.
    probe->changed.wait_until(lock, limit, [&] { return outcome->answered || outcome->done; });
    probe->client = nullptr;
    const bool answered = outcome->answered;
    lock.unlock();
    // The answer is all we wanted: the body is not read. Destroying the
    // client cancels it; its callbacks hold only what they share.
    client.Abort();
    return answered;
}

std::string URLVerifier::URL() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
}

double URLVerifier::verifyTimeout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeout_;
}

void URLVerifier::set_verifyTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero, negative and NaN values all fail the comparison and select the default.
    timeout_ = seconds > 0 ? seconds : kDefaultVerifyTimeout;
}

}  // namespace AssetBundleBrowser
