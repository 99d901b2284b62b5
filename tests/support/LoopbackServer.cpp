#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/host/TestRuntime.h"

namespace loopback {

// Binding to port 0 has the system pick a port, which getsockname reads back. The socket is closed
// before returning, so the port is not reserved: another socket may take it before the caller
// does.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

namespace {

using Clock = std::chrono::steady_clock;

// One thread per connection, so that a stalled body never holds up another
// client; counts the connections open at once.
class ConnectionQueue final : public httplib::TaskQueue {
public:
    explicit ConnectionQueue(std::shared_ptr<LoopbackServer::Connections> c) : counts_(std::move(c)) {}
    // A joinable std::thread must not be destroyed, so the threads are joined here too. After an
    // earlier shutdown the list is empty and this does nothing.
    ~ConnectionQueue() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Joins the threads that have finished, so that the list does not grow with each
        // connection made over a long test.
        Reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::thread([counts = counts_, fn = std::move(fn), done] {
                                const int now = ++counts->current;
                                // Raises peak to now unless it is already as high. A failed
                                // exchange reloads peak: with now 3 and peak 2, if another thread
                                // stores 4 first, the loop sees 4 and stops.
                                int peak = counts->peak.load();
                                while (now > peak && !counts->peak.compare_exchange_weak(peak, now)) {
                                }
                                fn();
                                --counts->current;
                                // Set last, so that a join after seeing it waits only for the
                                // thread to exit and Reap can do it under the lock.
                                done->store(true);
                            }),
                            done});
    }

    void shutdown() override {
        std::vector<Worker> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The list is taken out under the lock and joined outside it, so waiting for a slow
            // connection does not hold the mutex.
            threads.swap(threads_);
        }
        for (Worker& w : threads)
            if (w.thread.joinable()) w.thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Reap() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::shared_ptr<LoopbackServer::Connections> counts_;
    std::mutex mutex_;
    std::vector<Worker> threads_;
};

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The writer is a plain function pointer, which lambdas without captures convert to. The BIO owns
// the bytes that data points at, so they are copied into text before it is freed.
std::string PemOf(int (*write)(BIO*, void*), void* object) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio, object);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return text;
}

