#pragma once
// A queue of HTTP posts for a game that talks to its own server: packages
// are posted one at a time, in the order queued, to HTTP_HOST_IP + the
// package's MessageAPI. A data converter turns packages into request bodies
// and answers back into packages; an optional responder may veto a post
// and filter the results.
//
//   HttpManager::HTTP_HOST_IP = "https://game.example/api/";
//   HttpManager::DataConvertor = std::make_shared<MyConvertor>();
//   HttpManager::POST(std::make_shared<LoginPackage>(...),
//                     [](std::shared_ptr<HttpRevPackage> r) { ... },
//                     [](std::string error) { ... });
//
// One queue per process, stepped by the HttpManager component on the
// persistent object "_vesko_http_request" (made on the first POST). Each
// frame killed sessions that are not being posted leave the queue, and the
// front session starts posting when it waits; its post begins at the next
// physics step. Every session that is posted ends with one report:
// OnResponseSuccessed, or OnResponseFailed with the error text (a session
// that reaches the front while no converter is set fails with
// "请在HttpManager中配置一个数据转化器", also logged), unless the responder
// answers BREAK or the session was killed. A converter that throws fails
// the session with its message. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/EnumNames.h"
#include "resources/INetPackage.h"

namespace VESKO {

class HttpSession;

class IHttpDataConvertor {
public:
    virtual ~IHttpDataConvertor() = default;
    // The request body of a package.
    virtual std::vector<std::uint8_t> ConvertSendNetDataToBytes(std::shared_ptr<HttpSendPackage> sendNetPackageJson,
                                                                const std::map<std::string, std::string>& httpHeader) = 0;
    // Fills relevantRevPackage from the answer's text and headers; the
    // result is not used.
    virtual std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> relevantRevPackage,
                                                           const std::string& revNetPackageJson,
                                                           const std::map<std::string, std::string>& httpHeader) = 0;
};

class IHttpResponser {
public:
    enum class HttpResponseResult { BREAK = 0, CONTINUE = 1 };
    virtual ~IHttpResponser() = default;
    virtual HttpResponseResult OnNotifyBeforePost(std::shared_ptr<HttpSendPackage> sendPackage) = 0;
    virtual HttpResponseResult OnNotifyResponseFailed(const std::string& e, std::shared_ptr<HttpSendPackage> sendPackage) = 0;
    virtual HttpResponseResult OnNotifyResponseSucceed(std::shared_ptr<HttpSession> session) = 0;
};

class HttpSession {
public:
    enum class SessionState { Wait = 0, Processing = 1, Completed = 2 };
    using SuccessCallback = std::function<void(std::shared_ptr<HttpRevPackage>)>;
    using FailureCallback = std::function<void(std::string)>;

    HttpSession(std::shared_ptr<HttpSendPackage> sendPackage, SuccessCallback successed, FailureCallback failed)
        : OnResponseSuccessed(std::move(successed)),
          OnResponseFailed(std::move(failed)),
          SendPackage(std::move(sendPackage)) {}

    SuccessCallback OnResponseSuccessed;
    FailureCallback OnResponseFailed;
    std::shared_ptr<HttpSendPackage> SendPackage;
    bool IsKilled = false;
    SessionState State = SessionState::Wait;
};

// ---- ready-made parts for scripts (and for C++ code that prefers
// functions to subclasses) ----

// A package whose API name, text and answer package are plain fields.
class HttpScriptRevPackage : public HttpRevPackage {
public:
    std::string text;                            // the answer's body
    std::map<std::string, std::string> headers;  // the answer's headers
};

class HttpScriptSendPackage : public HttpSendPackage {
public:
    HttpScriptSendPackage() = default;
    explicit HttpScriptSendPackage(std::string messageAPI, std::string body = "")
        : api(std::move(messageAPI)), text(std::move(body)) {}
    std::string MessageAPI() const override { return api; }
    std::string ToJson() override { return text; }
    std::shared_ptr<HttpRevPackage> RelevantRevPackage() override { return rev; }

    std::string api = "Unknown";
    std::string text;  // what ToJson answers
    std::shared_ptr<HttpRevPackage> rev = std::make_shared<HttpScriptRevPackage>();
};

