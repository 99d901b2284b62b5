/*
 * Holds the parts of the request services that do not depend on the reply type, together with the
 * whole picture download. A request first passes CheckReachable, is then built and sent, and its
 * outcome goes to the caller's callback or through Report. Routines wait for the request by
 * yielding on it, while code outside a routine hands its continuation to WhenDone. No state is
 * kept between requests.
 */
#include "resources/CommonRequests.h"

#include "engine/app/Application.h"
#include "engine/assets/Texture2D.h"
#include "engine/log/Debug.h"

namespace VESKO {

using engine::Debug;
using engine::WebRequest;
using engine::WebRequestResult;

bool CommonRequests::CheckReachable(const ErrorCallback& onError) {
    if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) return true;
    Debug::LogError("Internet not reachable!");
    Report(onError, "Internet not reachable!");
    return false;
}

std::string CommonRequests::FailureLine(const WebRequest& request) {
    // A request may have no download handler, so the reply then counts as empty.
    const std::string reply = request.downloadHandler() ? request.downloadHandler()->text() : std::string();
    return request.url() + "  \n< " + std::to_string(request.responseCode()) + "  <- MOREGAME: " + request.error() +
           " " + reply;
}

// The redirect limit is left alone here; a caller that wants one sets it before sending.
std::shared_ptr<WebRequest> CommonRequests::MakePost(const std::string& url, const std::string& data) {
    auto request = WebRequest::Post(url, data, "application/json;charset=utf-8");
    request->set_timeout(kTimeoutSeconds);
    return request;
}

void CommonRequests::Report(const ErrorCallback& onError, const std::string& error) {
    if (!onError) return;
    // A std::exception thrown by the caller's callback is logged and stops here, so the code that
    // follows the report still runs.
    try {
        onError(error);
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
}

void CommonRequests::WhenDone(const std::shared_ptr<WebRequest>& request, std::function<void(WebRequest&)> done) {
    // The promise keeps the request alive until it settles; on a failure it
    // carries only the error, so the request is found again through `weak`.
    std::weak_ptr<WebRequest> weak = request;
    // Both outcomes run the same function, so `done` has to look at result() itself to tell
    // success from failure.
    auto run = [done](WebRequest& r) {
        try {
            done(r);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    };
    request->ToPromise().Then([run](const std::shared_ptr<WebRequest>& r) { run(*r); },
                              [run, weak](std::exception_ptr) {
                                  if (auto r = weak.lock()) run(*r);
                              });
}

engine::Routine CommonRequests::RequestImage(std::string url, ImageCallback callback, ErrorCallback onError) {
    if (!CheckReachable(onError)) co_return;
    if (url.empty()) {
        Debug::LogWarning("You are request a null/empty url of image!");
        co_yield nullptr;
        Report(onError, "empty url");
        co_return;
    }
    auto request = WebRequest::Get(url);
    request->set_downloadHandler(std::make_shared<engine::DownloadHandlerTexture>());
    request->set_timeout(kTimeoutSeconds);
    request->set_redirectLimit(1);
    co_yield request->SendWebRequest();
    // This test must stay ahead of the general one, which would match the same result and log it
    // as a mere warning.
    if (request->result() == WebRequestResult::DataProcessingError) {
        Debug::LogError(request->error());
        Report(onError, request->error());
    } else if (request->result() != WebRequestResult::Success) {
        Debug::LogWarning(FailureLine(*request));
        Report(onError, request->error());
    } else {
        engine::Texture2D* texture = engine::DownloadHandlerTexture::GetContent(*request);
        // The limit itself is refused: a picture 64 pixels wide is damaged, one of 65 passes. A
        // missing texture is reported as 0 wide.
        if (texture != nullptr && texture->width() > kMinImageWidth) {
            // The texture goes out as a plain pointer and is not destroyed here afterwards, so its
            // lifetime is the receiver's concern.
            if (callback) callback(texture, url);
        } else {
            // A picture this narrow is a damaged download: nobody gets it,
            // so it goes now rather than waiting for an asset sweep.
            const int width = texture != nullptr ? texture->width() : 0;
            if (texture != nullptr) engine::Object::Destroy(texture);
            Report(onError, "damaged picture (" + std::to_string(width) + " pixels wide)");
        }
    }
    co_yield nullptr;
}

}  // namespace VESKO
