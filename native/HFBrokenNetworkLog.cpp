/*
 * Holds unsent event bodies in one static deque and moves them between memory, the preferences and
 * the Resend callback. Bodies enter through Push, are marked in flight by Dispatch or AddInFlight,
 * and leave when Complete finds them by id or Push needs room. Update drives Step, which first
 * dispatches and then saves if something changed. Init must run before queued bodies can be sent,
 * because Dispatch does nothing without Resend.
 */
#include "native/HFBrokenNetworkLog.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Time.h"

VELOR_COMPONENT(HFBrokenNetworkLog)

namespace {

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { HFBrokenNetworkLog::ResetStatics(); }), true);

bool Reachable() {
    return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

double Now() { return engine::Time::realtimeSinceStartupAsDouble(); }

}  // namespace

void HFBrokenNetworkLog::ResetStatics() {
    IsInit = false;
    NeedToSave = false;
    UpdateTime = 0;
    RetryDelay = 5.0f;
    RetryDelayMax = 300.0f;
    s_list.clear();
    s_nextId = 0;
    Resend = nullptr;
    ResendFailed = nullptr;
    s_retryAt = 0;
    s_currentDelay = 0;
}

// ------------------------------------------------------------ set-up

void HFBrokenNetworkLog::Init(engine::Transform* parent, ResendCallback resend, ResendFailedCallback resendFailed) {
    if (IsInit) return;
    IsInit = true;
    Resend = std::move(resend);
    ResendFailed = std::move(resendFailed);
    // What was saved is older than anything queued in this run so far.
    std::deque<Entry> current;
    // Swapping leaves s_list empty, so the saved bodies go in first. The entries pushed again keep
    // their ids and in-flight marks, so a Complete for a send already running still finds its
    // body.
    current.swap(s_list);
    for (auto& body : Deserialize(engine::PlayerPrefs::GetString(HFKeyName, ""))) Push({0, std::move(body), false});
    for (auto& e : current) Push(std::move(e));
    auto* go = engine::GameObject::Create("");
    go->AddComponent<HFBrokenNetworkLog>();
    if (parent) go->transform()->SetParent(parent);
}

// ------------------------------------------------------------ the queue

void HFBrokenNetworkLog::Push(Entry entry) {
    while (static_cast<int>(s_list.size()) >= SaveMaxNum) s_list.pop_front();
    // Id 0 means not yet numbered. Counting starts at 1 and OnDestroy does not reset it, so a late
    // Complete cannot hit a newer body.
    if (entry.id == 0) entry.id = ++s_nextId;
    s_list.push_back(std::move(entry));
    NeedToSave = true;
}

void HFBrokenNetworkLog::AddNewLog(const std::string& json) { Push({0, json, false}); }

void HFBrokenNetworkLog::AddNewLog(const std::string& error, const std::vector<std::uint8_t>& data,
                                   const std::map<std::string, std::string>& headers) {
    if (error == kBadRequest) {
        engine::Debug::LogWarning("HF post refused by the server, dropped");
        return;
    }
    if (ResendFailed) {
        ResendFailed(data, headers);
        return;
    }
    AddNewLog(std::string(data.begin(), data.end()));
    NoteFailure();
}

std::uint64_t HFBrokenNetworkLog::AddInFlight(const std::string& json) {
    Push({0, json, true});
    return s_list.back().id;
}

void HFBrokenNetworkLog::Complete(std::uint64_t id, SendOutcome outcome) {
    auto it = std::find_if(s_list.begin(), s_list.end(), [id](const Entry& e) { return e.id == id; });
    if (outcome == SendOutcome::Failed) {
        if (it != s_list.end()) it->inFlight = false;
        NoteFailure();
        return;
    }
    if (outcome == SendOutcome::Sent) {
        // Runs even when the body has already been dropped from the queue, since the success still
        // shows that sending works. A Rejected outcome leaves the wait as it is.
        s_currentDelay = 0;
        s_retryAt = 0;
    }
    if (it != s_list.end()) {
        s_list.erase(it);
        NeedToSave = true;
    }
}