// A converter made of two functions. Without `convert` the body is the
// package's ToJson text; without `fill` an HttpScriptRevPackage answer
// takes the text and headers as they came.
class HttpDataConvertorFunctions : public IHttpDataConvertor {
public:
    using Convert = std::function<std::string(std::shared_ptr<HttpSendPackage>, std::map<std::string, std::string>)>;
    using Fill = std::function<void(std::shared_ptr<HttpRevPackage>, std::string, std::map<std::string, std::string>)>;
    HttpDataConvertorFunctions(Convert c = nullptr, Fill f = nullptr) : convert(std::move(c)), fill(std::move(f)) {}

    std::vector<std::uint8_t> ConvertSendNetDataToBytes(std::shared_ptr<HttpSendPackage> sendNetPackageJson,
                                                        const std::map<std::string, std::string>& httpHeader) override;
    std::shared_ptr<HttpRevPackage> FillRevNetData(std::shared_ptr<HttpRevPackage> relevantRevPackage,
                                                   const std::string& revNetPackageJson,
                                                   const std::map<std::string, std::string>& httpHeader) override;
    Convert convert;
    Fill fill;
};

// A responder made of functions; a missing one answers CONTINUE.
class HttpResponserFunctions : public IHttpResponser {
public:
    std::function<HttpResponseResult(std::shared_ptr<HttpSendPackage>)> beforePost;
    std::function<HttpResponseResult(std::string, std::shared_ptr<HttpSendPackage>)> responseFailed;
    std::function<HttpResponseResult(std::shared_ptr<HttpSession>)> responseSucceed;

    HttpResponseResult OnNotifyBeforePost(std::shared_ptr<HttpSendPackage> sendPackage) override {
        return beforePost ? beforePost(std::move(sendPackage)) : HttpResponseResult::CONTINUE;
    }
    HttpResponseResult OnNotifyResponseFailed(const std::string& e, std::shared_ptr<HttpSendPackage> sendPackage) override {
        return responseFailed ? responseFailed(e, std::move(sendPackage)) : HttpResponseResult::CONTINUE;
    }
    HttpResponseResult OnNotifyResponseSucceed(std::shared_ptr<HttpSession> session) override {
        return responseSucceed ? responseSucceed(std::move(session)) : HttpResponseResult::CONTINUE;
    }
};

class HttpManager : public engine::Behaviour {
public:
    static inline const std::string kNoConvertorMessage = "请在HttpManager中配置一个数据转化器";

    static inline std::map<std::string, std::string> HTTPHeader;
    static inline std::string HTTP_HOST_IP = "127.0.0.1";
    static inline std::shared_ptr<IHttpDataConvertor> DataConvertor;
    static inline std::shared_ptr<IHttpResponser> HttpResponser;
    static inline engine::Handle<HttpManager> HttpManagerInstance;
    static inline std::vector<std::shared_ptr<HttpSession>> HttpSessions;

    // Makes the queue's component on first use, then Post.
    static void POST(std::shared_ptr<HttpSendPackage> sendPackage, HttpSession::SuccessCallback OnResponseSuccessed,
                     HttpSession::FailureCallback OnResponseFailed);
    // Queues a session unless the responder answers BREAK to
    // OnNotifyBeforePost. Answers the session, or null when vetoed.
    std::shared_ptr<HttpSession> Post(std::shared_ptr<HttpSendPackage> package,
                                      HttpSession::SuccessCallback OnResponseSuccessed,
                                      HttpSession::FailureCallback OnResponseFailed);
    // Marks killed every queued session whose package's MessageAPI is netMsg.
    static void KillSession(const std::string& netMsg);
    static void KillAllSession();

    // The queue's component, made on first use.
    static HttpManager* Instance();

    void Awake() override;
    void Update() override;

private:
    static void RegisterReset();
    engine::Routine PostRoutine(std::shared_ptr<HttpSession> session);
};

VELOR_ENUM_NAMES(HttpSession::SessionState, "VESKO.HttpSession.SessionState",
                 {"Wait", HttpSession::SessionState::Wait},
                 {"Processing", HttpSession::SessionState::Processing},
                 {"Completed", HttpSession::SessionState::Completed})
VELOR_ENUM_NAMES(IHttpResponser::HttpResponseResult, "VESKO.IHttpResponser.HttpResponseResult",
                 {"BREAK", IHttpResponser::HttpResponseResult::BREAK},
                 {"CONTINUE", IHttpResponser::HttpResponseResult::CONTINUE})

}  // namespace VESKO
