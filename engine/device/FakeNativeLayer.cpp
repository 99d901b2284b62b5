/*
 * Answers native calls from scripted replies and checks recorded calls against expectations. Each
 * incoming call first runs the test's hook; a reply-type call then looks for its answer in the
 * reply function, the exact-parameter table and the general table, in that order. Messages back go
 * through the base layer's Send and SendRaw, so they arrive by the device module's schedule.
 */
#include "engine/device/FakeNativeLayer.h"

#include <algorithm>
#include <utility>

namespace engine {

void FakeNativeLayer::SetReply(int code, std::optional<std::string> reply) {
    SetReply(native::kMainClass, code, std::move(reply));
}
void FakeNativeLayer::SetReply(const std::string& nativeClass, int code, std::optional<std::string> reply) {
    // Setting the same key again replaces the earlier reply.
    replies_[{nativeClass, code}] = std::move(reply);
}
void FakeNativeLayer::SetReply(const std::string& nativeClass, int code, const std::string& param,
                               std::optional<std::string> reply) {
    paramReplies_[{nativeClass, code, param}] = std::move(reply);
}
void FakeNativeLayer::ClearReplies() {
    replies_.clear();
    paramReplies_.clear();
}

void FakeNativeLayer::ExpectCall(int code, const std::string& exactParam, const std::string& nativeClass) {
    expected_.push_back({nativeClass, code, exactParam});
}

// Compares against the whole call record, so calls made before ExpectCall count too. Order and
// number are not checked: one matching call meets several equal expectations.
std::vector<std::string> FakeNativeLayer::UnmetExpectations() const {
    std::vector<std::string> unmet;
    for (const Expectation& e : expected_) {
        const bool seen = std::any_of(calls().begin(), calls().end(), [&](const NativeCall& c) {
            return c.nativeClass == e.nativeClass && c.action == e.code && c.param == e.param;
        });
        if (seen) continue;
        std::string what = e.nativeClass + " " + std::to_string(e.code) + " \"" + e.param + "\"";
        if (auto last = LastParam(e.code, e.nativeClass)) what += " (last sent: \"" + *last + "\")";
        else what += " (never sent)";
        unmet.push_back(std::move(what));
    }
    return unmet;
}

void FakeNativeLayer::PushCallback(int tag, const std::string& value, int code, int afterFrames) {
    Send(tag, value, code, afterFrames);
}

void FakeNativeLayer::InjectRaw(const std::string& message, int afterFrames) { SendRaw(message, afterFrames); }

void FakeNativeLayer::RewardedVideo(int amount, bool closedEarly, const std::string& source, int afterFrames) {
    // With afterFrames 1, a full view sends 54, 53 and 55 after 1, 2 and 3 frames. Closed early,
    // 53 takes no frame and 55 follows after 2.
    int f = afterFrames;
    Send(0, source, 54, f++);
    if (!closedEarly) Send(amount, source, 53, f++);
    Send(0, source, 55, f);
}

void FakeNativeLayer::Interstitial(const std::string& source, int afterFrames) {
    Send(0, source, 119, afterFrames);
    Send(0, source, 120, afterFrames + 1);
}

void FakeNativeLayer::ShareResult(bool ok, const std::string& message, int afterFrames) {
    Send(ok ? 1 : 0, message, 999, afterFrames);
}

void FakeNativeLayer::Notify() {
    if (onCall && !calls().empty()) {
        auto hook = onCall;  // the hook may replace itself
        hook(calls().back());
    }
}

void FakeNativeLayer::OnVoid(const std::string&, int, const std::string&) { Notify(); }

std::optional<std::string> FakeNativeLayer::OnRetString(const std::string& nativeClass, int action,
                                                        const std::string& param) {
    // The hook runs before the lookup, so it can still set the reply to this very call.
    Notify();
    // The method name is not among the arguments, so it is read from the record just made.
    if (replyFunction_) return replyFunction_(nativeClass, calls().back().method, action, param);
    if (auto it = paramReplies_.find({nativeClass, action, param}); it != paramReplies_.end()) return it->second;
    // A stored nullopt is returned as no reply, unlike a missing entry, which gives "".
    if (auto it = replies_.find({nativeClass, action}); it != replies_.end()) return it->second;
    return std::string();
}

void FakeNativeLayer::OnVoidCallback(const std::string&, int, int, const std::string&) { Notify(); }

}  // namespace engine