// A self-signed P-256 certificate for `names` (subjectAltName entries),
// valid from a day ago for a year.
void MakeCertificate(const std::vector<std::string>& names, const std::filesystem::path& certFile,
                     const std::filesystem::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("cannot make a test key");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extension added
    // below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("velor loopback"), -1,
                               -1, 0);
    // Issuer equals subject, and the certificate is signed with its own key: a client has to be
    // given this very file to trust it.
    X509_set_issuer_name(cert, name);
    std::string san;
    for (const std::string& n : names) san += (san.empty() ? "" : ",") + n;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str())) {
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // Signing comes after every field is set, because the signature covers them all.
    X509_sign(cert, key, EVP_sha256());
    WriteText(certFile, PemOf([](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); }, cert));
    WriteText(keyFile, PemOf(
                           [](BIO* b, void* k) {
                               return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0,
                                                               nullptr, nullptr);
                           },
                           key));
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Used for the text of a fault's body, such as "500 Internal Server Error"; a status not listed
// gives "503 Status".
const char* ReasonOf(int status) {
    switch (status) {
        case 304: return "Not Modified";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// A body to send: bytes in memory, or a span of a file.
struct LoopbackServer::Body {
    // Set for bytes in memory; when null, the body is read from file.
    std::shared_ptr<const std::string> memory;
    std::filesystem::path file;
    // The span to send, counted from the start of the source: bytes 100 to 199 are offset 100 and
    // length 100.
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // The path's counter, shared with bytes_. A response under way keeps its counter alive even
    // after ResetCounters drops the map entry.
    std::shared_ptr<std::atomic<std::int64_t>> sent;
};

LoopbackServer::LoopbackServer(Options options) : options_(std::move(options)) {
    root_ = engine::MakeTempFolder("velor-loopback");
    folder_ = root_ / "www";
    std::filesystem::create_directories(folder_);
    if (options_.scheme == Scheme::Https) {
        certificate_ = root_ / "cert.pem";
        const auto key = root_ / "key.pem";
        MakeCertificate(options_.certificateNames, certificate_, key);
        server_ = std::make_unique<httplib::SSLServer>(certificate_.c_str(), key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("cannot set up the loopback server");
    // The library takes ownership of the queue returned here. The queue shares the connection
    // counts instead of pointing back at the server.
    server_->new_task_queue = [c = connections_] { return new ConnectionQueue(c); };
    // An idle kept-alive connection gives up its thread after two seconds, which bounds how long
    // such a client can hold up the shutdown.
    server_->set_keep_alive_timeout(2);
    auto route = [this](const httplib::Request& req, httplib::Response& res) { Route(req, res); };
    server_->Get(R"(/.*)", route);
    server_->Post(R"(/.*)", route);
    server_->Put(R"(/.*)", route);
    server_->Delete(R"(/.*)", route);
    server_->Patch(R"(/.*)", route);
    // Bound on this thread, before the listener starts, so port_ is already known to whoever asks
    // for the origin. The wait for is_running below lets stop() take effect even if the server is
    // destroyed at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the loopback server");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: stopping_ is set and the waits are woken first, because the listener's end
// joins the connection threads, and one held in a stall or delay would otherwise keep that join
// waiting. The folder is removed once nothing serves from it.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that a thread about to wait either sees it in its predicate or
        // is already waiting when notify_all comes.
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    if (listener_.joinable()) listener_.join();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string LoopbackServer::origin() const {
    return std::string(options_.scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Nothing is put between origin and path, so the path has to bring its own leading slash.
std::string LoopbackServer::Url(std::string_view path) const { return origin() + std::string(path); }

// Applies to requests that look up the folder from now on. The destructor deletes only root_, so a
// folder passed in here stays on disk.
void LoopbackServer::ServeFolder(std::filesystem::path root) {
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = std::move(root);
}

// The path must not begin with a slash: joining an absolute path would replace folder_ altogether.
// Only the folder lookup is locked, not the writing.
void LoopbackServer::WriteFile(const std::string& relative, std::string_view bytes, std::optional<std::time_t> mtime) {
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file = folder_ / relative;
    }
    std::filesystem::create_directories(file.parent_path());
    WriteText(file, std::string(bytes));
    if (mtime) {
        // Whole seconds, the resolution of HTTP dates, so that Last-Modified matches the given
        // time exactly.
        const timespec times[2] = {{*mtime, 0}, {*mtime, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
}

// Matched on the exact method and path, ahead of any file of that name. A second call for the same
// pair replaces the first.
void LoopbackServer::Handle(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[{method, path}] = std::move(handler);
}

// The key is the path as requested, slash included, such as "/s.bin". Requests already past their
// lookup keep the copy they took.
void LoopbackServer::SetFault(const std::string& path, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[path] = std::move(fault);
}

void LoopbackServer::SetGlobalFault(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    globalFault_ = std::move(fault);
}

void LoopbackServer::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    globalFault_.reset();
}

int LoopbackServer::stalledBodies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalledNow_;
}

void LoopbackServer::ReleaseStalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A count and not a flag: each stalled body compares it with the value it saw on stalling,
        // so this frees those waiting now while later stalls wait for another call.
        ++releases_;
    }
    wake_.notify_all();
}

std::int64_t LoopbackServer::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

std::int64_t LoopbackServer::bytesSent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bytes_.find(path);
    return it == bytes_.end() ? 0 : it->second->load();
}

std::vector<httplib::Headers> LoopbackServer::headersLog(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = headersLog_.find(path);
    return it == headersLog_.end() ? std::vector<httplib::Headers>{} : it->second;
}

httplib::Headers LoopbackServer::lastHeaders(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastHeaders_.find(path);
    return it == lastHeaders_.end() ? httplib::Headers{} : it->second;
}

void LoopbackServer::ResetCounters() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    bytes_.clear();
    lastHeaders_.clear();
    headersLog_.clear();
    // Peak restarts from the connections still open and not from zero, since those remain part of
    // the next measurement.
    connections_->peak.store(connections_->current.load());
}

// A path's own fault replaces the global one as a whole; the two are not merged.
Fault LoopbackServer::FaultFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = faults_.find(path);
    if (it != faults_.end()) return it->second;
    return globalFault_.value_or(Fault{});
}

// Returns true after the full wait and false as soon as the server is stopping. ReleaseStalls
// wakes this wait as well, but the predicate sends it back to sleep for the rest of the time.
bool LoopbackServer::Sleep(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Counts the request before any fault applies, so delayed and failed ones show in the counters
// too. Then come the header delay, a fault status, the registered handler, the file for GET and
// HEAD, and 404 for the rest.
void LoopbackServer::Route(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[req.path];
        lastHeaders_[req.path] = req.headers;
        headersLog_[req.path].push_back(req.headers);
        if (!bytes_.count(req.path)) bytes_[req.path] = std::make_shared<std::atomic<std::int64_t>>(0);
        auto it = handlers_.find({req.method, req.path});
        // HEAD falls back to the GET handler unless it has one of its own.
        if (it == handlers_.end() && req.method == "HEAD") it = handlers_.find({"GET", req.path});
        // Copied out and called after the lock is released, so a handler may itself call the
        // server's locking methods.
        if (it != handlers_.end()) handler = it->second;
    }
    const Fault fault = FaultFor(req.path);
    if (fault.delayHeadersMs > 0 && !Sleep(fault.delayHeadersMs)) {
        res.status = 503;
        return;
    }
    if (fault.status != 0) {
        res.status = fault.status;
        // A 304 carries no body.
        if (fault.status != 304) {
            auto body = std::make_shared<Body>();
            body->memory = std::make_shared<const std::string>(std::to_string(fault.status) + " " + ReasonOf(fault.status));
            body->length = static_cast<std::int64_t>(body->memory->size());
            SendBody(req, res, body, fault);
        }
        AfterServe(req.path, fault);
        return;
    }
    if (handler) {
        handler(req, res);
        // The handler's body is moved out and sent through SendBody, so drops, stalls, pacing and
        // byte counts apply to it as to a file. The emptied string keeps the library from having
        // two bodies to choose from.
        if (!res.body.empty()) {
            auto body = std::make_shared<Body>();
            body->memory = std::make_shared<const std::string>(std::move(res.body));
            res.body.clear();
            body->length = static_cast<std::int64_t>(body->memory->size());
            SendBody(req, res, body, fault);
        }
    } else if (req.method == "GET" || req.method == "HEAD") {
        ServeFile(req, res, fault);
    } else {
        res.status = 404;
    }
    AfterServe(req.path, fault);
}

void LoopbackServer::AfterServe(const std::string& path, const Fault& fault) {
    if (!fault.replaceAfterServe) return;
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops the leading slash: "/paint/b5_ab" becomes "paint/b5_ab", which joins below the
        // folder instead of replacing it.
        file = folder_ / path.substr(1);
    }
    struct stat st{};
    // A minute past the old time, so the new file counts as modified even when both are written
    // within the same second.
    const std::time_t later = (::stat(file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr)) + 60;
    // The body already on its way reads the old file: it was opened first.
    const auto fresh = file.string() + ".replacing";
    WriteText(fresh, *fault.replaceAfterServe);
    const timespec times[2] = {{later, 0}, {later, 0}};
    ::utimensat(AT_FDCWD, fresh.c_str(), times, 0);
    // The rename swaps the name over to a new file, leaving the old one's contents intact for a
    // stream that holds it open.
    std::filesystem::rename(fresh, file);
}

void LoopbackServer::ServeFile(const httplib::Request& req, httplib::Response& res, const Fault& fault) {
    std::filesystem::path file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file = folder_;
    }
    // "/a/../b" becomes "b"; "/" becomes empty and "/../x" becomes "../x", and both of these get a
    // 404.
    const std::filesystem::path relative = std::filesystem::path(req.path).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..") {
        res.status = 404;
        return;
    }
    file /= relative;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        res.status = 404;
        auto body = std::make_shared<Body>();
        body->memory = std::make_shared<const std::string>("404 Not Found");
        body->length = static_cast<std::int64_t>(body->memory->size());
        SendBody(req, res, body, fault);
        return;
    }
    if (!fault.omitLastModified) res.set_header("Last-Modified", HttpDate(st.st_mtime));
    // Tested before Range, so an unchanged file answers 304 even to a range request. With a file
    // time of 1000, a date of 1000 gives 304 and 999 goes on to the body; a date that does not
    // parse is ignored.
    if (!fault.ignoreIfModifiedSince && req.has_header("If-Modified-Since")) {
        const auto since = ParseHttpDate(req.get_header_value("If-Modified-Since"));
        if (since && st.st_mtime <= *since) {
            res.status = 304;
            return;
        }
    }
    auto body = std::make_shared<Body>();
    body->file = file;
    body->length = st.st_size;
    res.status = 200;
    if (!fault.ignoreRange && req.has_header("Range")) {
        // Three outcomes: no value sends the whole file with 200, a negative first gives 416, and
        // otherwise both ends are inclusive and give 206.
        if (auto range = engine::net::ParseByteRange(req.get_header_value("Range"), st.st_size)) {
            if (range->first < 0) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(st.st_size));
                return;
            }
            res.status = 206;
            // Moves the start while keeping the end, and the header reports the moved start. For
            // 100-199 and a shift of 10, the answer is 110-199 with a length of 90.
            const std::int64_t first =
                std::clamp<std::int64_t>(range->first + fault.misplaceRangeBy, 0, range->second);
            range->first = first;
            body->offset = range->first;
            body->length = range->second - range->first + 1;
            res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(range->second) + "/" + std::to_string(st.st_size));
        }
    }
    res.set_header("Accept-Ranges", "bytes");
    SendBody(req, res, body, fault);
}

