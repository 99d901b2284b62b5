// Scripts' view of the tracking client's offline queue. Resend callbacks
// from scripts get the body and a function to call once with the outcome
// (HFBrokenNetworkLog.SendOutcome).
#include <string>

#include "engine/lua/Binder.h"
#include "native/HFBrokenNetworkLog.h"

VELOR_LUA_BINDINGS(HFBrokenNetworkLog) {
    using namespace engine::lua;
    using Q = HFBrokenNetworkLog;
    using O = Q::SendOutcome;

    Enum<O>("HFBrokenNetworkLog.SendOutcome", {{"Sent", O::Sent}, {"Rejected", O::Rejected}, {"Failed", O::Failed}});

    // Only RetryDelay and RetryDelayMax have setters, so the other queue settings are fixed as far
    // as scripts are concerned. Each getter is a lambda that runs on every read, so a script sees
    // the current value and not one taken at registration.
    Class<Q>("HFBrokenNetworkLog")
        .Base<engine::Behaviour>()
        .StaticProperty("IsInit", [] { return Q::IsInit; })
        .StaticProperty("NeedToSave", [] { return Q::NeedToSave; })
        .StaticProperty("UpdateTime", [] { return Q::UpdateTime; })
        .StaticProperty("SaveTimeGap", [] { return Q::SaveTimeGap; })
        .StaticProperty("HFKeyName", [] { return std::string(Q::HFKeyName); })
        .StaticProperty("SaveMaxNum", [] { return Q::SaveMaxNum; })
        .StaticProperty("SendNumPer", [] { return Q::SendNumPer; })
        .StaticProperty("RetryDelay", [] { return Q::RetryDelay; }, [](float v) { Q::RetryDelay = v; })
        .StaticProperty("RetryDelayMax", [] { return Q::RetryDelayMax; }, [](float v) { Q::RetryDelayMax = v; })
        .StaticProperty("jsonList", [] { return Q::jsonList(); })
        .Static("Count", &Q::Count)
        .Static("InFlightCount", &Q::InFlightCount)
        .Static("RetryWait", &Q::RetryWait)
        .Static("Init",
                [](engine::Transform* parent, Q::ResendCallback resend, Q::ResendFailedCallback failed) {
                    // The callbacks come in by value and are moved on, which spares a second copy
                    // of the function objects.
                    Q::Init(parent, std::move(resend), std::move(failed));
                })
        .Static("AddNewLog", static_cast<void (*)(const std::string&)>(&Q::AddNewLog))
        .Static("AddNewLog", [](const std::string& error, const std::string& data,
                                const std::map<std::string, std::string>& headers) {
            // A Lua string may hold arbitrary bytes, so the body is copied by its full length and
            // zero bytes inside it survive; an empty string gives an empty vector. The three
            // arguments set this overload apart from the single-string one above.
            Q::AddNewLog(error, std::vector<std::uint8_t>(data.begin(), data.end()), headers);
        })
        .Static("Save", &Q::Save);
}
