/*
 * Streams HTTP responses to callers that pull the body piece by piece. A client and its transfer
 * share one state object, so the transfer can wind down after the client is gone. Start puts that
 * state in a queue; a single worker thread takes it from there, drives curl and fills the state's
 * buffer, pausing the transfer when the reader falls behind. Callbacks never run on the worker:
 * they are queued per state and executed one after another on a thread pool. Other threads steer
 * the worker through atomic flags followed by a wake-up, since curl handles are used by the worker
 * alone.
 */
#include "engine/net/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/net/CurlSupport.h"
#include "engine/threads/ThreadPool.h"

namespace engine {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The piece curl hands over per write callback: large pieces mean fewer
// socket reads and fewer hand-offs.
constexpr long kCurlBufferBytes = 256 * 1024;
// A waiting read is answered once this much has gathered, or when curl has
// nothing more to give for now (whichever comes first): one hand-off to a
// pool thread per block rather than per piece.
constexpr std::size_t kBlockBytes = 256 * 1024;
// The sum is 524288 bytes. A buffer just short of a block must still accept one more full piece,
// or OnBody would pause before a block is complete.
static_assert(kBlockBytes + kCurlBufferBytes <= HttpClient::kMaxChunkBytes);

// Builds the key by which transfers are queued and limited. The default port is filled in, so an
// http URL without a port and one with port 80 get the same key. A URL that curl cannot parse
// gives an empty key, and such transfers share one queue.
std::string HostKeyOf(const std::string& url) {
    std::string key;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        key = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" + (port ? port : "");
        // Strings from curl_url_get belong to the caller and have to go back through curl_free.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return key;
}

}  // namespace

// Returns a copy, so the result does not depend on the head's lifetime; nullopt means absent,
// while a header without a value gives an empty string.
std::optional<std::string> HttpResponseHead::Header(std::string_view name) const {
    if (const std::string* v = net::FindHeader(headers, name)) return *v;
    return std::nullopt;
}

// Everything one transfer needs, owned jointly by the client, the worker's lists and queued
// callbacks. Curl only gets a raw pointer to it, from which OnHeader and OnBody regain ownership
// through shared_from_this. The fields fall into groups by who may touch them, and a new field has
// to join one of these groups.
struct HttpClient::State : std::enable_shared_from_this<HttpClient::State> {
    // Set by Start, read-only after.
    HttpRequestOptions options;
    // Kept here because curl holds a pointer to this string for the whole transfer.
    std::string trustedPem;
    std::string hostKey;
    HeadCallback onHead;
    DoneCallback onDone;

    // Under `mutex`.
    std::mutex mutex;
    // Never goes back to false, so a client serves one request.
    bool started = false;
    bool cancelled = false;  // the owner is gone: no more callbacks
    bool finished = false;   // the transfer ended (the worker let go of it)
    bool bodyEnded = false;  // no more bytes will come
    std::string error;
    std::vector<std::uint8_t> buffer;  // arrived, not read yet
    ChunkCallback pendingRead;
    // Set when OnBody refused a piece; curl then holds that piece until the worker resumes the
    // transfer.
    bool paused = false;
    // Makes sure the done callback is queued at most once, as DeliverLocked runs again for later
    // reads.
    bool doneQueued = false;
    bool headSeenShared = false;  // the head was reported
    bool readEnd = false;         // a read was answered the end
    // Callbacks waiting their turn; strandRunning tells whether a pool thread is already working
    // through them.
    std::deque<std::function<void()>> strand;
    bool strandRunning = false;

    // Requests to the worker from any thread. They are atomic so that the worker can test them
    // each round without taking the mutex.
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> unpauseRequested{false};

    // Worker only.
    CURL* easy = nullptr;
    // Curl does not copy this list or the error buffer, so both must live until the easy handle is
    // cleaned up.
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    net::HeaderList liveHeaders;
    long liveStatus = 0;
    std::string liveReason;
    // The worker's own mark, read without the lock; headSeenShared is the counterpart for code
    // that holds the mutex.
    bool headSeen = false;
    SteadyClock::time_point answerDeadline{};
    // Time of the last sign of life: the head, a body piece or a resume. The stall timeout counts
    // from here.
    SteadyClock::time_point lastBody{};
};