void LoopbackServer::SendBody(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Body> body,
                              const Fault& fault) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body->sent = bytes_[req.path];
    }
    std::string type = res.get_header_value("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    // The provider call below sets the type itself, and the header map allows repeats, so leaving
    // this one would send the header twice.
    res.headers.erase("Content-Type");
    // Sized bodies go out through the provider without a length, with our
    // own Content-Length: the library would otherwise apply Range itself.
    if (!fault.chunked) res.set_header("Content-Length", std::to_string(body->length));
    // State kept between provider calls of one response. It is shared because the library copies
    // the provider; the file closes when the last copy goes.
    struct Stream {
        std::shared_ptr<Body> body;
        Fault fault;
        std::FILE* file = nullptr;
        bool stalled = false;
        Clock::time_point start = Clock::now();
        ~Stream() {
            if (file) std::fclose(file);
        }
    };
    auto stream = std::make_shared<Stream>();
    stream->body = std::move(body);
    stream->fault = fault;
    // Called again and again with the number of body bytes sent so far, and sends at most one
    // chunk a time. Returning false breaks the response off.
    auto provider = [this, stream](std::size_t offset, httplib::DataSink& sink) -> bool {
        Body& b = *stream->body;
        const Fault& f = stream->fault;
        const auto done = static_cast<std::int64_t>(offset);
        if (done >= b.length) {
            // The library was given no length, so this call is what ends the body. As it is tested
            // before the faults, a drop or stall point at or beyond the length has no effect.
            sink.done();
            return true;
        }
        if (f.dropAfterBytes >= 0 && done >= f.dropAfterBytes) return false;
        // At most one stall per response: the flag lets the body run on once it is released.
        if (f.stallAfterBytes >= 0 && done >= f.stallAfterBytes && !stream->stalled) {
            stream->stalled = true;
            std::unique_lock<std::mutex> lock(mutex_);
            const std::uint64_t seen = releases_;
            auto released = [&] { return stopping_ || releases_ != seen; };
            ++stalledNow_;
            // A negative stallMs waits until ReleaseStalls or shutdown; otherwise the body resumes
            // by itself after that time.
            if (f.stallMs >= 0) wake_.wait_for(lock, std::chrono::milliseconds(f.stallMs), released);
            else wake_.wait(lock, released);
            --stalledNow_;
            if (stopping_) return false;
        }
        std::int64_t n = std::min<std::int64_t>(64 * 1024, b.length - done);
        // Chunks are cut to end exactly at the fault point. With a stall at 5000 the first chunk
        // is at most 5000 bytes, and the call that starts at 5000 stalls.
        if (f.dropAfterBytes >= 0) n = std::min(n, f.dropAfterBytes - done);
        if (f.stallAfterBytes >= 0 && !stream->stalled) n = std::min(n, f.stallAfterBytes - done);
        if (f.bytesPerSecond > 0) {
            // About a twentieth of a second's worth per chunk, and at least one byte so that slow
            // rates still advance. At 100000 bytes per second that is 5000 bytes.
            n = std::min(n, std::max<std::int64_t>(1, f.bytesPerSecond / 20));
            // Due times count from the start of the response, so small delays do not add up: at
            // 100000 bytes per second, byte 5000 is due after 50 ms. After a stall the body is
            // behind schedule and goes out without waits until it catches up.
            const auto due = stream->start + std::chrono::microseconds(done * 1'000'000 / f.bytesPerSecond);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            if (wait > 0 && !Sleep(static_cast<int>(wait))) return false;
        }
        std::string chunk;
        if (b.memory) {
            chunk = b.memory->substr(static_cast<std::size_t>(b.offset + done), static_cast<std::size_t>(n));
        } else {
            if (!stream->file) {
                stream->file = std::fopen(b.file.c_str(), "rb");
                if (!stream->file) return false;
            }
            chunk.resize(static_cast<std::size_t>(n));
            if (std::fseek(stream->file, static_cast<long>(b.offset + done), SEEK_SET) != 0) return false;
            // A short read shrinks the chunk, and the next call continues from what was really
            // sent. Reading nothing means the file ended before the promised length, so the
            // response is broken off.
            chunk.resize(std::fread(chunk.data(), 1, chunk.size(), stream->file));
            if (chunk.empty()) return false;
        }
        // Bytes are counted only once the sink has taken them.
        if (!sink.write(chunk.data(), chunk.size())) return false;
        *b.sent += static_cast<std::int64_t>(chunk.size());
        return true;
    };
    // The file is opened before the handler returns, so that a replacement
    // right after does not change a body on its way.
    if (!stream->body->memory) {
        stream->file = std::fopen(stream->body->file.c_str(), "rb");
    }
    if (fault.chunked) res.set_chunked_content_provider(type, provider);
    else res.set_content_provider(type, provider);
}