void HFBrokenNetworkLog::NoteFailure() {
    // With the defaults the waits run 5, 10, 20, 40, 80, 160 and then 300 seconds, as 320 is cut
    // to the maximum.
    s_currentDelay = s_currentDelay <= 0 ? RetryDelay : std::min<double>(s_currentDelay * 2, RetryDelayMax);
    s_retryAt = Now() + s_currentDelay;
}

std::vector<std::string> HFBrokenNetworkLog::jsonList() {
    std::vector<std::string> out;
    out.reserve(s_list.size());
    for (const auto& e : s_list) out.push_back(e.body);
    return out;
}

int HFBrokenNetworkLog::InFlightCount() {
    return static_cast<int>(std::count_if(s_list.begin(), s_list.end(), [](const Entry& e) { return e.inFlight; }));
}

double HFBrokenNetworkLog::RetryWait() { return std::max(0.0, s_retryAt - Now()); }

// ------------------------------------------------------------ saving

std::string HFBrokenNetworkLog::Serialize(const std::vector<std::string>& bodies) {
    std::string out;
    for (const auto& body : bodies) {
        for (char c : body) {
            if (c == '+') out += "\\u002B";
            else out += c;
        }
        out += kSeparator;
    }
    return out;
}

std::vector<std::string> HFBrokenNetworkLog::Deserialize(const std::string& saved) {
    std::vector<std::string> out;
    std::size_t from = 0;
    const std::string sep = kSeparator;
    // For a+++b+++ the pieces start at 0, 4 and 8; the last one is empty and skipped. Text without
    // a closing separator still yields its last piece.
    while (from <= saved.size()) {
        const std::size_t at = saved.find(sep, from);
        const std::size_t end = at == std::string::npos ? saved.size() : at;
        if (end > from) out.push_back(saved.substr(from, end - from));
        if (at == std::string::npos) break;
        from = at + sep.size();
    }
    return out;
}

void HFBrokenNetworkLog::Save() {
    NeedToSave = false;
    engine::PlayerPrefs::SetString(HFKeyName, Serialize(jsonList()));
    engine::PlayerPrefs::Save();
}

// ------------------------------------------------------------ per frame

void HFBrokenNetworkLog::Dispatch() {
    if (!Resend || s_list.empty() || !Reachable() || Now() < s_retryAt) return;
    std::vector<std::pair<std::uint64_t, std::string>> batch;
    // The limit counts only bodies picked in this walk: with 5 still in flight, the next frame may
    // pick 5 more.
    for (auto it = s_list.begin(); it != s_list.end() && static_cast<int>(batch.size()) < SendNumPer;) {
        if (it->inFlight) {
            ++it;
        } else if (it->body.empty()) {
            it = s_list.erase(it);
            NeedToSave = true;
        } else {
            it->inFlight = true;
            batch.emplace_back(it->id, it->body);
            ++it;
        }
    }
    // Resend may finish at once (and change the queue): hand over only
    // after the walk.
    ResendCallback resend = Resend;
    // The batch holds copies, so a callback that erases entries cannot invalidate what is still to
    // be handed over. The copied resend likewise survives OnDestroy clearing Resend.
    for (auto& [id, body] : batch) resend(body, [id = id](SendOutcome outcome) { Complete(id, outcome); });
}

void HFBrokenNetworkLog::Step(float unscaledDelta) {
    Dispatch();
    if (!NeedToSave) {
        UpdateTime = 0;
        return;
    }
    // Time adds up from the first unsaved change and later changes do not restart it, so steady
    // traffic cannot put off a save.
    UpdateTime += unscaledDelta;
    if (UpdateTime >= SaveTimeGap) {
        UpdateTime = 0;
        Save();
    }
}

void HFBrokenNetworkLog::Update() { Step(engine::Time::unscaledDeltaTime()); }

void HFBrokenNetworkLog::OnApplicationPause(bool paused) {
    if (paused) Save();
}

void HFBrokenNetworkLog::OnDestroy() {
    // Must come before the clear: saving an empty s_list would overwrite the stored bodies.
    Save();
    IsInit = false;
    UpdateTime = 0;
    s_list.clear();
    Resend = nullptr;
    ResendFailed = nullptr;
}
