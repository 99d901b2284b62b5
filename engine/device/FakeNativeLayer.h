#pragma once
// A scripted native layer for tests: replies from a table keyed by
// (class, code) or (class, code, exact parameter), expectations on calls,
// and messages back scheduled a number of frames ahead (never delivered
// inside the call). Every call is recorded (NativeLayer::calls). A reply
// that is not in the table is "".
//
//   auto& fake = DeviceModule::Get().Install(std::make_unique<FakeNativeLayer>());
//   fake.SetReply(126, "HUAWEI");
//   fake.ExpectCall(13, "");
//   fake.RewardedVideo(5, /*closedEarly=*/false);
//   Step(5);
//   EXPECT_TRUE(fake.UnmetExpectations().empty());
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/device/NativeLayer.h"

namespace engine {

class FakeNativeLayer : public NativeLayer {
public:
    // Replies of the main class, or of any class; nullopt stands for no
    // reply at all. A reply keyed by the exact parameter wins.
    void SetReply(int code, std::optional<std::string> reply);
    void SetReply(const std::string& nativeClass, int code, std::optional<std::string> reply);
    void SetReply(const std::string& nativeClass, int code, const std::string& param, std::optional<std::string> reply);
    void ClearReplies();
    // Answers every reply-type call instead of the table (nullopt: no reply
    // at all); null goes back to the table.
    using ReplyFunction = std::function<std::optional<std::string>(
        const std::string& nativeClass, const std::string& method, int action, const std::string& param)>;
    void SetReplyFunction(ReplyFunction reply) { replyFunction_ = std::move(reply); }

    // A call of the main class with this code and exactly this parameter
    // must be made (any method); UnmetExpectations lists those not seen.
    void ExpectCall(int code, const std::string& exactParam, const std::string& nativeClass = native::kMainClass);
    std::vector<std::string> UnmetExpectations() const;

    // A message back, delivered after `afterFrames` frames.
    void PushCallback(int tag, const std::string& value, int code, int afterFrames = 1);
    // Any text as the message (parser tests).
    void InjectRaw(const std::string& message, int afterFrames = 1);

    // The native side's usual sequences, one message a frame from
    // `afterFrames` on:
    //   rewarded video: 54, 53 (tag = amount; left out when closed early), 55;
    //   interstitial: 119, 120 (value = source);
    //   share: 999 with tag 1 (shared) or 0.
    void RewardedVideo(int amount, bool closedEarly, const std::string& source = "fake", int afterFrames = 1);
    void Interstitial(const std::string& source = "fake", int afterFrames = 1);
    void ShareResult(bool ok, const std::string& message = "", int afterFrames = 1);

    // Called on every call after it is recorded (a test's scripted reaction).
    std::function<void(const NativeCall&)> onCall;

protected:
    void OnVoid(const std::string& nativeClass, int action, const std::string& param) override;
    std::optional<std::string> OnRetString(const std::string& nativeClass, int action,
                                           const std::string& param) override;
    void OnVoidCallback(const std::string& nativeClass, int action, int tag, const std::string& param) override;

private:
    void Notify();

    std::map<std::tuple<std::string, int>, std::optional<std::string>> replies_;
    std::map<std::tuple<std::string, int, std::string>, std::optional<std::string>> paramReplies_;
    struct Expectation {
        std::string nativeClass;
        int code;
        std::string param;
    };
    std::vector<Expectation> expected_;
    ReplyFunction replyFunction_;
};

}  // namespace engine
