/*
 * Implements web requests from setup to result, with the download handlers, form encoding and
 * local path parsing they use. Sending copies the request's settings into a shared Transfer and
 * hands it to the network module; a worker then feeds the handler through Begin, Receive and
 * Finish. Back on the main thread, ApplyCompletion copies the outcome out under the transfer's
 * mutex, runs the handler's Complete, then settles the operation and any promises. Setters throw
 * once the request is sent, and results stay at their defaults until completion is applied.
 * Aborting sets a flag, wakes the worker and waits for it to finish.
 */
#include "engine/net/WebRequest.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/NetModule.h"
#include "engine/net/Transfer.h"
#include "engine/threads/MainThreadQueue.h"

namespace engine {

namespace {

// A buffer never reserves more than this up front, whatever Content-Length
// claims; it still grows past it as bytes really arrive.
constexpr std::int64_t kMaxReserve = std::int64_t{64} << 20;

// Returns -1 for a character that is not a hex digit, which PercentDecode relies on to tell a real
// escape from a stray percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so the output of an escape is never decoded again: "%2541" becomes "%41",
// not "A". An incomplete or malformed escape such as "%4" or "%zz" is kept as it stands instead of
// failing.
std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound makes sure both digits exist before they are read. For "%41" the digits give 4
        // * 16 + 1 = 65, the letter A, and i then skips the two digits.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The length test comes first so that a string shorter than the prefix is rejected before the
// comparison.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && net::HeaderNameEquals(s.substr(0, prefix.size()), prefix);
}

}  // namespace

// "file:///a", "file:////a", "file://localhost/a", or a plain path.
std::optional<std::string> WebRequest::LocalPathOf(const std::string& url) {
    // The scheme is cut before decoding, so an escaped character in the path cannot change how the
    // URL itself is split.
    if (StartsWithNoCase(url, "file://")) {
        std::string_view rest = std::string_view(url).substr(7);
        // Removes the nine letters of the host but leaves its slash, so "localhost/a" becomes "/a"
        // and stays absolute.
        if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
        std::string path = PercentDecode(rest);
        // "file:////abs" and "file:///abs" both name /abs.
        const auto first = path.find_first_not_of('/');
        // A path of nothing but slashes, or an empty one, names the root.
        if (first == std::string::npos) return std::string("/");
        // Keeps exactly one leading slash: for "//a" first is 2, so one character is erased and
        // "/a" remains. With first at 0 or 1 there is nothing to drop.
        if (first > 1) path.erase(0, first - 1);
        return path;
    }
    // Any other scheme is not local and goes to the network. Text without "://" is taken as a path
    // and returned unchanged, so percent signs in it are not decoded.
    if (url.find("://") != std::string::npos) return std::nullopt;
    return url;
}

// ---------------------------------------------------------------- handlers

std::string DownloadHandler::text() const {
    // Goes through data(), so a handler that holds its bytes back until the request is done gives
    // an empty text until then.
    const std::vector<std::uint8_t> bytes = data();
    return std::string(bytes.begin(), bytes.end());
}

// The default hooks accept everything, so a handler overrides only the stages it needs. Returning
// false from a stage, with the error filled in, is how a handler reports failure.
bool DownloadHandler::Begin(std::int64_t, std::string&) { return true; }
bool DownloadHandler::Finish(bool, std::string&) { return true; }
bool DownloadHandler::Complete(std::string&) { return true; }

// Called from ApplyCompletion once the outcome is final. Setting done_ is what lets data() hand
// out the bytes, so it must not happen while the worker can still write them.
void DownloadHandler::MarkDone(std::string error) {
    done_ = true;
    error_ = std::move(error);
}

std::vector<std::uint8_t> DownloadHandlerBuffer::data() const {
    // The worker writes the bytes until the request is done.
    return isDone() ? bytes_ : std::vector<std::uint8_t>{};
}

std::string DownloadHandlerBuffer::GetContent(const WebRequest& request) {
    return request.downloadHandler() ? request.downloadHandler()->text() : std::string();
}

// Clearing first means bytes from an earlier start do not end up in front of the new body. The
// length is only a hint: zero or a negative value reserves nothing, and a claim of 1 GiB reserves
// 64 MiB.
bool DownloadHandlerBuffer::Begin(std::int64_t contentLength, std::string&) {
    bytes_.clear();
    if (contentLength > 0) bytes_.reserve(static_cast<std::size_t>(std::min(contentLength, kMaxReserve)));
    return true;
}

