#pragma once
// Web requests, polled by frames: a request is set up on the main thread,
// sent with SendWebRequest, and runs on the runtime's network worker
// (NetModule); progress and the completion come back through the
// main-thread queue, so every field a script reads changes between frames,
// never in the middle of one.
//
//   auto req = WebRequest::Get(url);
//   req->set_timeout(10);
//   co_yield req->SendWebRequest();                      // in a routine
//   if (req->result() == WebRequestResult::Success) Use(req->downloadHandler()->text());
//
// URLs: http://, https://, file:// ("file:///abs/path", "file:////abs/path",
// "file://localhost/abs/path") and plain local paths, which are read on the
// worker (a readable file answers 200; a missing one is a ConnectionError
// "Cannot open file"). Redirects stay on http and https.
//
// Outcome: a transport failure (refused, timed out, certificate refused,
// aborted) is ConnectionError with curl's message ("Request aborted" for
// Abort); an answer of 400 or more is ProtocolError with error "<code>
// <reason>" ("404 Not Found"), the body still handed to the download
// handler; a redirect beyond redirectLimit is ProtocolError "Redirect limit
// exceeded"; a handler that cannot use what arrived (a picture that does not
// decode, a bundle failing its CRC) is DataProcessingError.
//
// HTTPS: certificate chain and host name are always verified. Extra trusted
// certificates (a PEM file) can be added process-wide
// (SetTrustedCertificates) or per runtime (NetModule).
//
// Main thread only, except where a member says otherwise.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/promise/Promise.h"

namespace engine {

class AssetBundle;
class Texture2D;
class WebRequest;
struct ImageBuffer;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
VELOR_ENUM_NAMES(WebRequestResult, "WebRequestResult", {"InProgress", WebRequestResult::InProgress},
                 {"Success", WebRequestResult::Success}, {"ConnectionError", WebRequestResult::ConnectionError},
                 {"ProtocolError", WebRequestResult::ProtocolError},
                 {"DataProcessingError", WebRequestResult::DataProcessingError})

// Where the body goes. The transfer calls Receive and one of Finish/Abort
// on the network worker; Complete runs on the main thread once the request
// succeeded. What a handler offers scripts is read after the request is
// done (empty before).
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    bool isDone() const { return done_; }
    // Bytes as received (buffer handlers); empty for others.
    virtual std::vector<std::uint8_t> data() const { return {}; }
    // data() as UTF-8 text.
    std::string text() const;
    // The handler's own failure, if any ("CRC mismatch").
    const std::string& error() const { return error_; }

    // ---- for the transfer ----
    // Worker: the body's length when known (-1 otherwise), before any byte.
    virtual bool Begin(std::int64_t contentLength, std::string& error);
    // Worker: the next bytes of the body; false (with error) stops the transfer.
    virtual bool Receive(std::span<const std::uint8_t> bytes, std::string& error) = 0;
    // Worker: the body ended. `process` is false for an error answer (the
    // bytes are kept, not interpreted). False (with error): the data could
    // not be used.
    virtual bool Finish(bool process, std::string& error);
    // Worker: the transfer failed or was aborted after Begin.
    virtual void Abort() {}
    // Main thread, after a successful Finish: make what needs the main
    // thread (textures, bundles). False (with error): data processing failed.
    virtual bool Complete(std::string& error);

    // Main thread: the request applied its outcome.
    void MarkDone(std::string error);

private:
    bool done_ = false;
    std::string error_;
};

class DownloadHandlerBuffer : public DownloadHandler {
public:
    std::vector<std::uint8_t> data() const override;
    // Without a request: the handler's text (GetContent(request) in scripts).
    static std::string GetContent(const WebRequest& request);

    bool Begin(std::int64_t contentLength, std::string& error) override;
    bool Receive(std::span<const std::uint8_t> bytes, std::string& error) override;

protected:
    std::vector<std::uint8_t> bytes_;
};

// PNG or JPEG, decoded on the worker; the texture is made on the main thread.
class DownloadHandlerTexture final : public DownloadHandlerBuffer {
public:
    explicit DownloadHandlerTexture(bool readable = true);
    ~DownloadHandlerTexture() override;
    Texture2D* texture() const;
    bool readable() const { return readable_; }
    static Texture2D* GetContent(const WebRequest& request);

    bool Finish(bool process, std::string& error) override;
    bool Complete(std::string& error) override;

private:
    bool readable_;
    std::unique_ptr<ImageBuffer> image_;
    Ref<Texture2D> texture_;
};

