#pragma once
// The tracking client's offline queue: the bodies of events that have not
// reached the tracking server yet, oldest first, kept in the preference
// "HFJsonName" (every body followed by "+++").
//
// A body leaves the queue only when its send succeeded or the server
// refused it ("400 Bad Request"); a send that fails otherwise leaves it in
// place and the queue waits before it sends again (the wait doubles with
// every failure up to RetryDelayMax, and a success resets it). Bodies being
// sent stay in the queue (marked in flight), so a save while they are on
// the way keeps them: the next run sends them again (a body may reach the
// server twice, never zero times).
//
// Each frame, with the network reachable and no wait pending, up to
// SendNumPer bodies not yet in flight are handed to Resend. The queue
// holds at most SaveMaxNum bodies; a new one beyond that drops the oldest.
// Changes are saved at most once per SaveTimeGap seconds of unscaled time,
// and at once when the application pauses or the component goes.
//
// A '+' inside a body is saved as the JSON escape "\u002B", so that no body
// can hold the separator; the bodies are JSON, where both read the same.
//
// Every member is static (one queue per run); the component only carries
// the per-frame step. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

class HFBrokenNetworkLog : public engine::Behaviour {
public:
    // How one hand-over to Resend ended.
    enum class SendOutcome { Sent = 0, Rejected = 1, Failed = 2 };
    using ResendDone = std::function<void(SendOutcome outcome)>;
    // Sends one queued body; calls `done` once with the outcome.
    using ResendCallback = std::function<void(const std::string& body, ResendDone done)>;
    // Takes over a failed post that the queue does not hold yet.
    using ResendFailedCallback =
        std::function<void(const std::vector<std::uint8_t>& body, const std::map<std::string, std::string>& headers)>;

    static constexpr float SaveTimeGap = 1.0f;
    static constexpr const char* HFKeyName = "HFJsonName";
    static constexpr int SaveMaxNum = 2000;
    static constexpr int SendNumPer = 5;
    static constexpr const char* kSeparator = "+++";
    static constexpr const char* kBadRequest = "400 Bad Request";

    static inline bool IsInit = false;
    static inline bool NeedToSave = false;
    static inline float UpdateTime = 0;
    // Seconds to wait after the first failed send; doubled by each further
    // failure up to RetryDelayMax.
    static inline float RetryDelay = 5.0f;
    static inline float RetryDelayMax = 300.0f;

    // The first call installs both callbacks, reads the saved queue (older
    // than anything queued before) and puts a new unnamed object with the
    // component under `parent`; later calls do nothing.
    static void Init(engine::Transform* parent, ResendCallback resend, ResendFailedCallback resendFailed);

    // Queues a body (dropping the oldest when full).
    static void AddNewLog(const std::string& json);
    // A post that failed with `error`: "400 Bad Request" drops it; any other
    // error hands it to ResendFailed (queued when none is installed).
    static void AddNewLog(const std::string& error, const std::vector<std::uint8_t>& data,
                          const std::map<std::string, std::string>& headers);

    // A body that is being sent now: queued and marked in flight. The id is
    // for Complete.
    static std::uint64_t AddInFlight(const std::string& json);
    // The outcome of a send of an in-flight body: Sent and Rejected remove
    // it, Failed puts it back for a later try and starts (or lengthens) the
    // wait. An id no longer queued (dropped as the oldest) is ignored.
    static void Complete(std::uint64_t id, SendOutcome outcome);
    // A failure that did not come through Complete: starts or lengthens the
    // wait.
    static void NoteFailure();

    // Writes the queue to the preferences and saves them.
    static void Save();
    // The queued bodies, oldest first (in flight included).
    static std::vector<std::string> jsonList();
    static int Count() { return static_cast<int>(s_list.size()); }
    static int InFlightCount();
    // Seconds of real time before the queue sends again; 0 when not waiting.
    static double RetryWait();

    // The per-frame step without the component (what Update does).
    static void Step(float unscaledDelta);

    // The queue text as saved, and the bodies read back from it.
    static std::string Serialize(const std::vector<std::string>& bodies);
    static std::vector<std::string> Deserialize(const std::string& saved);

    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    static void ResetStatics();

private:
    struct Entry {
        std::uint64_t id = 0;
        std::string body;
        bool inFlight = false;
    };
    static void Push(Entry entry);
    static void Dispatch();

    static inline std::deque<Entry> s_list;
    static inline std::uint64_t s_nextId = 0;
    static inline ResendCallback Resend;
    static inline ResendFailedCallback ResendFailed;
    static inline double s_retryAt = 0;      // realtime since start-up
    static inline double s_currentDelay = 0;  // 0: no failure since the last success
};