bool DownloadHandlerBuffer::Receive(std::span<const std::uint8_t> bytes, std::string&) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

DownloadHandlerTexture::DownloadHandlerTexture(bool readable) : readable_(readable) {}
DownloadHandlerTexture::~DownloadHandlerTexture() = default;

Texture2D* DownloadHandlerTexture::texture() const { return texture_.get(); }

// Gives null both when the request has no handler and when its handler is of another kind, because
// dynamic_cast of a null pointer is null as well.
Texture2D* DownloadHandlerTexture::GetContent(const WebRequest& request) {
    auto* handler = dynamic_cast<DownloadHandlerTexture*>(request.downloadHandler().get());
    return handler ? handler->texture() : nullptr;
}

// Decodes on the worker to keep that cost off the main thread, and leaves the pixels in image_ for
// Complete. When process is false nothing is decoded, and image_ staying null tells Complete there
// is no texture to make.
bool DownloadHandlerTexture::Finish(bool process, std::string& error) {
    if (!process) return true;
    std::string why;
    std::optional<ImageBuffer> image = DecodeImage(bytes_, &why);
    if (!image) {
        error = "Cannot decode the image: " + why;
        return false;
    }
    image_ = std::make_unique<ImageBuffer>(std::move(*image));
    return true;
}

bool DownloadHandlerTexture::Complete(std::string& error) {
    if (!image_) return true;
    // Exceptions are turned into an error text here so that ApplyCompletion can go on to finish
    // the request as DataProcessingError. Were one to escape, done_ would stay false and the
    // promises would stay unsettled.
    try {
        auto* tex = Asset::Create<Texture2D>(image_->width, image_->height, TextureFormat::RGBA32, false);
        tex->LoadDecoded(*image_, !readable_);
        texture_ = Ref<Texture2D>(tex);
    } catch (const std::exception& e) {
        error = std::string("Cannot make the texture: ") + e.what();
        return false;
    }
    // The decoded pixels are no longer needed once the texture exists.
    image_.reset();
    return true;
}

AssetBundle* DownloadHandlerAssetBundle::assetBundle() const { return bundle_.get(); }

AssetBundle* DownloadHandlerAssetBundle::GetContent(const WebRequest& request) {
    auto* handler = dynamic_cast<DownloadHandlerAssetBundle*>(request.downloadHandler().get());
    return handler ? handler->assetBundle() : nullptr;
}

// Remembers process for Complete, which runs later and is not given it. An expected CRC of 0 means
// no check was asked for.
bool DownloadHandlerAssetBundle::Finish(bool process, std::string& error) {
    processed_ = process;
    if (!process || crc_ == 0) return true;
    // The inner call with a null buffer returns zlib's starting value, and the outer one runs over
    // the whole body. The _z variant takes a size_t length, so a large body is not cut to 32 bits.
    const auto crc = static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes_.data(), bytes_.size()));
    if (crc != crc_) {
        error = "CRC mismatch";
        return false;
    }
    return true;
}

bool DownloadHandlerAssetBundle::Complete(std::string& error) {
    if (!processed_) return true;  // an answer without a body to open (304)
    // The CRC was checked on the worker.
    AssetBundle* bundle = AssetBundle::LoadFromMemory(std::move(bytes_), 0);
    // The bytes were moved into the loader; clearing puts the vector in a known empty state, so
    // data() on this handler returns nothing after completion.
    bytes_.clear();
    if (bundle == nullptr) {
        error = "Cannot open the asset bundle";
        return false;
    }
    bundle_ = Handle<AssetBundle>(bundle);
    return true;
}

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append) : path_(std::move(path)), append_(append) {}

DownloadHandlerFile::~DownloadHandlerFile() { Close(); }

