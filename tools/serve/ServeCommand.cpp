/*
 * Answers HTTP GET requests on the loopback address from a folder tree, reading the disk afresh
 * for each one. ServeCommand checks the arguments, registers the handlers and binds the port, then
 * blocks in the listen call until StopOnSignals stops the server. A request for /summary goes to
 * BuildCatalogue, which merges a template with what LatestVersion finds under game/. Other paths
 * go through FileOf to ServeFile, which streams the file in chunks. RequestLog is shared by the
 * server's threads and prints its totals after the listen call has returned.
 */
#include "tools/serve/ServeCommand.h"

#include <pthread.h>
#include <sys/stat.h>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/net/HttpDates.h"

namespace velor {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* kServeUsage = R"(usage: velor serve TREE [--port N]

Serves TREE, a server tree built by `velor pack --server`, on 127.0.0.1:
  GET /summary?...  the catalogue: TREE/catalogue_<lang>.json (else
                    TREE/catalogue.json) completed with each pack's highest
                    version and manifest digests from TREE/game/
  GET /<path>       the files below TREE, with Content-Length, Last-Modified,
                    If-Modified-Since and Range answered as a static server does
options:
  --port N          the port to listen on (default 8123; 0 picks a free one)
  --help            show this text
One line per request goes to the standard output, and a summary when
SIGINT or SIGTERM stops the server.
)";

constexpr int kDefaultPort = 8123;
// Upper limit for one read in ServeFile's body provider, so the buffer of a transfer stays this
// small however large the file is.
constexpr std::size_t kChunk = 64 * 1024;

// A file that can't be opened and one that can't be parsed both end as a std::runtime_error naming
// the file; the /summary handler turns it into a 500 answer with that text.
json ReadJsonFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(file.string() + " is not valid JSON: " + e.what());
    }
}

// The highest version folder of a pack that holds a complete server build.
std::optional<std::pair<std::int64_t, fs::path>> LatestVersion(const fs::path& packFolder) {
    std::optional<std::pair<std::int64_t, fs::path>> best;
    // With the error code, a folder that can't be opened gives an empty loop and so no version,
    // instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(packFolder, ec)) {
        const std::string name = entry.path().filename().string();
        // At most ten digits keeps std::stoll in range: the largest name, 9999999999, fits in 64
        // bits. Folders with other names are skipped, not reported.
        if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const fs::path digests = entry.path() / "AssetBundle" / "digests.json";
        if (!fs::is_regular_file(digests, ec)) continue;
        const std::int64_t version = std::stoll(name);
        // Versions compare as numbers, so folder 10 beats folder 9, which a comparison of the
        // names would get wrong.
        if (!best || version > best->first) best = {{version, digests}};
    }
    return best;
}

// A single request path as a file below the root, or empty when it would
// leave it.
fs::path FileOf(const fs::path& root, const std::string& requestPath) {
    // Dropping the leading slash matters, because appending an absolute path with operator/ would
    // replace the root. Normalizing folds inner dots first: /a/../b becomes b and is served, while
    // /../b keeps its leading .. and is refused below.
    const fs::path relative = fs::path(requestPath).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return {};
    return root / relative;
}

