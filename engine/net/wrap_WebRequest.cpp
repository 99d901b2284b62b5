// Web requests for scripts. Bytes cross as Lua strings. Local files a script
// names (file:// URLs, plain paths, DownloadHandlerFile) pass the script
// path rule (engine/app/ScriptPath.h) when the request is sent.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/ScriptPath.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Texture2D.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/net/WebRequest.h"

namespace engine {
namespace {

// Copies by length, not up to a terminator, so zero bytes inside a Lua string survive, and the
// result does not depend on that string staying alive.
std::vector<std::uint8_t> BytesOf(std::string_view s) { return {s.begin(), s.end()}; }
std::string StringOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// data() answers by value, so each read of the script property copies the body into a vector and
// then into a string; a script that needs it repeatedly does better to keep it in a local.
// Handlers that do not override data(), such as DownloadHandlerFile, give an empty string.
std::string HandlerData(const DownloadHandler& h) { return StringOf(h.data()); }
std::string HandlerText(const DownloadHandler& h) { return h.text(); }

// DownloadHandlerFile(path [, append])
int NewFileHandler(lua_State* L) {
    return lua::RunBound(L, "DownloadHandlerFile", [](lua_State* L) -> int {
        const std::string path = lua::Stack<std::string>::Get(L, 1);
        // Lua's idea of truth applies: a missing argument, nil or false leaves append off, while
        // DownloadHandlerFile(path, 0) turns it on.
        const bool append = lua_gettop(L) >= 2 && lua_toboolean(L, 2);
        // The path goes through ScriptPathString with Write access while the handler is being
        // built, so the handler is constructed from what that returns and not from the script's
        // own text.
        lua::Stack<std::shared_ptr<DownloadHandlerFile>>::Push(
            L, std::make_shared<DownloadHandlerFile>(ScriptPathString(path, ScriptAccess::Write), append));
        return 1;
    });
}

// UploadHandlerRaw(bytes)
int NewRawUpload(lua_State* L) {
    return lua::RunBound(L, "UploadHandlerRaw", [](lua_State* L) -> int {
        const std::string bytes = lua::Stack<std::string>::Get(L, 1);
        // The handler gets its own copy of the bytes, so Lua may collect the string while the
        // request is still running.
        lua::Stack<std::shared_ptr<UploadHandlerRaw>>::Push(L, std::make_shared<UploadHandlerRaw>(BytesOf(bytes)));
        return 1;
    });
}
std::string UploadData(const UploadHandler& h) { return StringOf(h.data()); }

// Stands between the script's string and the vector that WWWForm wants. bytes is only a view and
// is copied before the call returns.
void AddBinary(WWWForm* form, const std::string& name, std::string_view bytes, const std::string& fileName,
               const std::string& mimeType) {
    form->AddBinaryData(name, BytesOf(bytes), fileName, mimeType);
}
std::string FormData(const WWWForm& form) { return StringOf(form.data()); }

std::shared_ptr<WebRequest> PutBytes(const std::string& url, std::string_view body, const std::string& type) {
    return WebRequest::Put(url, BytesOf(body), type);
}

// Applies the path rule at sending time, because a script may change url until then. A local URL
// is replaced by the path ScriptPathString returns, so url can read differently afterwards; for
// http and https LocalPathOf gives nullopt and the URL stays as it is.
std::shared_ptr<WebRequestAsyncOperation> SendFromScript(WebRequest* r) {
    // After a first send set_url would throw, so it is skipped and the second call is refused by
    // SendWebRequest itself.
    if (auto local = WebRequest::LocalPathOf(r->url()); local && r->isModifiable())
        r->set_url(ScriptPathString(*local, ScriptAccess::Read));
    return r->SendWebRequest();
}

}  // namespace
}  // namespace engine

