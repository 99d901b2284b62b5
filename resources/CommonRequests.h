#pragma once
// Small request services over the engine's web requests: a JSON GET, a JSON
// POST with an optional signature header, a POST that runs without holding
// up the frame (SyncRequestInfo), and a picture GET.
//
//   runner->StartCoroutine(CommonRequests::RequestInfo<Catalogue>(url,
//       [](Catalogue c) { Show(c); },
//       [](const std::string& error) { ShowOffline(error); }));
//
// Every request ends with exactly one report to its caller: the callback
// with what was read, or `onError` with the error text (both may be empty
// callbacks). Failures are also logged:
//   url + "  \n< " + code + "  <- MOREGAME: " + error + " " + reply
// (as a warning for the GET and the picture, at error level for the POSTs).
// No error reaches the caller as an exception.
//
// A reply is read into T: nlohmann::json takes the parsed text; any other T
// is a record with a field table (DeclareFields), filled by the engine's
// field mapper (members matched to fields by name, others ignored).
//
// JSON requests and pictures time out after 5 s. Without network
// reachability nothing is sent: "Internet not reachable!" is logged and
// onError gets the same text. Main thread only; the routines are for the
// caller to start on a behaviour of its own.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "engine/core/Coroutine.h"
#include "engine/core/FieldTable.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"

namespace engine {
class Texture2D;
}

namespace VESKO {

class CommonRequests {
public:
    static constexpr int kTimeoutSeconds = 5;
    // Pictures this wide or narrower are taken for damaged downloads.
    static constexpr int kMinImageWidth = 64;

    using ErrorCallback = std::function<void(const std::string& error)>;
    template <typename T>
    using ReplyCallback = std::function<void(T)>;
    template <typename T>
    using PostCallback = std::function<void(std::shared_ptr<engine::WebRequest>, T)>;
    using ImageCallback = std::function<void(engine::Texture2D*, std::string)>;

    // GET url; the callback gets the T read from the reply. An empty reply
    // is a failure ("empty reply").
    template <typename T>
    static engine::Routine RequestInfo(std::string url, ReplyCallback<T> callback, ErrorCallback onError = nullptr);

    // POST `data` (UTF-8 JSON text, sent as it is) to url with at most one
    // redirect; "Content-Type: application/json;charset=utf-8", plus the
    // header signKey: signKeyValue when signKeyValue is not empty. The
    // callback gets the finished request (valid during the call only) and
    // the T read. An empty reply is reported to onError only, not logged.
    template <typename T>
    static engine::Routine RequestInfo(std::string url, std::string data, std::string signKey, std::string signKeyValue,
                                       PostCallback<T> callback, ErrorCallback onError = nullptr);

    // The same POST without a redirect limit or extra header. It runs on the
    // network worker and this returns at once: the callback (or onError)
    // comes on the main thread once the request ended (at most 5 s later),
    // before a routine waiting on the answered operation resumes. Null when
    // nothing was sent (no reachability; onError was told).
    template <typename T>
    static std::shared_ptr<engine::WebRequestAsyncOperation> SyncRequestInfo(const std::string& url,
                                                                             const std::string& data,
                                                                             ReplyCallback<T> callback,
                                                                             ErrorCallback onError = nullptr);

    // GET a picture (5 s, at most one redirect). Only pictures wider than
    // 64 pixels reach the callback; a narrower one is destroyed and
    // reported to onError. An empty url logs "You are request a null/empty
    // url of image!" and fails after one frame.
    static engine::Routine RequestImage(std::string url, ImageCallback callback, ErrorCallback onError = nullptr);