void ServeFile(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
    const fs::path file = FileOf(root, req.path);
    struct stat st{};
    // Folders fail the regular-file test, so they get a 404 like a missing path; there is no
    // listing or index page.
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        res.status = 404;
        res.set_content("404 Not Found\n", "text/plain");
        return;
    }
    res.set_header("Last-Modified", engine::net::HttpDate(st.st_mtime));
    res.set_header("Accept-Ranges", "bytes");
    // This check comes before Range, so a client whose copy is current gets a 304 even when it
    // asked for a part.
    if (req.has_header("If-Modified-Since")) {
        const auto since = engine::net::ParseHttpDate(req.get_header_value("If-Modified-Since"));
        // An equal time counts as unchanged, since the client normally sends back the
        // Last-Modified value it was given. A date that doesn't parse is ignored and the file is
        // sent.
        if (since && st.st_mtime <= *since) {
            res.status = 304;
            return;
        }
    }
    std::int64_t first = 0, length = st.st_size;
    res.status = 200;
    if (req.has_header("Range")) {
        // Three outcomes: no value means the header is ignored and the whole file goes out with
        // 200; a negative first means the range can't be met, giving 416; otherwise both ends are
        // inclusive. For a 1000-byte file the pair 100 and 199 gives a length of 100 and the
        // header "bytes 100-199/1000".
        if (const auto range = engine::net::ParseByteRange(req.get_header_value("Range"), st.st_size)) {
            if (range->first < 0) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(st.st_size));
                return;
            }
            res.status = 206;
            first = range->first;
            length = range->second - range->first + 1;
            res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(range->second) + "/" + std::to_string(st.st_size));
        }
    }
    // The provider below holds a copy of this pointer, so the file stays open after ServeFile
    // returns and closes when the last copy goes. A shared_ptr calls its custom deleter even for a
    // null pointer, hence the test in it.
    std::shared_ptr<std::FILE> in(std::fopen(file.c_str(), "rb"), [](std::FILE* f) {
        if (f) std::fclose(f);
    });
    if (!in) {
        res.status = 403;
        return;
    }
    // The range is applied here, so the body goes out with our own length
    // through a provider the library does not slice again.
    res.set_header("Content-Length", std::to_string(length));
    res.set_content_provider("application/octet-stream",
                             [in, first, length](std::size_t offset, httplib::DataSink& sink) -> bool {
                                 // The offset counts from the start of the body, not of the file.
                                 // An empty file finishes here on the first call.
                                 if (static_cast<std::int64_t>(offset) >= length) {
                                     sink.done();
                                     return true;
                                 }
                                 // The last chunk shrinks to what is left, so a range never runs
                                 // past its end: 150000 bytes go out as 65536, 65536 and 18928.
                                 std::vector<char> buffer(static_cast<std::size_t>(
                                     std::min<std::int64_t>(kChunk, length - static_cast<std::int64_t>(offset))));
                                 if (::fseeko(in.get(), first + static_cast<off_t>(offset), SEEK_SET) != 0) return false;
                                 const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
                                 // Content-Length is already promised, so if the file got shorter
                                 // meanwhile, returning false aborts the transfer instead of
                                 // ending it as if complete.
                                 if (got == 0) return false;
                                 return sink.write(buffer.data(), got);
                             });
}

// What the server answered, for the per-request lines and the summary.
class RequestLog {
public:
    // Called from the server's worker threads. The byte count is the declared Content-Length, or
    // the body size when that header is absent; a HEAD request counts as zero because it carries
    // no body.
    void Add(const httplib::Request& req, const httplib::Response& res) {
        std::int64_t bytes = 0;
        if (req.method != "HEAD" && res.has_header("Content-Length"))
            bytes = std::atoll(res.get_header_value("Content-Length").c_str());
        else if (req.method != "HEAD")
            bytes = static_cast<std::int64_t>(res.body.size());
        std::string target = req.path;
        if (!req.params.empty()) {
            const auto q = req.target.find('?');
            if (q != std::string::npos) target += req.target.substr(q);
        }
        // One lock covers the counters and the output, so the totals agree with each other and
        // lines from parallel requests don't mix.
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_;
        ++byStatus_[res.status];
        bytes_ += bytes;
        std::cout << req.remote_addr << " " << req.method << " " << target << " " << res.status << " " << bytes
                  << std::endl;
    }

    std::string Summary() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::ostringstream out;
        out << requests_ << " request" << (requests_ == 1 ? "" : "s");
        if (!byStatus_.empty()) {
            out << " (";
            bool firstStatus = true;
            for (const auto& [status, count] : byStatus_) {
                out << (firstStatus ? "" : ", ") << status << ": " << count;
                firstStatus = false;
            }
            out << ")";
        }
        out << ", " << bytes_ << " bytes sent";
        return out.str();
    }

private:
    mutable std::mutex mutex_;
    std::int64_t requests_ = 0;
    std::int64_t bytes_ = 0;
    std::map<int, std::int64_t> byStatus_;
};

// SIGINT and SIGTERM are blocked in every thread and taken by one waiting
// thread, which stops the server; the mask is restored afterwards.
class StopOnSignals {
public:
    // Must be constructed before the server starts its worker threads: a new thread inherits the
    // signal mask, so blocking first is what keeps the signals away from the waiter's siblings and
    // leaves them to sigwait.
    explicit StopOnSignals(httplib::Server& server) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        waiter_ = std::thread([this, &server] {
            int signal = 0;
            sigwait(&set_, &signal);
            // When the destructor did the waking, listening has already ended and there is nothing
            // to stop.
            if (!done_) server.stop();
        });
    }
    ~StopOnSignals() {
        // Set before the wake-up signal, so the waiter can tell it from a real one. The signal is
        // needed when listening ended by itself; without it the join would wait forever.
        done_ = true;
        pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
        // A signal that came while the waiter was being woken stays pending;
        // take it before the old mask lets it end the process.
        sigset_t pending;
        sigpending(&pending);
        const timespec none{0, 0};
        while (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM)) {
            // The zero timeout makes this a poll. Each call takes one signal, so the loop runs
            // again when both are pending.
            sigtimedwait(&set_, nullptr, &none);
            sigpending(&pending);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t set_{}, previous_{};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

}  // namespace