namespace {

using State = HttpClient::State;

// The process-wide side of every client: the transfer thread, the pool the
// callbacks run on and the per-host queues. Process-wide because the limit
// is (connections are the machine's, not a runtime's); made on first use
// and never destroyed, so that a transfer ending while the process exits
// has somewhere to finish.
class HttpService {
public:
    static HttpService& Get() {
        static HttpService* service = new HttpService;
        return *service;
    }

    void SetLimit(int n) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Negative values become 0, which StartQueued treats as no limit.
            limit_ = std::max(0, n);
        }
        // The worker may be asleep in its poll; waking it lets a raised limit start queued
        // transfers now.
        Wake();
    }
    int limit() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return limit_;
    }

    void Submit(std::shared_ptr<State> s) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(s));
        }
        Wake();
    }

    // curl_multi_wakeup may be called from any thread and makes a current or the next poll return
    // early.
    void Wake() { curl_multi_wakeup(multi_); }

    // Runs `fn` after the state's earlier callbacks, on a pool thread.
    void Post(const std::shared_ptr<State>& s, std::function<void()> fn) {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->strand.push_back(std::move(fn));
            // The flag is tested and set under the same lock as the push, so only one pool job at
            // a time serves a state and its callbacks keep their order.
            if (!s->strandRunning) start = s->strandRunning = true;
        }
        if (start) pool_.Submit([s] { RunStrand(s); });
    }

    // Delivers what a waiting read can take, and the done callback after
    // the end; call with the state's lock held.
    // `minBytes`: the least a read is answered with while the body goes on.
    void DeliverLocked(const std::shared_ptr<State>& s, std::vector<std::function<void()>>& out,
                       std::size_t minBytes = 1) {
        if (s->pendingRead && !s->buffer.empty() && (s->buffer.size() >= minBytes || s->bodyEnded)) {
            HttpChunk chunk;
            // The swap hands the bytes over without copying and leaves the chunk's empty vector
            // behind, hence the fresh reserve.
            chunk.bytes.swap(s->buffer);
            s->buffer.reserve(kBlockBytes + kCurlBufferBytes);
            // The callback is only packed up here. Callers post it after releasing the lock,
            // because Post takes the same mutex.
            out.push_back([cb = std::move(s->pendingRead), c = std::move(chunk)]() mutable { cb(std::move(c)); });
            // A moved-from std::function has no specified content, and the tests of pendingRead
            // rely on it being empty.
            s->pendingRead = nullptr;
            // Resuming has to happen on the worker, so this only leaves a request; the caller must
            // follow up with Wake.
            if (s->paused) s->unpauseRequested.store(true);
        } else if (s->pendingRead && s->bodyEnded) {
            HttpChunk chunk;
            // Reached only with an empty buffer, so leftover bytes go out first and the end, with
            // any error, takes a read of its own. Further reads are answered with the end again.
            chunk.end = true;
            chunk.error = s->error;
            out.push_back([cb = std::move(s->pendingRead), c = std::move(chunk)]() mutable { cb(std::move(c)); });
            s->pendingRead = nullptr;
            s->readEnd = true;
        }
        // Done once the end was read, or at once when no body will be read
        // (a failure before the head, an abort).
        const bool endRead = s->bodyEnded && s->buffer.empty() && !s->pendingRead &&
                             (s->readEnd || !s->headSeenShared || s->error == "aborted");
        // After a normal response with its head reported, done therefore waits until the caller
        // has read up to the end. It is appended after the end chunk, so it also runs after it.
        if (endRead && !s->doneQueued) {
            s->doneQueued = true;
            if (s->onDone) out.push_back([cb = s->onDone, e = s->error] { cb(e); });
        }
    }