// Does nothing when the file is already open, so Begin, Receive and Finish can each call it
// without truncating what was written.
bool DownloadHandlerFile::Open(std::string& error) {
    if (fd_ >= 0) return true;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    // The error code is dropped on purpose: if the directory could not be made, the open below
    // fails and reports the reason.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // O_APPEND keeps earlier content and writes after it, while O_TRUNC starts from an empty file.
    // O_CLOEXEC keeps the descriptor from leaking into programs the process starts.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC), 0644);
    if (fd_ < 0) {
        error = "Cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Resetting fd_ to -1 makes a second call harmless, which matters because Finish, Abort and the
// destructor all close.
void DownloadHandlerFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool DownloadHandlerFile::Begin(std::int64_t, std::string& error) { return Open(error); }

bool DownloadHandlerFile::Receive(std::span<const std::uint8_t> bytes, std::string& error) {
    if (!Open(error)) return false;
    std::size_t off = 0;
    // write may take fewer bytes than offered. With 10000 bytes and a first write of 4096, off
    // becomes 4096 and the next call offers the remaining 5904. An interrupted call is repeated
    // with off unchanged.
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "Cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        off += static_cast<std::size_t>(n);
    }
    return true;
}

bool DownloadHandlerFile::Finish(bool, std::string& error) {
    const bool ok = Open(error);  // an empty body still makes the file
    Close();
    return ok;
}

void DownloadHandlerFile::Abort() {
    // Must be read before Close, which resets fd_. After Finish the descriptor is already closed,
    // so a later Abort leaves the completed file in place.
    const bool opened = fd_ >= 0;
    Close();
    // Only a file this transfer wrote: one left from before stays.
    if (opened && removeFileOnAbort_) ::unlink(path_.c_str());
}

// ---------------------------------------------------------------- forms

void WWWForm::AddField(const std::string& name, const std::string& value) {
    parts_.push_back({name, std::vector<std::uint8_t>(value.begin(), value.end()), "", "", false});
}

// An empty file name falls back to the field name, so "photo" is sent as "photo.dat". The binary
// flag set here switches the whole form to multipart.
void WWWForm::AddBinaryData(const std::string& name, std::vector<std::uint8_t> data, const std::string& fileName,
                            const std::string& mimeType) {
    parts_.push_back({name, std::move(data), fileName.empty() ? name + ".dat" : fileName,
                      mimeType.empty() ? "application/octet-stream" : mimeType, true});
}

// Form encoding, not path encoding: a space becomes "+", and other bytes outside the listed set
// become "%" with two upper-case digits, so "a b&c" gives "a+b%26c". UTF-8 text is escaped byte by
// byte.
std::string WWWForm::Escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned so that c >> 4 stays within 0 to 15; a negative char would
    // index outside the digit table.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string WWWForm::Boundary() const {
    // From the content, so the same form gives the same body; lengthened
    // until no part holds it.
    uLong crc = crc32_z(0, nullptr, 0);
    for (const Part& p : parts_) crc = crc32_z(crc, p.data.data(), p.data.size());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(crc));
    std::string boundary = std::string("velor-form-") + buf;
    // Each added "x" means all parts must be searched again. The loop ends because the boundary
    // eventually outgrows the longest part and can no longer occur in it.
    for (;;) {
        bool clash = false;
        for (const Part& p : parts_)
            if (std::search(p.data.begin(), p.data.end(), boundary.begin(), boundary.end()) != p.data.end())
                clash = true;
        if (!clash) return boundary;
        boundary += "x";
    }
}

// One binary part is enough to make the body multipart; otherwise it is a single urlencoded line,
// such as "a=1&b=x+y" for the fields a = "1" and b = "x y".
std::vector<std::uint8_t> WWWForm::data() const {
    const bool multipart = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.binary; });
    std::string out;
    if (!multipart) {
        for (const Part& p : parts_) {
            if (!out.empty()) out += '&';
            out += Escape(p.name) + "=" + Escape(std::string_view(reinterpret_cast<const char*>(p.data.data()), p.data.size()));
        }
        return {out.begin(), out.end()};
    }
    const std::string boundary = Boundary();
    std::vector<std::uint8_t> body;
    auto add = [&](std::string_view s) { body.insert(body.end(), s.begin(), s.end()); };
    for (const Part& p : parts_) {
        add("--" + boundary + "\r\n");
        add("Content-Disposition: form-data; name=\"" + p.name + "\"");
        if (p.binary) add("; filename=\"" + p.fileName + "\"\r\nContent-Type: " + p.mimeType);
        else add("\r\nContent-Type: text/plain; charset=utf-8");
        add("\r\n\r\n");
        body.insert(body.end(), p.data.begin(), p.data.end());
        add("\r\n");
    }
    // The closing delimiter carries two extra dashes, which mark the end of the parts. An empty
    // form never gets here, since it has no binary part.
    add("--" + boundary + "--\r\n");
    return body;
}