const char* ServeUsage() { return kServeUsage; }

// Nothing is cached between calls, so a new pack or version shows up in the next answer without a
// restart.
json BuildCatalogue(const fs::path& root, const std::string& language) {
    json catalogue = json::object();
    std::vector<fs::path> templates;
    // The language comes from the request: only a plain word names a file.
    if (!language.empty() && std::all_of(language.begin(), language.end(), ::isalpha))
        templates.push_back(root / ("catalogue_" + language + ".json"));
    templates.push_back(root / "catalogue.json");
    for (const fs::path& file : templates) {
        // The first file that exists decides: a broken language template throws and doesn't fall
        // back to catalogue.json.
        if (fs::is_regular_file(file)) {
            catalogue = ReadJsonFile(file);
            if (!catalogue.is_object()) throw std::runtime_error(file.string() + " is not a JSON object");
            break;
        }
    }
    if (!catalogue.contains("gameconfig") || !catalogue["gameconfig"].is_object())
        catalogue["gameconfig"] = json::object();
    std::vector<std::string> games;
    std::error_code ec;
    for (const auto& pack : fs::directory_iterator(root / "game", ec)) {
        if (!pack.is_directory()) continue;
        const auto latest = LatestVersion(pack.path());
        if (!latest) continue;
        const json digests = ReadJsonFile(latest->second);
        const std::string name = pack.path().filename().string();
        // Indexing creates a missing member as null, which the next line turns into an object.
        // Working through the reference changes just the three keys set below.
        json& record = name == "mainapp" ? catalogue["mainapp"] : catalogue["gameconfig"][name];
        if (!record.is_object()) record = json::object();
        record["version"] = latest->first;
        record["md5_AssetBundle"] = digests.value("AssetBundle", "");
        record["md5_ResourcesManifest_cfg"] = digests.value("ResourcesManifest.cfg", "");
        if (name != "mainapp") games.push_back(name);
    }
    // Directory iteration has no defined order; sorting keeps the answer stable.
    std::sort(games.begin(), games.end());
    // A list in the template is kept as it is, even if it differs from the packs found.
    if (!catalogue.contains("gamelist")) catalogue["gamelist"] = games;
    return catalogue;
}

int ServeCommand(const std::vector<std::string>& args) {
    std::string tree;
    int port = kDefaultPort;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kServeUsage;
            return 0;
        }
        // A final --port without a value fails this test and ends in the usage error below.
        if (a == "--port" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The end pointer rejects trailing text such as 80x, and a number too large for long
            // is clamped by strtol and so fails the range test.
            if (value.empty() || *end != '\0' || n < 0 || n > 65535) {
                std::cerr << "velor serve: --port takes 0..65535, not " << value << "\n";
                return 2;
            }
            port = static_cast<int>(n);
        } else if (!a.empty() && a[0] != '-' && tree.empty()) {
            tree = a;
        } else {
            std::cerr << "velor serve: unexpected argument " << a << "\n" << kServeUsage;
            return 2;
        }
    }
    if (tree.empty()) {
        std::cerr << kServeUsage;
        return 2;
    }
    const fs::path root = fs::absolute(tree).lexically_normal();
    if (!fs::is_directory(root)) {
        std::cerr << "velor serve: " << root.string() << " is not a folder\n";
        return 1;
    }

    httplib::Server server;
    RequestLog log;
    server.Get("/summary", [&root](const httplib::Request& req, httplib::Response& res) {
        try {
            res.set_content(BuildCatalogue(root, req.get_param_value("lang")).dump(), "application/json");
        } catch (const std::exception& e) {
            std::cerr << "velor serve: " << e.what() << "\n";
            res.status = 500;
            res.set_content(std::string(e.what()) + "\n", "text/plain");
        }
    });
    // Handlers are tried in the order they were registered, so this catch-all has to come after
    // /summary or it would take those requests too.
    server.Get(".*", [&root](const httplib::Request& req, httplib::Response& res) { ServeFile(root, req, res); });
    server.set_logger([&log](const httplib::Request& req, const httplib::Response& res) { log.Add(req, res); });

    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::cerr << "velor serve: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // With port 0 this line is where the chosen port can be read; std::endl flushes it at once,
    // also into a pipe.
    std::cout << "velor serve: serving " << root.string() << " on http://127.0.0.1:" << bound << "/" << std::endl;
    {
        // The inner scope ends the guard before the summary is printed, so the waiter is joined
        // and the old signal mask is back by then.
        const StopOnSignals signals(server);
        server.listen_after_bind();
    }
    std::cout << "velor serve: stopped after " << log.Summary() << std::endl;
    return 0;
}

}  // namespace velor
