/*
 * Runs web requests away from the main thread and reports back through the main thread's queue.
 * NetModule::Send creates one worker on first use and hands it transfers. The worker's loop starts
 * new ones, fails aborted ones, drives curl, reads a slice of each local file, then sleeps until
 * there is activity, a wake or a timeout. Both kinds of transfer feed the same download handler
 * through Begin, Receive, then Finish or Abort, and end in TransferWorker::Finish, which publishes
 * the result and posts the completion. Once stopped, a worker stays stopped and fails whatever it
 * is given.
 */
#include "engine/net/NetModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "engine/core/Runtime.h"
#include "engine/net/Transfer.h"
#include "engine/threads/MainThreadQueue.h"

namespace engine {

VELOR_MODULE(NetModule, 260);

namespace net {

// Runs every transfer of one runtime on its own thread: curl transfers
// through a multi handle, local files in slices between its polls.
class TransferWorker : public std::enable_shared_from_this<TransferWorker> {
public:
    // The thread is not started here: Start does that once the object is complete, so Run never
    // sees a half-built worker.
    explicit TransferWorker(MainThreadQueue& queue) : queue_(queue) {
        EnsureCurl();
        multi_ = curl_multi_init();
    }
    // Stop joins the thread first, because Run uses the multi handle until it returns.
    ~TransferWorker() {
        Stop();
        curl_multi_cleanup(multi_);
    }

    void Start() { thread_ = std::thread([this] { Run(); }); }

    // Either queues the transfer for the worker or, once stopping, fails it on the calling thread.
    // The stop flag is tested under the same lock that guards the queue, so a transfer cannot slip
    // in after Run has taken its last batch.
    void Add(std::shared_ptr<Transfer> t) {
        // Set before the transfer is queued, since the progress callback reaches the worker
        // through it.
        t->runner = this;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stopping_) {
                incoming_.push_back(std::move(t));
                // Null now means "queued"; a transfer still held after the block was refused.
                t = nullptr;
            }
        }
        // Sent while the runtime stops: it ends at once, as aborted.
        if (t) Fail(*t, WebRequestResult::ConnectionError, "Request aborted");
        else Wake();
    }

    // Ends a sleeping curl_multi_poll early. It is one of the few multi calls that curl allows
    // from another thread, and a wake sent before the poll begins still counts.
    void Wake() { curl_multi_wakeup(multi_); }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A repeated call has nothing left to join, so the module's Stop and both destructors
            // can each call this.
            if (stopping_ && !thread_.joinable()) return;
            stopping_ = true;
        }
        Wake();
        if (thread_.joinable()) thread_.join();
    }

    std::size_t activeCount() const { return activeCount_.load(); }