// An asset bundle, checked against an expected CRC-32 of the whole file on
// the worker (0 skips the check) and opened on the main thread.
class DownloadHandlerAssetBundle final : public DownloadHandlerBuffer {
public:
    explicit DownloadHandlerAssetBundle(std::uint32_t crc = 0) : crc_(crc) {}
    AssetBundle* assetBundle() const;
    std::uint32_t crc() const { return crc_; }
    static AssetBundle* GetContent(const WebRequest& request);

    bool Finish(bool process, std::string& error) override;
    bool Complete(std::string& error) override;

private:
    std::uint32_t crc_;
    bool processed_ = false;
    Handle<AssetBundle> bundle_;
};

// Writes the body to a file as it arrives (parent folders made). With
// removeFileOnAbort, a failed or aborted transfer removes the file.
class DownloadHandlerFile final : public DownloadHandler {
public:
    explicit DownloadHandlerFile(std::string path, bool append = false);
    ~DownloadHandlerFile() override;
    const std::string& path() const { return path_; }
    bool removeFileOnAbort() const { return removeFileOnAbort_; }
    void set_removeFileOnAbort(bool remove) { removeFileOnAbort_ = remove; }

    bool Begin(std::int64_t contentLength, std::string& error) override;
    bool Receive(std::span<const std::uint8_t> bytes, std::string& error) override;
    bool Finish(bool process, std::string& error) override;
    void Abort() override;

private:
    bool Open(std::string& error);
    void Close();
    std::string path_;
    bool append_;
    bool removeFileOnAbort_ = false;
    int fd_ = -1;
};

// The request body.
class UploadHandler {
public:
    virtual ~UploadHandler() = default;
    virtual const std::vector<std::uint8_t>& data() const = 0;
    const std::string& contentType() const { return contentType_; }
    void set_contentType(std::string type) { contentType_ = std::move(type); }

private:
    std::string contentType_;
};