private:
    // The thread starts in the constructor body, when the members it uses, the pool included, are
    // already built.
    HttpService() {
        net::EnsureCurl();
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { Run(); });
        thread_.detach();
    }

    static void RunStrand(std::shared_ptr<State> s) {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                if (s->strand.empty()) {
                    // Cleared under the same lock that found the queue empty; otherwise a callback
                    // posted in between would see the flag set and never be run.
                    s->strandRunning = false;
                    return;
                }
                fn = std::move(s->strand.front());
                s->strand.pop_front();
                // Once the owner is gone the remaining entries are taken out and dropped one by
                // one.
                if (s->cancelled) continue;
            }
            // Runs without the lock, so a callback may itself call ReadNext or Abort.
            fn();
        }
    }

    void PostAll(const std::shared_ptr<State>& s, std::vector<std::function<void()>>& jobs) {
        for (auto& j : jobs) Post(s, std::move(j));
        jobs.clear();
    }

    // One round starts queued transfers, applies aborts, timeouts and resumes, lets curl work,
    // hands out what arrived, collects finished transfers and then sleeps until there is something
    // to do.
    void Run() {
        for (;;) {
            std::vector<std::shared_ptr<State>> starting;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Swapping keeps the lock short; the queues themselves belong to the worker and
                // need none.
                starting.swap(incoming_);
            }
            for (auto& s : starting) queued_[s->hostKey].push_back(s);
            StartQueued();
            const auto now = SteadyClock::now();
            const std::vector<std::shared_ptr<State>> current = running_;  // End takes states out
            for (const std::shared_ptr<State>& s : current) {
                // An abort outranks the timeouts, and at most one of these cases applies per
                // round. The answer timeout covers the time up to the head, the stall timeout the
                // time after it.
                if (s->abortRequested.load()) End(s, "aborted");
                else if (!s->headSeen && s->options.answerTimeout > 0 && now > s->answerDeadline)
                    End(s, "timed out waiting for the answer");
                else if (s->headSeen && s->options.stallTimeout > 0 && Waiting(*s) &&
                         now - s->lastBody > std::chrono::duration<double>(s->options.stallTimeout))
                    End(s, "the body stalled");
                else if (s->unpauseRequested.exchange(false)) Unpause(*s);
            }
            int running = 0;
            // OnHeader and OnBody are called from in here, on this thread.
            curl_multi_perform(multi_, &running);
            // What gathered during this round goes to the reads that wait for it.
            for (const std::shared_ptr<State>& s : running_) Flush(s);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                State* raw = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
                // The raw pointer only identifies the transfer; the shared pointer has to come
                // from running_.
                auto it = std::find_if(running_.begin(), running_.end(),
                                       [raw](const std::shared_ptr<State>& s) { return s.get() == raw; });
                if (it == running_.end()) continue;
                // A copy, because End removes the entry from running_. The message is not used
                // after End either, since removing the handle invalidates it.
                std::shared_ptr<State> s = *it;
                if (msg->data.result == CURLE_OK) End(s, "");
                else End(s, net::CurlMessage(msg->data.result, s->errorBuffer));
            }
            bool timers = false;
            for (const auto& s : running_) timers |= s->options.answerTimeout > 0 || s->options.stallTimeout > 0;
            // With a timeout in play the worker looks at the clock at least every 20 ms; otherwise
            // it may sleep for 1000 ms. Socket activity and Wake end the sleep sooner.
            curl_multi_poll(multi_, nullptr, 0, timers ? 20 : 1000, nullptr);
        }
    }

    void Flush(const std::shared_ptr<State>& s) {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Uses the default minimum of 1 byte: curl has given what it had for this round, so a
            // waiting read gets even a small remainder that OnBody held back.
            DeliverLocked(s, jobs);
        }
        PostAll(s, jobs);
        // A paused transfer whose bytes were just taken goes on in the next round.
        if (s->unpauseRequested.load()) Wake();
    }

    // A read waits and the transfer is not paused by us: silence is a stall.
    static bool Waiting(State& s) {
        std::lock_guard<std::mutex> lock(s.mutex);
        // While paused, the reader is what holds things up, so that time must not count against
        // the server.
        return !s.paused && !s.bodyEnded;
    }

    int RunningFor(const std::string& host) const {
        int n = 0;
        for (const auto& s : running_) n += s->hostKey == host ? 1 : 0;
        return n;
    }

    void StartQueued() {
        int limit = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // One value serves the whole pass, even if SetLimit is called meanwhile.
            limit = limit_;
        }
        for (auto& [host, queue] : queued_) {
            for (auto it = queue.begin(); it != queue.end();) {
                // Aborted entries are removed from anywhere in the queue, even when the host has
                // no free slot. End copes with them although they have no curl handle yet, and
                // still reports the abort.
                if ((*it)->abortRequested.load()) {
                    std::shared_ptr<State> s = *it;
                    it = queue.erase(it);
                    End(s, "aborted");
                } else {
                    ++it;
                }
            }
            while (!queue.empty()) {
                std::shared_ptr<State> s = queue.front();
                // With a limit of 4 and four transfers running, 4 >= 4 stops here and the rest
                // keep their order. Begin adds to running_, so the count grows as the loop goes
                // on.
                if (limit > 0 && RunningFor(host) >= limit) break;
                queue.pop_front();
                Begin(s);
            }
        }
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        // Each return gives back this full count; any other number would make curl fail the
        // transfer.
        const std::size_t n = size * count;
        if (!net::ParseHeaderLine(std::string_view(data, n), s->liveHeaders, s->liveStatus, s->liveReason)) return n;
        // The head ends. Interim answers and redirects curl follows are not the answer.
        if (s->liveStatus >= 100 && s->liveStatus < 200) return n;
        // A 302 with a Location is skipped when redirects are followed, but is the answer when
        // redirectLimit is 0. A 304 without a Location is the answer in both cases.
        if (s->options.redirectLimit > 0 && s->liveStatus >= 300 && s->liveStatus < 400 &&
            net::FindHeader(s->liveHeaders, "Location"))
            return n;
        s->headSeen = true;
        s->lastBody = SteadyClock::now();
        HttpResponseHead head;
        head.status = s->liveStatus;
        // HTTP/2 status lines carry no reason, so the standard phrase stands in.
        head.reason = s->liveReason.empty() ? std::string(net::ReasonPhrase(s->liveStatus)) : s->liveReason;
        head.headers = s->liveHeaders;
        if (const std::string* v = net::FindHeader(head.headers, "Content-Length")) {
            try {
                // Throws when the text does not start with a number or the number is too large; -1
                // then marks the length as unknown.
                head.contentLength = std::stoll(*v);
            } catch (const std::exception&) {
                head.contentLength = -1;
            }
        }
        if (const std::string* v = net::FindHeader(head.headers, "Last-Modified")) head.lastModified = *v;
        if (const std::string* v = net::FindHeader(head.headers, "Content-Range")) head.contentRange = *v;
        auto self = s->shared_from_this();
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // From now on a failure waits for the caller to read the end before done is queued.
            s->headSeenShared = true;
        }
        // Posted before body bytes can arrive, so the head callback runs ahead of the chunks.
        if (s->onHead) Get().Post(self, [cb = s->onHead, h = std::move(head)] { cb(h); });
        return n;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        const std::size_t n = size * count;
        s->lastBody = SteadyClock::now();
        std::vector<std::function<void()>> jobs;
        auto self = s->shared_from_this();
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Full: hold the server back until a read takes the bytes.
            if (!s->buffer.empty() && s->buffer.size() + n > HttpClient::kMaxChunkBytes) {
                // Curl keeps the refused piece and passes it in again after the resume. An empty
                // buffer accepts a piece of any size, so a transfer cannot stay stuck on one large
                // piece.
                s->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            s->paused = false;
            s->buffer.insert(s->buffer.end(), reinterpret_cast<std::uint8_t*>(data),
                             reinterpret_cast<std::uint8_t*>(data) + n);
            // Holds out for a full block of 262144 bytes; smaller amounts wait for the Flush at
            // the end of the round.
            Get().DeliverLocked(self, jobs, kBlockBytes);
            s->unpauseRequested.store(false);
        }
        Get().PostAll(self, jobs);
        return n;
    }

    void Unpause(State& s) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // The request may be out of date, for instance when End has already cleared the pause.
            if (!s.paused) return;
            // Cleared, and the lock released, before curl resumes: OnBody may run inside that
            // call, take the mutex and set the flag again.
            s.paused = false;
        }
        s.lastBody = SteadyClock::now();
        // May call OnBody at once with the data held back.
        if (s.easy) curl_easy_pause(s.easy, CURLPAUSE_CONT);
    }

    // Creates and configures the curl handle on the worker. Curl is given pointers into the state,
    // which stay valid because running_ holds the state until End has cleaned the handle up.
    void Begin(const std::shared_ptr<State>& s) {
        CURL* e = curl_easy_init();
        s->easy = e;
        net::ApplyCommonOptions(e, &s->trustedPem);
        curl_easy_setopt(e, CURLOPT_URL, s->options.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, s.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kCurlBufferBytes);
        if (s->options.redirectLimit > 0) {
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s->options.redirectLimit));
        }
        // HEAD needs NOBODY so that curl does not wait for a body; a custom request changes only
        // the method word.
        if (s->options.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        else if (s->options.method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s->options.method.c_str());
        for (const auto& [name, value] : s->options.headers)
            s->headerList = curl_slist_append(s->headerList, (name + ": " + value).c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->headerList);
        // The clock starts here and not in Start, so time spent waiting in the queue does not
        // count. A timeout of 0 or less is never checked in Run.
        s->answerDeadline =
            SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                     std::chrono::duration<double>(std::max(0.0, s->options.answerTimeout)));
        running_.push_back(s);
        curl_multi_add_handle(multi_, e);
    }

    // The transfer is over (error "" when whole): let curl go and report.
    void End(const std::shared_ptr<State>& s, const std::string& error) {
        if (s->easy) {
            // The handle must leave the multi handle before it is cleaned up, and the header list
            // may be freed only after that.
            curl_multi_remove_handle(multi_, s->easy);
            curl_easy_cleanup(s->easy);
            s->easy = nullptr;
        }
        if (s->headerList) {
            curl_slist_free_all(s->headerList);
            s->headerList = nullptr;
        }
        // The caller must pass a pointer of its own and not an element of running_, as this erase
        // would destroy the element the reference names.
        running_.erase(std::remove(running_.begin(), running_.end(), s), running_.end());
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->finished = true;
            // Lets DeliverLocked hand out a remainder of any size and, once the buffer is empty,
            // the end.
            s->bodyEnded = true;
            s->error = error;
            s->paused = false;
            // An abort drops what was not read.
            if (error == "aborted") s->buffer.clear();
            DeliverLocked(s, jobs);
        }
        PostAll(s, jobs);
    }

    // Driven by the worker alone, apart from the wake-up.
    CURLM* multi_ = nullptr;
    std::thread thread_;
    // Guards limit_ and incoming_, the two fields that other threads share with the worker.
    mutable std::mutex mutex_;
    int limit_ = 4;
    std::vector<std::shared_ptr<State>> incoming_;
    // Worker only.
    std::map<std::string, std::deque<std::shared_ptr<State>>> queued_;
    std::vector<std::shared_ptr<State>> running_;
    ThreadPool pool_{4};
};

}  // namespace