private:
    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> starting;
            bool stop = false;
            {
                // The batch and the stop flag are read under one lock: when stop is seen, this
                // batch is the last there will be.
                std::lock_guard<std::mutex> lock(mutex_);
                starting.swap(incoming_);
                stop = stopping_;
            }
            // Even when stopping, the last batch is started and made active, so that the loop
            // after the break can end it as aborted like the rest.
            for (auto& t : starting) {
                active_.push_back(t);
                if (t->local) BeginLocal(*t);
                else BeginCurl(*t);
            }
            if (stop) break;
            // Catches aborts of local files and of curl transfers alike. Finished entries stay in
            // the list until Prune, so the indexes hold while transfers fail.
            for (std::size_t i = 0; i < active_.size(); ++i)
                if (active_[i]->abortRequested.load() && !active_[i]->finished)
                    Fail(*active_[i], WebRequestResult::ConnectionError, "Request aborted");
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                // The result is passed by value because completing removes the easy handle, after
                // which curl no longer guarantees the message.
                if (t) CompleteCurl(*t, msg->data.result);
            }
            const bool files = ReadFiles();
            Prune();
            activeCount_.store(active_.size());
            // With file data still flowing the poll returns at once, so the next slice follows
            // without delay. Otherwise it sleeps up to a second, less when a socket is ready or
            // Wake is called.
            curl_multi_poll(multi_, nullptr, 0, files ? 0 : 1000, nullptr);
        }
        // The runtime is going: what still runs ends as aborted.
        for (auto& t : active_)
            if (!t->finished) Fail(*t, WebRequestResult::ConnectionError, "Request aborted");
        Prune();
        activeCount_.store(0);
    }

    // Drops the worker's reference to finished transfers. It runs only after the loops over
    // active_, which would otherwise skip entries or hold dangling references.
    void Prune() {
        active_.erase(std::remove_if(active_.begin(), active_.end(),
                                     [](const std::shared_ptr<Transfer>& t) { return t->finished; }),
                      active_.end());
    }

    // ---- curl transfers ----

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        ParseHeaderLine(std::string_view(data, size * count), t->liveHeaders, t->liveStatus, t->liveReason);
        // Any other count would make curl fail the transfer.
        return size * count;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        // The handler is begun by the first body bytes, when the headers are in and the length is
        // known. An empty body never gets here, so CompleteCurl begins it instead.
        if (!t->begun && !BeginHandler(*t)) return CURL_WRITEFUNC_ERROR;
        if (t->download &&
            !t->download->Receive(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n),
                                  t->handlerError)) {
            // curl reports only a write error for this; the flag lets CompleteCurl report the
            // handler's own message.
            t->handlerFailed = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t->downloaded.fetch_add(n);
        return n;
    }

    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(user);
        // curl gives 0 while a total is unknown, which must not overwrite a total already stored.
        if (dltotal > 0) t->downloadTotal.store(dltotal);
        if (ultotal > 0) t->uploadTotal.store(ultotal);
        t->uploaded.store(static_cast<std::uint64_t>(ulnow));
        t->runner->PostProgress(*t);
        // A nonzero return makes curl stop the transfer; CompleteCurl then finds abortRequested
        // set and reports the abort.
        return t->abortRequested.load() ? 1 : 0;
    }

    static bool BeginHandler(Transfer& t) {
        // Set before Begin is tried, so a handler that refuses is not begun a second time.
        t.begun = true;
        // Stays -1 when the server gave no length; the handler receives that value as it is.
        curl_off_t length = -1;
        if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) t.downloadTotal.store(length);
        if (t.download && !t.download->Begin(length, t.handlerError)) {
            t.handlerFailed = true;
            return false;
        }
        return true;
    }

    void BeginCurl(Transfer& t) {
        CURL* e = curl_easy_init();
        t.easy = e;
        ApplyCommonOptions(e, &t.trustedPem);
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        // A raw pointer, like the callbacks' user data below: active_ must hold the transfer until
        // Release has removed the handle.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, t.redirectLimit);
        if (t.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t.timeoutMs);
        if (t.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (t.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (t.method == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
            else curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
            // A method such as DELETE without a body sends none, while POST and PUT always send
            // one, even of zero length.
            if (t.hasBody || t.method == "POST" || t.method == "PUT") {
                // The explicit size lets the body contain zero bytes; without it curl would
                // measure the data with strlen.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
                // curl does not copy these bytes, so the body must stay unchanged until the
                // transfer ends. An empty vector may give a null pointer, which would make curl
                // ask a read callback for the data; hence the empty literal.
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.empty() ? "" : reinterpret_cast<const char*>(t.body.data()));
                t.uploadTotal.store(static_cast<std::int64_t>(t.body.size()));
            }
        }
        // No "Expect: 100-continue" round trip before a body.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        // A name with nothing after its colon, as above, removes curl's own header; these add to
        // or replace the defaults.
        for (const auto& [name, value] : t.requestHeaders)
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        // curl keeps only the pointer, so Release frees the list after the easy handle.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        curl_multi_add_handle(multi_, e);
    }

    void CompleteCurl(Transfer& t, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.liveStatus = status;
        if (code == CURLE_OK) {
            // Covers an empty body, so the handler sees Begin before Finish here too.
            if (!t.begun && !BeginHandler(t)) {
                Fail(t, WebRequestResult::DataProcessingError, t.handlerError);
                return;
            }
            // Success and a good body are separate: 304 is a Success, yet the handler is told
            // false; 404 is told false as well and becomes a ProtocolError such as "404 Not
            // Found".
            const bool success = status < 400;
            std::string error;
            if (t.download && !t.download->Finish(success && status < 300, error)) {
                // Finish rather than Fail, because the handler has already been told of the end
                // and must not get Abort too.
                Finish(t, WebRequestResult::DataProcessingError, error);
                return;
            }
            if (success) {
                Finish(t, WebRequestResult::Success, "");
            } else {
                std::string reason = t.liveReason.empty() ? std::string(ReasonPhrase(status)) : t.liveReason;
                Finish(t, WebRequestResult::ProtocolError, std::to_string(status) + (reason.empty() ? "" : " " + reason));
            }
        } else if (code == CURLE_TOO_MANY_REDIRECTS) {
            // The specific causes are tested before the general one, since curl's code for a
            // refused write or an abort would say less than the transfer's own flags.
            Fail(t, WebRequestResult::ProtocolError, "Redirect limit exceeded");
        } else if (t.handlerFailed) {
            Fail(t, WebRequestResult::DataProcessingError, t.handlerError);
        } else if (t.abortRequested.load()) {
            Fail(t, WebRequestResult::ConnectionError, "Request aborted");
        } else {
            Fail(t, WebRequestResult::ConnectionError, CurlMessage(code, t.errorBuffer));
        }
    }

    // Frees what BeginCurl or BeginLocal acquired and resets each field, so transfers that never
    // got that far pass through unharmed. The easy handle must leave the multi handle before it is
    // cleaned up.
    void Release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi_, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
        if (t.fd >= 0) {
            ::close(t.fd);
            t.fd = -1;
        }
    }

    // The handler was told how the body ended; record and report.
    void Finish(Transfer& t, WebRequestResult result, std::string error) {
        Release(t);
        // Takes over the reference that kept the request alive, so it is not dropped under the
        // transfer's lock but travels with the posted job.
        std::shared_ptr<WebRequest> keep;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            t.result = result;
            t.error = std::move(error);
            t.status = t.liveStatus;
            t.headers = std::move(t.liveHeaders);
            // Set under the lock together with the result, so whoever waits on finishedCv and sees
            // it also sees the final status, headers and error.
            t.finished = true;
            keep = std::move(t.keepAlive);
        }
        t.finishedCv.notify_all();
        queue_.Post([owner = t.owner, keep = std::move(keep)] {
            if (auto r = owner.lock()) r->ApplyCompletion();
        });
    }

    // The body did not end well: the handler lets go of what it had.
    void Fail(Transfer& t, WebRequestResult result, std::string error) {
        if (t.download) t.download->Abort();
        Finish(t, result, std::move(error));
    }

