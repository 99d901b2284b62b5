/*
 * Sends HTTP posts one at a time, in the order they were queued. Post wraps a package and its
 * callbacks in a session and appends it to the static HttpSessions; Update starts PostRoutine for
 * the front session, which converts the package, sends it, fills the reply package and calls one
 * of the callbacks. An optional HttpResponser can stop a post before it is queued, or keep its
 * result from the callbacks. Sessions leave the queue only in Update, once they are flagged as
 * killed and are not being processed.
 */
#include "resources/HttpManager.h"

#include "engine/core/ComponentType.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"

VELOR_COMPONENT(VESKO::HttpManager)

namespace VESKO {

using engine::Debug;
using Result = IHttpResponser::HttpResponseResult;

std::vector<std::uint8_t> HttpDataConvertorFunctions::ConvertSendNetDataToBytes(
    std::shared_ptr<HttpSendPackage> sendNetPackageJson, const std::map<std::string, std::string>& httpHeader) {
    // Without a convert function the body is the package's own JSON, and a null package gives an
    // empty body.
    const std::string body = convert ? convert(sendNetPackageJson, httpHeader)
                                     : (sendNetPackageJson ? sendNetPackageJson->ToJson() : std::string());
    return {body.begin(), body.end()};
}

std::shared_ptr<HttpRevPackage> HttpDataConvertorFunctions::FillRevNetData(
    std::shared_ptr<HttpRevPackage> relevantRevPackage, const std::string& revNetPackageJson,
    const std::map<std::string, std::string>& httpHeader) {
    if (fill) {
        fill(relevantRevPackage, revNetPackageJson, httpHeader);
    } else if (auto* plain = dynamic_cast<HttpScriptRevPackage*>(relevantRevPackage.get())) {
        plain->text = revNetPackageJson;
        plain->headers = httpHeader;
    }
    return relevantRevPackage;
}

// Called from each entry point that may come first; the static flag keeps the reset from being
// registered twice.
void HttpManager::RegisterReset() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    engine::Runtime::RegisterStaticReset([] {
        HTTPHeader.clear();
        HTTP_HOST_IP = "127.0.0.1";
        DataConvertor = nullptr;
        HttpResponser = nullptr;
        HttpManagerInstance = nullptr;
        HttpSessions.clear();
    });
}

HttpManager* HttpManager::Instance() {
    RegisterReset();
    if (!HttpManagerInstance.get()) {
        auto* go = engine::GameObject::Create("HttpManager");
        HttpManagerInstance = go->AddComponent<HttpManager>();
    }
    return HttpManagerInstance.get();
}

void HttpManager::POST(std::shared_ptr<HttpSendPackage> sendPackage, HttpSession::SuccessCallback OnResponseSuccessed,
                       HttpSession::FailureCallback OnResponseFailed) {
    Instance()->Post(std::move(sendPackage), std::move(OnResponseSuccessed), std::move(OnResponseFailed));
}

std::shared_ptr<HttpSession> HttpManager::Post(std::shared_ptr<HttpSendPackage> package,
                                               HttpSession::SuccessCallback OnResponseSuccessed,
                                               HttpSession::FailureCallback OnResponseFailed) {
    RegisterReset();
    // A BREAK here means nothing is queued and neither callback is called, so callers of Post must
    // expect a null session.
    if (HttpResponser && HttpResponser->OnNotifyBeforePost(package) == Result::BREAK) return nullptr;
    auto session = std::make_shared<HttpSession>(std::move(package), std::move(OnResponseSuccessed),
                                                 std::move(OnResponseFailed));
    HttpSessions.push_back(session);
    return session;
}

void HttpManager::KillSession(const std::string& netMsg) {
    // Flags every session with this API name, not just the first; Update does the removing.
    for (auto& session : HttpSessions)
        if (session->SendPackage && session->SendPackage->MessageAPI() == netMsg) session->IsKilled = true;
}

void HttpManager::KillAllSession() {
    for (auto& session : HttpSessions) session->IsKilled = true;
}