HttpClient::HttpClient() : state_(std::make_shared<State>()) {}

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Makes RunStrand drop callbacks that have not begun; clearing pendingRead also releases
        // what that callback captured.
        state_->cancelled = true;
        state_->pendingRead = nullptr;
    }
    // Asked outside the block above because isRunning takes the same mutex. A client that was
    // never started does not bring up the service here.
    if (isRunning()) {
        state_->abortRequested.store(true);
        HttpService::Get().Wake();
    }
}

void HttpClient::Start(HttpRequestOptions options, HeadCallback onHead, DoneCallback onDone) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->started) throw std::logic_error("HttpClient.Start: the client was already started");
        state_->started = true;
    }
    // Certificates given with the request replace the process-wide file for this transfer; they
    // are not combined.
    state_->trustedPem = options.trustedCertificates.empty() ? net::ProcessTrustedCertificates()
                                                             : options.trustedCertificates;
    // The key and the certificates are read before the move below empties options.
    state_->hostKey = HostKeyOf(options.url);
    state_->options = std::move(options);
    state_->onHead = std::move(onHead);
    state_->onDone = std::move(onDone);
    // Submitting comes last: from here on the worker reads these fields without the state's lock.
    HttpService::Get().Submit(state_);
}

void HttpClient::ReadNext(ChunkCallback onChunk) {
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->started) throw std::logic_error("HttpClient.ReadNext: the client was not started");
        // Only one read may wait at a time. A chunk callback may ask for the next one, because
        // pendingRead was cleared before it ran.
        if (state_->pendingRead) throw std::logic_error("HttpClient.ReadNext: a read is already waiting");
        state_->pendingRead = std::move(onChunk);
        // Bytes that are already there answer the read at once, whatever their amount.
        HttpService::Get().DeliverLocked(state_, jobs);
    }
    HttpService& service = HttpService::Get();
    for (auto& j : jobs) service.Post(state_, std::move(j));
    // Taking the bytes may have asked for a paused transfer to resume, and the worker has to be
    // told.
    if (state_->unpauseRequested.load()) service.Wake();
}

void HttpClient::Abort() {
    // Does nothing before Start and after the transfer has ended. Otherwise the worker does the
    // ending, and the done callback reports "aborted".
    if (!isRunning()) return;
    state_->abortRequested.store(true);
    HttpService::Get().Wake();
}

bool HttpClient::isRunning() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Time spent in the queue counts as running, so a transfer can be aborted before it has begun.
    return state_->started && !state_->finished;
}

void HttpClient::SetMaxConnectionsPerHost(int n) { HttpService::Get().SetLimit(n); }
int HttpClient::maxConnectionsPerHost() { return HttpService::Get().limit(); }

}  // namespace engine