class UploadHandlerRaw final : public UploadHandler {
public:
    explicit UploadHandlerRaw(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    const std::vector<std::uint8_t>& data() const override { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// Form fields for a POST: url-encoded, or multipart/form-data once a
// binary part is added.
class WWWForm {
public:
    void AddField(const std::string& name, const std::string& value);
    void AddBinaryData(const std::string& name, std::vector<std::uint8_t> data, const std::string& fileName = "",
                       const std::string& mimeType = "");
    // The body and its Content-Type.
    std::vector<std::uint8_t> data() const;
    std::string contentType() const;

    static std::string Escape(std::string_view text);  // application/x-www-form-urlencoded

private:
    struct Part {
        std::string name;
        std::vector<std::uint8_t> data;
        std::string fileName, mimeType;
        bool binary = false;
    };
    std::string Boundary() const;
    std::vector<Part> parts_;
};

// What SendWebRequest answers: done when the request is.
class WebRequestAsyncOperation final : public AsyncOperation {
public:
    explicit WebRequestAsyncOperation(std::shared_ptr<WebRequest> request) : request_(std::move(request)) {}
    const std::shared_ptr<WebRequest>& webRequest() const { return request_; }
    // Resolves with the request when it succeeded; rejects with its error
    // (a WebRequestError) otherwise. The request stays alive until then,
    // even when nothing else holds it or this operation.
    Promise<std::shared_ptr<WebRequest>> ToPromise();

private:
    std::shared_ptr<WebRequest> request_;
};

class WebRequestError : public std::runtime_error {
public:
    WebRequestError(const std::string& message, WebRequestResult result, long responseCode)
        : std::runtime_error(message), result_(result), responseCode_(responseCode) {}
    WebRequestResult result() const { return result_; }
    long responseCode() const { return responseCode_; }

private:
    WebRequestResult result_;
    long responseCode_;
};

namespace net {
struct Transfer;
}

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    WebRequest() = default;
    explicit WebRequest(std::string url, std::string method = "GET");
    WebRequest(std::string url, std::string method, std::shared_ptr<DownloadHandler> download,
               std::shared_ptr<UploadHandler> upload);
    // Aborts a request still running.
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // With a buffer download handler.
    static std::shared_ptr<WebRequest> Get(const std::string& url);
    static std::shared_ptr<WebRequest> Head(const std::string& url);
    static std::shared_ptr<WebRequest> Delete(const std::string& url);
    // The text as the body, "application/x-www-form-urlencoded" unless told.
    static std::shared_ptr<WebRequest> Post(const std::string& url, const std::string& body,
                                            const std::string& contentType = "application/x-www-form-urlencoded");
    static std::shared_ptr<WebRequest> Post(const std::string& url, const WWWForm& form);
    static std::shared_ptr<WebRequest> Post(const std::string& url, const std::map<std::string, std::string>& fields);
    static std::shared_ptr<WebRequest> Put(const std::string& url, std::vector<std::uint8_t> body,
                                           const std::string& contentType = "application/octet-stream");

    // The local path a URL names (file:// URLs and plain paths), or nullopt
    // for other schemes.
    static std::optional<std::string> LocalPathOf(const std::string& url);

    // Process-wide extra trusted certificates (a PEM file); empty: none.
    // Any thread; applies to requests sent afterwards.
    static void SetTrustedCertificates(const std::string& pemPath);

    // ---- set-up (before SendWebRequest; throws std::logic_error after) ----
    const std::string& url() const { return url_; }
    void set_url(std::string url);
    const std::string& method() const { return method_; }
    void set_method(std::string method);
    // Seconds for the whole request; 0: no limit.
    int timeout() const { return timeout_; }
    void set_timeout(int seconds);
    // Redirects followed at most; 0 refuses the first.
    int redirectLimit() const { return redirectLimit_; }
    void set_redirectLimit(int limit);
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::optional<std::string> GetRequestHeader(const std::string& name) const;
    const std::shared_ptr<DownloadHandler>& downloadHandler() const { return download_; }
    void set_downloadHandler(std::shared_ptr<DownloadHandler> handler);
    const std::shared_ptr<UploadHandler>& uploadHandler() const { return upload_; }
    void set_uploadHandler(std::shared_ptr<UploadHandler> handler);
    bool isModifiable() const { return !sent_; }

    // Starts the request on the runtime's network worker; once only (a
    // second call throws std::logic_error). The request must be owned by a
    // shared_ptr (the factories and Lua make it so).
    std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();

    // ---- outcome ----
    bool isDone() const { return done_; }
    WebRequestResult result() const { return result_; }
    // "" while running and after a success.
    const std::string& error() const { return error_; }
    long responseCode() const { return responseCode_; }
    // Case-insensitive; nullopt when the answer has no such header.
    std::optional<std::string> GetResponseHeader(const std::string& name) const;
    // Every header of the final answer by its received name (repeated ones
    // joined with ", ").
    std::map<std::string, std::string> GetResponseHeaders() const;
    // 0..1; 0 while the length is unknown; 1 once done.
    float downloadProgress() const;
    float uploadProgress() const;
    std::uint64_t downloadedBytes() const { return downloaded_; }
    std::uint64_t uploadedBytes() const { return uploaded_; }

    // Stops a running request: ConnectionError "Request aborted" (unless it
    // had already finished). Done when it returns.
    void Abort();
    // Aborts and lets go of the handlers.
    void Dispose();
    // Blocks the calling (main) thread until the request finished, then
    // applies its outcome at once. True when the request is done (false
    // when it was never sent). Transfers run off the frame loop, so this
    // cannot deadlock on the main-thread queue; with no timeout set it
    // waits as long as the server does.
    bool WaitForCompletion();

    // The promise form of the outcome (WebRequestAsyncOperation::ToPromise).
    Promise<std::shared_ptr<WebRequest>> ToPromise();

    // ---- for the network worker's messages (main thread) ----
    void ApplyProgress();
    void ApplyCompletion();

private:
    void CheckModifiable(const char* what) const;

    std::string url_;
    std::string method_ = "GET";
    int timeout_ = 0;
    int redirectLimit_ = 32;
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::shared_ptr<DownloadHandler> download_;
    std::shared_ptr<UploadHandler> upload_;

    bool sent_ = false;
    bool done_ = false;
    WebRequestResult result_ = WebRequestResult::InProgress;
    std::string error_;
    long responseCode_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::uint64_t downloaded_ = 0, uploaded_ = 0;
    std::int64_t downloadTotal_ = -1, uploadTotal_ = 0;
    std::shared_ptr<net::Transfer> transfer_;
    std::vector<std::shared_ptr<PromiseState>> promises_;
    // The operation holds the request (a routine may keep only it), so the
    // request holds it weakly.
    std::weak_ptr<WebRequestAsyncOperation> operation_;
};

}  // namespace engine