// Computes the boundary anew instead of storing it. It matches the one inside data() only while
// the parts are unchanged, so take both from the form without adding fields in between.
std::string WWWForm::contentType() const {
    const bool multipart = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.binary; });
    return multipart ? "multipart/form-data; boundary=" + Boundary() : "application/x-www-form-urlencoded";
}

// ---------------------------------------------------------------- operation

Promise<std::shared_ptr<WebRequest>> WebRequestAsyncOperation::ToPromise() { return request_->ToPromise(); }

// ---------------------------------------------------------------- request

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {}

WebRequest::WebRequest(std::string url, std::string method, std::shared_ptr<DownloadHandler> download,
                       std::shared_ptr<UploadHandler> upload)
    : url_(std::move(url)), method_(std::move(method)), download_(std::move(download)), upload_(std::move(upload)) {}

// Only asks the worker to stop and does not wait. The worker can go on using the Transfer after
// the request is gone, since that is shared and refers back to its owner only weakly.
WebRequest::~WebRequest() {
    if (transfer_ && !done_) {
        transfer_->abortRequested.store(true);
        net::WakeWorker(*transfer_);
    }
}

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
    return std::make_shared<WebRequest>(url, "GET", std::make_shared<DownloadHandlerBuffer>(), nullptr);
}

std::shared_ptr<WebRequest> WebRequest::Head(const std::string& url) {
    return std::make_shared<WebRequest>(url, "HEAD", std::make_shared<DownloadHandlerBuffer>(), nullptr);
}

std::shared_ptr<WebRequest> WebRequest::Delete(const std::string& url) {
    return std::make_shared<WebRequest>(url, "DELETE", std::make_shared<DownloadHandlerBuffer>(), nullptr);
}

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, const std::string& body,
                                             const std::string& contentType) {
    auto upload = std::make_shared<UploadHandlerRaw>(std::vector<std::uint8_t>(body.begin(), body.end()));
    upload->set_contentType(contentType);
    return std::make_shared<WebRequest>(url, "POST", std::make_shared<DownloadHandlerBuffer>(), upload);
}

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, const WWWForm& form) {
    auto upload = std::make_shared<UploadHandlerRaw>(form.data());
    upload->set_contentType(form.contentType());
    return std::make_shared<WebRequest>(url, "POST", std::make_shared<DownloadHandlerBuffer>(), upload);
}

// The map iterates in key order, so fields are sent sorted by name, not in the order the caller
// added them.
std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, const std::map<std::string, std::string>& fields) {
    WWWForm form;
    for (const auto& [name, value] : fields) form.AddField(name, value);
    return Post(url, form);
}

std::shared_ptr<WebRequest> WebRequest::Put(const std::string& url, std::vector<std::uint8_t> body,
                                            const std::string& contentType) {
    auto upload = std::make_shared<UploadHandlerRaw>(std::move(body));
    upload->set_contentType(contentType);
    return std::make_shared<WebRequest>(url, "PUT", std::make_shared<DownloadHandlerBuffer>(), upload);
}

void WebRequest::SetTrustedCertificates(const std::string& pemPath) { net::SetProcessTrustedCertificates(pemPath); }

// Guards the setters after sending: the Transfer holds its own copy of the settings, so a later
// change would silently have no effect.
void WebRequest::CheckModifiable(const char* what) const {
    if (sent_) throw std::logic_error(std::string("WebRequest.") + what + ": the request was already sent");
}

void WebRequest::set_url(std::string url) {
    CheckModifiable("url");
    url_ = std::move(url);
}

void WebRequest::set_method(std::string method) {
    CheckModifiable("method");
    method_ = std::move(method);
}

void WebRequest::set_timeout(int seconds) {
    CheckModifiable("timeout");
    // Negative values become 0. SendWebRequest turns the seconds into milliseconds, so 5 is passed
    // on as 5000.
    timeout_ = std::max(0, seconds);
}

void WebRequest::set_redirectLimit(int limit) {
    CheckModifiable("redirectLimit");
    redirectLimit_ = std::max(0, limit);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    CheckModifiable("SetRequestHeader");
    // A line break in a name or value would end the header early and start another one, and a
    // colon in the name would move the split between name and value.
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        throw ArgumentError("WebRequest.SetRequestHeader: invalid header '" + name + "'");
    // Setting a name again replaces its value in place and keeps the first spelling and position,
    // so the list holds one entry per name.
    for (auto& [n, v] : requestHeaders_)
        if (net::HeaderNameEquals(n, name)) {
            v = value;
            return;
        }
    requestHeaders_.emplace_back(name, value);
}