    // ---- the pieces the templates share ----
    // False (logged, onError told) without network reachability.
    static bool CheckReachable(const ErrorCallback& onError);
    // The logged line of a failed request.
    static std::string FailureLine(const engine::WebRequest& request);
    static std::shared_ptr<engine::WebRequest> MakePost(const std::string& url, const std::string& data);
    // Reads `text` into `out`; false with `error` when it does not fit.
    template <typename T>
    static bool ReadReply(const std::string& text, T& out, std::string& error);
    // Calls `done` on the main thread once the sent request has ended,
    // whatever its outcome; keeps the request alive until then.
    static void WhenDone(const std::shared_ptr<engine::WebRequest>& request,
                         std::function<void(engine::WebRequest&)> done);
    static void Report(const ErrorCallback& onError, const std::string& error);
};

// ---------------------------------------------------------------- templates

template <typename T>
bool CommonRequests::ReadReply(const std::string& text, T& out, std::string& error) {
    try {
        nlohmann::json json = nlohmann::json::parse(text);
        if constexpr (std::is_same_v<T, nlohmann::json>) {
            out = std::move(json);
        } else {
            engine::FieldContext context;
            engine::FieldCodec<T>::Read(out, json, context);
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

template <typename T>
engine::Routine CommonRequests::RequestInfo(std::string url, ReplyCallback<T> callback, ErrorCallback onError) {
    if (!CheckReachable(onError)) co_return;
    auto request = engine::WebRequest::Get(url);
    request->set_timeout(kTimeoutSeconds);
    co_yield request->SendWebRequest();
    if (request->result() != engine::WebRequestResult::Success) {
        engine::Debug::LogWarning(FailureLine(*request));
        Report(onError, request->error());
        co_return;
    }
    const std::string reply = request->downloadHandler()->text();
    if (reply.empty()) {
        engine::Debug::LogError(url + "  <- MOREGAME: response->" + reply);
        Report(onError, "empty reply");
        co_return;
    }
    T value{};
    std::string error;
    if (!ReadReply(reply, value, error)) {
        engine::Debug::LogError(error);
        Report(onError, error);
        co_return;
    }
    if (callback) callback(std::move(value));
}

template <typename T>
engine::Routine CommonRequests::RequestInfo(std::string url, std::string data, std::string signKey,
                                            std::string signKeyValue, PostCallback<T> callback, ErrorCallback onError) {
    if (!CheckReachable(onError)) co_return;
    auto request = MakePost(url, data);
    request->set_redirectLimit(1);
    if (!signKeyValue.empty()) {
        try {
            request->SetRequestHeader(signKey, signKeyValue);
        } catch (const std::exception& e) {
            engine::Debug::LogError(url + "\n-> " + e.what());
            Report(onError, e.what());
            co_return;
        }
    }
    co_yield request->SendWebRequest();
    if (request->result() != engine::WebRequestResult::Success) {
        engine::Debug::LogError(FailureLine(*request));
        Report(onError, request->error());
        co_return;
    }
    const std::string reply = request->downloadHandler()->text();
    if (reply.empty()) {
        Report(onError, "empty reply");
        co_return;
    }
    T value{};
    std::string error;
    if (!ReadReply(reply, value, error)) {
        engine::Debug::LogError(url + "\n-> " + error + "\n" + engine::CaptureStackTrace() + "\n\n" + reply);
        Report(onError, error);
        co_return;
    }
    if (callback) callback(request, std::move(value));
}

template <typename T>
std::shared_ptr<engine::WebRequestAsyncOperation> CommonRequests::SyncRequestInfo(const std::string& url,
                                                                                  const std::string& data,
                                                                                  ReplyCallback<T> callback,
                                                                                  ErrorCallback onError) {
    if (!CheckReachable(onError)) return nullptr;
    auto request = MakePost(url, data);
    auto operation = request->SendWebRequest();
    WhenDone(request, [url, data, callback = std::move(callback), onError = std::move(onError)](engine::WebRequest& r) {
        if (r.result() != engine::WebRequestResult::Success) {
            engine::Debug::LogError(FailureLine(r));
            Report(onError, r.error());
            return;
        }
        const std::string reply = r.downloadHandler()->text();
        if (reply.empty()) {
            engine::Debug::LogError(url + "  <- MOREGAME: response->" + reply);
            Report(onError, "empty reply");
            return;
        }
        engine::Debug::Log(url + "  \n" + data + "\n->\n" + reply);
        T value{};
        std::string error;
        if (!ReadReply(reply, value, error)) {
            engine::Debug::LogError(error);
            Report(onError, error);
            return;
        }
        if (callback) callback(std::move(value));
    });
    return operation;
}

}  // namespace VESKO