public:
    void PostProgress(Transfer& t) {
        // While the flag is set a notice is already pending and further calls post nothing, so a
        // fast download does not flood the queue with one job per chunk.
        if (t.progressPosted.exchange(true)) return;
        queue_.Post([owner = t.owner] {
            if (auto r = owner.lock()) r->ApplyProgress();
        });
    }

private:
    // ---- local files ----

    void BeginLocal(Transfer& t) {
        if (t.method != "GET" && t.method != "HEAD") {
            Fail(t, WebRequestResult::ConnectionError, "Cannot " + t.method + " a local file");
            return;
        }
        t.fd = ::open(t.localPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // A directory can be opened for reading too, so the file type is checked. Fail closes the
        // descriptor through Release.
        if (t.fd < 0 || ::fstat(t.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Fail(t, WebRequestResult::ConnectionError, "Cannot open file");
            return;
        }
        // A local file is presented as an HTTP answer with status 200 and a length, so the same
        // result fields are filled.
        t.liveStatus = 200;
        t.liveHeaders = {{"Content-Length", std::to_string(st.st_size)}};
        t.downloadTotal.store(st.st_size);
        t.begun = true;
        if (t.download && !t.download->Begin(st.st_size, t.handlerError)) {
            Fail(t, WebRequestResult::DataProcessingError, t.handlerError);
            return;
        }
        // HEAD ends without reading; a GET stays active for ReadFiles.
        if (t.method == "HEAD") EndLocal(t);
    }

    void EndLocal(Transfer& t) {
        std::string error;
        if (t.download && !t.download->Finish(true, error)) Finish(t, WebRequestResult::DataProcessingError, error);
        else Finish(t, WebRequestResult::Success, "");
    }

    // One slice of every local file; true while some remain.
    bool ReadFiles() {
        bool any = false;
        // Shared by all files of a round, and given its 256 KiB only when there is a file to read.
        std::vector<std::uint8_t> buffer;
        for (std::size_t i = 0; i < active_.size(); ++i) {
            Transfer& t = *active_[i];
            if (!t.local || t.finished) continue;
            buffer.resize(256 * 1024);
            const ssize_t n = ::read(t.fd, buffer.data(), buffer.size());
            if (n < 0) {
                Fail(t, WebRequestResult::ConnectionError, "Cannot read file");
            } else if (n == 0) {
                // The end shows as a read of 0 bytes: a 512 KiB file read in full slices takes two
                // rounds of data and ends in the third.
                EndLocal(t);
            } else {
                any = true;
                const auto bytes = std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n));
                if (t.download && !t.download->Receive(bytes, t.handlerError)) {
                    Fail(t, WebRequestResult::DataProcessingError, t.handlerError);
                    continue;
                }
                t.downloaded.fetch_add(static_cast<std::uint64_t>(n));
                PostProgress(t);
            }
        }
        return any;
    }

    MainThreadQueue& queue_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    // Guards stopping_ and incoming_, the two fields that other threads share with the loop.
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<Transfer>> incoming_;
    std::vector<std::shared_ptr<Transfer>> active_;  // worker only
    std::atomic<std::size_t> activeCount_{0};
};