// ---------------------------------------------------------------- TCP echo

TcpEchoServer::TcpEchoServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::system_error(errno, std::generic_category(), "bind");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Writing to this pipe wakes the acceptor out of its endless poll. It is made before the
    // thread that polls it.
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, so that no client or worker is added any more. Shutting the
// sockets down then makes each blocked recv return, and the workers are joined without the lock
// because each needs it to leave Serve.
TcpEchoServer::~TcpEchoServer() {
    const char stop = 1;
    [[maybe_unused]] const auto n = ::write(wakePipe_[1], &stop, 1);
    acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : workers_) t.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

void TcpEchoServer::CloseClients() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only shut down, not closed: Serve sees the end of the stream and closes its own descriptor.
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
}

void TcpEchoServer::Accept() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accepting, so a stop wins over a connection that arrives at the same
        // moment.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        // Keeps the client list consistent with workers that are leaving. The descriptor is listed
        // before its worker starts, so Serve always finds it to remove.
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TcpEchoServer::Serve(int fd) {
    char buf[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        ssize_t off = 0;
        while (off < n) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; the SIGPIPE would
            // otherwise end the test process. A send may take only part of the data, hence the
            // loop.
            const ssize_t w = ::send(fd, buf + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
            if (w <= 0) break;
            off += w;
        }
        echoed_ += off;
        if (off < n) break;
    }
    // Removing and closing happen under one lock, so CloseClients cannot shut down a number that
    // the system has already given to another socket.
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
    ::close(fd);
}

}  // namespace loopback