std::optional<std::string> WebRequest::GetRequestHeader(const std::string& name) const {
    if (const std::string* v = net::FindHeader(requestHeaders_, name)) return *v;
    return std::nullopt;
}

void WebRequest::set_downloadHandler(std::shared_ptr<DownloadHandler> handler) {
    CheckModifiable("downloadHandler");
    download_ = std::move(handler);
}

void WebRequest::set_uploadHandler(std::shared_ptr<UploadHandler> handler) {
    CheckModifiable("uploadHandler");
    upload_ = std::move(handler);
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    if (sent_) throw std::logic_error("WebRequest.SendWebRequest: the request was already sent");
    NetModule& module = Runtime::Get().module<NetModule>();
    auto t = std::make_shared<net::Transfer>();
    t->url = url_;
    t->method = method_.empty() ? "GET" : method_;
    t->requestHeaders = requestHeaders_;
    if (upload_) {
        t->body = upload_->data();
        t->hasBody = true;
        // A Content-Type set by the caller wins over the upload handler's. The default goes only
        // into the Transfer's list, so GetRequestHeader does not report it.
        if (!GetRequestHeader("Content-Type"))
            t->requestHeaders.emplace_back("Content-Type", upload_->contentType().empty() ? "application/octet-stream"
                                                                                           : upload_->contentType());
    }
    t->timeoutMs = static_cast<long>(timeout_) * 1000;
    t->redirectLimit = redirectLimit_;
    t->trustedPem = module.EffectiveTrustedCertificates();
    t->download = download_;
    if (auto local = LocalPathOf(url_)) {
        t->local = true;
        t->localPath = *local;
    }
    t->owner = weak_from_this();
    // The worker's messages need to find the request through a weak reference, and
    // shared_from_this below needs an owner. Checking before sent_ is set means a failed call
    // leaves the request unsent and still modifiable.
    if (t->owner.expired()) throw std::logic_error("WebRequest.SendWebRequest: the request must be held by a shared_ptr");
    sent_ = true;
    transfer_ = t;
    uploadTotal_ = static_cast<std::int64_t>(t->body.size());
    auto op = std::make_shared<WebRequestAsyncOperation>(shared_from_this());
    operation_ = op;
    module.Send(t);
    return op;
}

std::optional<std::string> WebRequest::GetResponseHeader(const std::string& name) const {
    if (const std::string* v = net::FindHeader(responseHeaders_, name)) return *v;
    return std::nullopt;
}

std::map<std::string, std::string> WebRequest::GetResponseHeaders() const {
    std::map<std::string, std::string> out;
    // The map orders its keys by exact spelling, so a plain lookup would miss a name that differs
    // only in case. "Vary: a" followed by "vary: b" gives one entry, "Vary" with "a, b".
    for (const auto& [name, value] : responseHeaders_) {
        // Repeated names join under the first spelling received.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return net::HeaderNameEquals(e.first, name); });
        if (it == out.end()) out.emplace(name, value);
        else it->second += ", " + value;
    }
    return out;
}

float WebRequest::downloadProgress() const {
    if (done_) return 1.0f;
    // The total is -1 while unknown, so progress stays at 0 until completion sets it to 1. With 50
    // of 200 bytes received the result is 0.25, and the cap covers bodies longer than announced.
    if (downloadTotal_ <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(downloaded_) / static_cast<double>(downloadTotal_)));
}

float WebRequest::uploadProgress() const {
    if (done_) return 1.0f;
    // An unsent request reports 0 even without a body; once sent, an empty upload counts as
    // complete.
    if (!sent_) return 0.0f;
    if (uploadTotal_ <= 0) return 1.0f;  // nothing to send
    return std::min(1.0f, static_cast<float>(static_cast<double>(uploaded_) / static_cast<double>(uploadTotal_)));
}