void WakeWorker(Transfer& t) {
    // The weak reference makes this do nothing once the worker is gone.
    if (auto worker = t.worker.lock()) worker->Wake();
}

}  // namespace net

NetModule::NetModule() = default;

NetModule::~NetModule() {
    // Stops explicitly instead of relying on the worker's destructor, since WakeWorker may hold
    // another reference for a moment.
    if (worker_) worker_->Stop();
}

void NetModule::Stop(Runtime&) {
    if (worker_) worker_->Stop();
}

std::string NetModule::EffectiveTrustedCertificates() const {
    // The runtime's own file takes the place of the process-wide one; the two are not merged.
    return trusted_.empty() ? net::ProcessTrustedCertificates() : trusted_;
}

void NetModule::Send(const std::shared_ptr<net::Transfer>& transfer) {
    // worker_ has no lock, so this belongs to the main thread. It stays set after Stop, so a later
    // Send reaches the stopped worker and fails at once instead of starting a new thread.
    if (!worker_) {
        worker_ = std::make_shared<net::TransferWorker>(Runtime::Get().mainThread());
        worker_->Start();
    }
    // Set before Add, so that WakeWorker can find the worker as soon as the transfer is queued.
    transfer->worker = worker_;
    worker_->Add(transfer);
}

// The worker updates its count once per round, so a transfer just sent may not show yet.
std::size_t NetModule::activeCount() const { return worker_ ? worker_->activeCount() : 0; }

}  // namespace engine