void HttpManager::Awake() {
    RegisterReset();
    if (!HttpManagerInstance.get()) HttpManagerInstance = this;
    gameObject()->set_name("_vesko_http_request");
    engine::Object::DontDestroyOnLoad(gameObject());
    gameObject()->SendMessage("OnNotifyInitialize", {}, engine::SendMessageOptions::DontRequireReceiver);
}

void HttpManager::Update() {
    // A killed session that is still processing stays at the front until its routine ends.
    // Removing it earlier would let the next session start while the first request is still under
    // way.
    std::erase_if(HttpSessions, [](const std::shared_ptr<HttpSession>& s) {
        return s->IsKilled && s->State != HttpSession::SessionState::Processing;
    });
    if (HttpSessions.empty() || HttpSessions.front()->State != HttpSession::SessionState::Wait) return;
    auto session = HttpSessions.front();
    session->State = HttpSession::SessionState::Processing;
    StartCoroutine(PostRoutine(session));
}

namespace {

// Calls a session's callback; what it throws is logged and goes no further.
template <typename F, typename... A>
void Notify(const F& callback, A&&... args) {
    if (!callback) return;
    // An exception let out here would skip finish() in PostRoutine and leave the session
    // processing at the front, holding up every later post.
    try {
        callback(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
}

void Fail(HttpSession& session, const std::string& error) {
    // The responser sees the failure first, and its BREAK keeps the failure callback from being
    // called.
    if (HttpManager::HttpResponser && HttpManager::HttpResponser->OnNotifyResponseFailed(error, session.SendPackage) == Result::BREAK) return;
    Notify(session.OnResponseFailed, error);
}

}  // namespace

engine::Routine HttpManager::PostRoutine(std::shared_ptr<HttpSession> session) {
    co_yield engine::WaitForFixedUpdate();
    // Every way out of the routine has to call this: Update removes a session only when it is
    // flagged as killed and no longer processing.
    auto finish = [&] {
        session->IsKilled = true;
        session->State = HttpSession::SessionState::Completed;
    };
    // A kill that arrived during the wait ends the session before anything is sent, with no
    // callback.
    if (session->IsKilled) {
        finish();
        co_return;
    }
    std::shared_ptr<HttpSendPackage> package = session->SendPackage;
    if (!DataConvertor) {
        // Without a converter no post can be made: the session fails so
        // that the queue moves on.
        Debug::LogError(kNoConvertorMessage);
        Fail(*session, kNoConvertorMessage);
        finish();
        co_return;
    }
    std::shared_ptr<engine::WebRequest> request;
    try {
        const std::string api = package ? package->MessageAPI() : "Unknown";
        std::vector<std::uint8_t> body = DataConvertor->ConvertSendNetDataToBytes(package, HTTPHeader);
        request = std::make_shared<engine::WebRequest>(HTTP_HOST_IP + api, "POST",
                                                       std::make_shared<engine::DownloadHandlerBuffer>(),
                                                       std::make_shared<engine::UploadHandlerRaw>(std::move(body)));
        for (const auto& [name, value] : HTTPHeader) request->SetRequestHeader(name, value);
    } catch (const std::exception& e) {
        Debug::LogException(e);
        Fail(*session, e.what());
        finish();
        co_return;
    }
    co_yield request->SendWebRequest();
    // A kill during the transfer does not stop the request; its result is dropped and neither
    // callback runs.
    if (!session->IsKilled) {
        if (request->result() != engine::WebRequestResult::Success) {
            Fail(*session, request->error());
        } else {
            std::shared_ptr<HttpRevPackage> rev = package ? package->RelevantRevPackage() : nullptr;
            bool filled = true;
            try {
                // The returned pointer is not used. The success callback gets rev itself, so a
                // converter must fill that object in place; rev is null when there is no package.
                DataConvertor->FillRevNetData(rev, request->downloadHandler()->text(), request->GetResponseHeaders());
            } catch (const std::exception& e) {
                Debug::LogException(e);
                Fail(*session, e.what());
                // The failure has already been reported, so the success path below must not run as
                // well.
                filled = false;
            }
            if (filled && (!HttpResponser || HttpResponser->OnNotifyResponseSucceed(session) == Result::CONTINUE))
                Notify(session->OnResponseSuccessed, rev);
        }
    }
    finish();
}

}  // namespace VESKO