namespace {
// Turns a finished request into a promise outcome. Anything but Success rejects, with an exception
// that carries the error text, the result and the response code.
void Settle(PromiseState& state, const std::shared_ptr<WebRequest>& request) {
    if (request->result() == WebRequestResult::Success) {
        state.Resolve(std::any(request));
    } else {
        state.Reject(std::make_exception_ptr(WebRequestError(request->error(), request->result(), request->responseCode())));
    }
}
}  // namespace

void WebRequest::ApplyProgress() {
    if (!transfer_ || done_) return;
    // Cleared before the counters are read, so progress made after this point can be announced by
    // a new message instead of being lost behind a flag that is still set.
    transfer_->progressPosted.store(false);
    downloaded_ = transfer_->downloaded.load();
    uploaded_ = transfer_->uploaded.load();
    downloadTotal_ = transfer_->downloadTotal.load();
    if (auto op = operation_.lock()) op->SetProgress(downloadProgress());
}

// Publishes the worker's outcome to the request. Both a posted message and WaitForCompletion can
// lead here, so it does nothing before the worker has finished or after the outcome was applied
// once.
void WebRequest::ApplyCompletion() {
    if (!transfer_ || done_) return;
    net::Transfer& t = *transfer_;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.finished) return;
        result_ = t.result;
        error_ = t.error;
        responseCode_ = t.status;
        responseHeaders_ = t.headers;
    }
    downloaded_ = t.downloaded.load();
    uploaded_ = t.uploaded.load();
    downloadTotal_ = t.downloadTotal.load();
    std::string handlerError;
    // Complete runs outside the lock and only for a successful transfer. Its failure turns a good
    // response into DataProcessingError, while the status code and headers are kept.
    if (result_ == WebRequestResult::Success && download_ && !download_->Complete(handlerError)) {
        result_ = WebRequestResult::DataProcessingError;
        error_ = handlerError;
    }
    // The handler is told only about processing errors, whether raised on the worker or just
    // above. After a connection failure it is marked done with an empty error, and the reason is
    // on the request.
    if (result_ == WebRequestResult::DataProcessingError) handlerError = error_;
    if (download_) download_->MarkDone(handlerError);
    // Set before the operation and promises are notified, so code reacting to them sees a finished
    // request with its data available.
    done_ = true;
    if (auto op = operation_.lock()) {
        op->SetProgress(1.0f);
        op->Complete();
    }
    auto self = shared_from_this();
    // The list is taken out before it is walked. A ToPromise call made meanwhile sees done_ and
    // settles at once, so it does not touch the list.
    for (auto& state : std::exchange(promises_, {})) Settle(*state, self);
}

Promise<std::shared_ptr<WebRequest>> WebRequest::ToPromise() {
    auto state = PromiseState::Create();
    auto self = shared_from_this();
    if (done_) {
        Settle(*state, self);
    } else {
        promises_.push_back(state);
        if (transfer_) {
            bool finished = false;
            {
                // Checking finished and setting keepAlive under one lock closes the gap in which
                // the worker could finish between the two steps.
                std::lock_guard<std::mutex> lock(transfer_->mutex);
                finished = transfer_->finished;
                if (!finished) transfer_->keepAlive = self;
            }
            // Its completion message may no longer find the request.
            if (finished) Runtime::Get().mainThread().Post([self] { self->ApplyCompletion(); });
        }
    }
    return Promise<std::shared_ptr<WebRequest>>::FromState(state);
}

// Blocks the calling thread until the worker has set finished, then applies the outcome at once
// instead of waiting for the posted message. Returns false only if the request was never sent.
bool WebRequest::WaitForCompletion() {
    if (!transfer_) return false;
    if (done_) return true;
    {
        std::unique_lock<std::mutex> lock(transfer_->mutex);
        transfer_->finishedCv.wait(lock, [&] { return transfer_->finished; });
    }
    // The lock is released by the block above first; ApplyCompletion takes the same mutex, which
    // is not recursive.
    ApplyCompletion();
    return true;
}

// Returns only after the worker has stopped and the outcome is applied. A transfer that finished
// before it saw the flag keeps its own result, so Success is still possible here.
void WebRequest::Abort() {
    if (!transfer_ || done_) return;
    transfer_->abortRequested.store(true);
    net::WakeWorker(*transfer_);
    WaitForCompletion();
}

void WebRequest::Dispose() {
    // Comes before the handlers are dropped because completion still uses download_ to run
    // Complete and MarkDone.
    Abort();
    download_.reset();
    upload_.reset();
}

}  // namespace engine