VELOR_LUA_BINDINGS(WebRequest) {
    using namespace engine::lua;
    using namespace engine;
    using R = WebRequest;
    using D = std::shared_ptr<DownloadHandler>;
    using U = std::shared_ptr<UploadHandler>;

    Enum<WebRequestResult>();

    // No constructor is bound, as Receive is pure virtual. The members meant for the transfer
    // (Begin, Receive, Finish, Complete, MarkDone) are left out too, so scripts can read a handler
    // but not drive it.
    Class<DownloadHandler>("DownloadHandler")
        .Property("isDone", &DownloadHandler::isDone)
        .Property("text", &HandlerText)
        .Property("data", &HandlerData)
        .Property("error", &DownloadHandler::error);
    Class<DownloadHandlerBuffer>("DownloadHandlerBuffer")
        .Base<DownloadHandler>()
        .Constructor<>()
        .Static("GetContent", &DownloadHandlerBuffer::GetContent);
    Class<DownloadHandlerTexture>("DownloadHandlerTexture")
        .Base<DownloadHandlerBuffer>()
        .Constructor<bool>(Defaults(true))
        .Property("texture", &DownloadHandlerTexture::texture)
        .Property("readable", &DownloadHandlerTexture::readable)
        .Static("GetContent", &DownloadHandlerTexture::GetContent);
    // Default values are spelled out in these bindings because a C++ default argument is not part
    // of a function's type and cannot be picked up from it.
    Class<DownloadHandlerAssetBundle>("DownloadHandlerAssetBundle")
        .Base<DownloadHandlerBuffer>()
        .Constructor<std::uint32_t>(Defaults(std::uint32_t{0}))
        .Property("assetBundle", &DownloadHandlerAssetBundle::assetBundle)
        .Property("crc", &DownloadHandlerAssetBundle::crc)
        .Static("GetContent", &DownloadHandlerAssetBundle::GetContent);
    // Built through NewFileHandler so that the path rule applies, and path has no setter, so a
    // script cannot swap the file afterwards.
    Class<DownloadHandlerFile>("DownloadHandlerFile")
        .Base<DownloadHandler>()
        .RawConstructor(&NewFileHandler)
        .Property("path", &DownloadHandlerFile::path)
        .Property("removeFileOnAbort", &DownloadHandlerFile::removeFileOnAbort, &DownloadHandlerFile::set_removeFileOnAbort);

    Class<UploadHandler>("UploadHandler")
        .Property("data", &UploadData)
        .Property("contentType", &UploadHandler::contentType, &UploadHandler::set_contentType);
    Class<UploadHandlerRaw>("UploadHandlerRaw").Base<UploadHandler>().RawConstructor(&NewRawUpload);

    Class<WWWForm>("WWWForm")
        .Constructor<>()
        .Method("AddField", &WWWForm::AddField)
        .Method("AddBinaryData", &AddBinary, Defaults(std::string(), std::string()))
        .Property("data", &FormData)
        .Property("contentType", &WWWForm::contentType);

    Class<WebRequestAsyncOperation>("WebRequestAsyncOperation")
        .Base<AsyncOperation>()
        .Property("webRequest", &WebRequestAsyncOperation::webRequest)
        .Method("ToPromise", &WebRequestAsyncOperation::ToPromise);

    // Post is overloaded, so each static_cast picks one version: text body, WWWForm, or a table of
    // fields. The four-argument constructor takes the download handler before the upload handler.
    // SendWebRequest is bound to SendFromScript, and binding the member directly would skip the
    // path rule. The promise form is reached through the operation that SendWebRequest returns.
    Class<WebRequest>("WebRequest")
        .Constructor<>()
        .Constructor<std::string>()
        .Constructor<std::string, std::string>()
        .Constructor<std::string, std::string, D, U>()
        .Static("Get", &R::Get)
        .Static("Head", &R::Head)
        .Static("Delete", &R::Delete)
        .Static("Post", static_cast<std::shared_ptr<R> (*)(const std::string&, const std::string&, const std::string&)>(&R::Post),
                Defaults(std::string("application/x-www-form-urlencoded")))
        .Static("Post", static_cast<std::shared_ptr<R> (*)(const std::string&, const WWWForm&)>(&R::Post))
        .Static("Post",
                static_cast<std::shared_ptr<R> (*)(const std::string&, const std::map<std::string, std::string>&)>(&R::Post))
        .Static("Put", &PutBytes, Defaults(std::string("application/octet-stream")))
        .Static("SetTrustedCertificates", &R::SetTrustedCertificates)
        .Property("url", &R::url, &R::set_url)
        .Property("method", &R::method, &R::set_method)
        .Property("timeout", &R::timeout, &R::set_timeout)
        .Property("redirectLimit", &R::redirectLimit, &R::set_redirectLimit)
        .Property("downloadHandler", &R::downloadHandler, &R::set_downloadHandler)
        .Property("uploadHandler", &R::uploadHandler, &R::set_uploadHandler)
        .Property("isModifiable", &R::isModifiable)
        .Property("isDone", &R::isDone)
        .Property("result", &R::result)
        .Property("error", &R::error)
        .Property("responseCode", &R::responseCode)
        .Property("downloadProgress", &R::downloadProgress)
        .Property("uploadProgress", &R::uploadProgress)
        .Property("downloadedBytes", &R::downloadedBytes)
        .Property("uploadedBytes", &R::uploadedBytes)
        .Method("SetRequestHeader", &R::SetRequestHeader)
        .Method("GetRequestHeader", &R::GetRequestHeader)
        .Method("GetResponseHeader", &R::GetResponseHeader)
        .Method("GetResponseHeaders", &R::GetResponseHeaders)
        .Method("SendWebRequest", &SendFromScript)
        .Method("Abort", &R::Abort)
        .Method("Dispose", &R::Dispose)
        .Method("WaitForCompletion", &R::WaitForCompletion);
}
