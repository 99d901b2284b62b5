#pragma once
// The runtime: owns the scenes and their objects, the frame loop, every
// engine service (time, clock, log, preferences, application facts, random
// numbers, the main-thread queue) and the engine modules (Module.h). One
// runtime exists at a time; the static facades (Time, Debug, SceneManager,
// PlayerPrefs, Camera, Resources...) reach it through Runtime::Current().
//
// Frame order (each hook stage runs its modules first, then AddHook hooks):
//   input hooks -> queued main-thread work and log events -> Start ->
//   fixed steps (fixed hooks, FixedUpdate, fixed-step routines) -> Start ->
//   Update -> routines -> invokes -> post-update hooks (tweens) ->
//   LateUpdate -> render hooks -> post-render hooks -> end-of-frame
//   routines -> end-of-frame hooks -> deferred destruction -> scene switches
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/core/Coroutine.h"
#include "engine/log/Debug.h"
#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/SceneManager.h"
#include "engine/time/Time.h"

namespace engine {

class Clock;
class Logger;
class PlayerPrefsStore;
class AppEnvironment;
class RandomState;
class MainThreadQueue;
class ThreadPool;
class Component;
class Behaviour;
class GameObject;
class Transform;

struct RuntimeOptions {
    std::filesystem::path packagePath;  // the application package (may be empty)
    std::filesystem::path dataPath;     // persistent data folder
    std::filesystem::path cachePath;    // temporary cache folder
    std::shared_ptr<Clock> clock;       // the system clock when null
    bool echoLog = true;                // copy log messages to stderr
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime that exists now, or null.
    static Runtime* Current() { return current_; }
    static Runtime& Get();

    // Runs one frame; its delta is the clock's time since the last frame.
    void Step();
    // Runs the scene loads and unloads queued so far now, as a frame's end
    // does. A front end calls it before the first frame, so that the scene
    // it asked for is started and drawn in frame 1.
    void ApplySceneSwitches();
    bool quitRequested() const;
    // Sends OnApplicationQuit, the quitting event, saves preferences and
    // destroys every scene. Called by the destructor when not done before.
    void Shutdown();

    // Pause/focus notifications from the front end (the phone's lifecycle).
    void SetPaused(bool paused);
    void SetFocused(bool focused);

    Clock& clock() const { return *clock_; }
    // Real seconds since this runtime started, read from its clock now.
    double RealtimeSinceStartup() const;
    TimeState& time() { return time_; }
    Logger& logger() const { return *logger_; }
    PlayerPrefsStore& prefs() const { return *prefs_; }
    AppEnvironment& app() const { return *app_; }
    RandomState& random() const { return *random_; }
    MainThreadQueue& mainThread() const { return *mainQueue_; }
    // Made on first use; any thread may ask, and two asking first at once
    // get the same pool.
    ThreadPool& threadPool();
    const RuntimeOptions& options() const { return options_; }

    // The runtime's instance of a registered module; throws when the module
    // was not registered when this runtime was made.
    template <typename T>
    T& module() const {
        const auto slot = static_cast<std::size_t>(detail::moduleSlot<T>);
        if (slot >= modules_.size() || !modules_[slot]) MissingModule(typeid(T).name());
        return static_cast<T&>(*modules_[slot]);
    }
    template <typename T>
    T* findModule() const {
        const auto slot = static_cast<std::size_t>(detail::moduleSlot<T>);
        return slot < modules_.size() ? static_cast<T*>(modules_[slot]) : nullptr;
    }
    // The modules' names in creation order.
    std::vector<std::string_view> moduleNames() const;

    // Frame-stage hooks for code that is not a module (tweens, physics...).
    EventToken AddHook(FrameStage stage, std::function<void()> hook);
    void RemoveHook(FrameStage stage, EventToken token);

    // Program statics that must start fresh with each runtime register a
    // reset; resets run when a runtime is destroyed, before its modules go.
    static void RegisterStaticReset(std::function<void()> reset);
    // A top-level member of app.json that the engine reads (scenes, ...).
    // Any other member is logged as a warning (most likely misspelt).
    static bool RegisterPackageSetting(std::string key);

    // Tags and layers of the application's settings.
    const std::vector<std::string>& tags() const { return tags_; }
    const std::array<std::string, 32>& layerNames() const { return layers_; }
    void DefineTag(std::string tag);
    void SetLayerName(int layer, std::string name);

    // ---- internal: object model bookkeeping ----------------------------
    void OnComponentLive(Component* c);
    void OnComponentNotLive(Component* c);
    void QueueDestroy(Object* object, float delay);
    Coroutine* StartCoroutine(Behaviour* owner, Routine routine);
    void StopCoroutine(Behaviour* owner, Coroutine* routine);
    void StopCoroutines(Behaviour* owner);
    bool IsLiveRoutine(const Coroutine* routine) const { return liveRoutines_.count(routine) != 0; }
    void AddInvoke(Behaviour* owner, std::string method, float time, float repeatRate);
    void CancelInvokes(Behaviour* owner, std::string_view method);  // empty: all
    bool IsInvoking(const Behaviour* owner, std::string_view method) const;

    // The OnGUI pass (engine/ui/imgui): `visit` gets each live component
    // that takes part in OnGUI and has started, in the order they became
    // live. One that leaves during the pass is skipped; one that joins waits
    // for the next pass.
    void ForEachOnGUI(const std::function<void(Component&)>& visit);
    bool hasOnGUI() const;

    // Raised by Transform::SetParent once the object hangs under its new
    // parent (or is a root), before the object's components hear
    // OnTransformParentChanged. What depends on the objects above others
    // (a collider's body) listens: it covers the whole moved tree, where
    // the components' notification reaches the moved object only.
    Event<Transform*>& transformParentChanged() { return transformParentChanged_; }

    // Scene bookkeeping (SceneManager's state).
    struct Scenes;
    Scenes& scenes() { return *scenes_; }

    // Calls a lifecycle method; an exception is logged against the component.
    template <typename F>
    static void Guard(const Object* context, F&& call);

private:
    // A component in a phase list, with its type's direct call of the phase
    // (null until the component has started, and in the lists of the
    // application broadcasts): a pass reads the entry, not the component.
    struct PhaseEntry {
        Component* component;
        ComponentType::PhaseCall call;
    };
    struct PhaseList {
        std::vector<PhaseEntry> items;
        int holes = 0;
        int iterating = 0;
    };
    struct PendingDestroy {
        Handle<Object> object;
        double due;
    };
    struct InvokeEntry {
        Handle<Behaviour> owner;
        const Behaviour* ownerRaw;
        std::string method;
        double due;
        float repeatRate;
        bool cancelled;
    };

    // Routines parked for one pass. A pass swaps `waiting` into `batch` and
    // steps it, nulling each entry it takes; both keep their storage from
    // frame to frame. Each listed routine holds its own reference (self_).
    struct RoutineQueue {
        std::vector<Coroutine*> waiting, batch;
    };
    enum class WaitCheck { Waiting, Over, Stopped };

    void RunPhase(int list);
    void SetPhaseCalls(Component* c);
    void RunStarts();
    void RunRoutines(RoutineQueue& queue, Wait::Kind pass);
    template <Wait::Kind pass>
    void RunPass(RoutineQueue& queue);
    WaitCheck CheckWait(Coroutine* co, double now, double realNow);
    bool Resume(Coroutine* co, int frame);
    void Park(Coroutine* co);
    void EndRoutine(Coroutine* co);
    void DropRoutines(RoutineQueue& queue);
    void DropAllRoutines();
    bool IsRunning(const Coroutine* routine) const;
    void RunInvokes();
    void FlushDestroys(bool all);
    void Compact(PhaseList& list);
    void RunHooks(FrameStage stage);
    void LoadPackageSettings();
    void BroadcastApplicationPhase(int list, bool flag, bool isQuit);
    void CreateModules();
    void DestroyModules();
    [[noreturn]] static void MissingModule(const char* type);

    static inline Runtime* current_ = nullptr;

    RuntimeOptions options_;
    std::shared_ptr<Clock> clock_;
    TimeState time_;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<PlayerPrefsStore> prefs_;
    std::unique_ptr<AppEnvironment> app_;
    std::unique_ptr<RandomState> random_;
    std::unique_ptr<MainThreadQueue> mainQueue_;
    std::unique_ptr<ThreadPool> pool_;
    std::once_flag poolOnce_;
    std::unique_ptr<Scenes> scenes_;
    // By slot (null: not registered); owned in creation order.
    std::vector<Module*> modules_;
    std::vector<std::pair<std::string_view, std::unique_ptr<Module>>> ownedModules_;
    std::array<std::vector<Module*>, static_cast<int>(FrameStage::Count)> stageModules_;

    std::array<PhaseList, kPhaseListCount> phases_;
    std::vector<Handle<Component>> pendingStarts_;
    std::vector<PendingDestroy> destroys_;
    std::vector<InvokeEntry> invokes_;
    RoutineQueue frameRoutines_, endOfFrameRoutines_, fixedRoutines_;
    Coroutine* runningTop_ = nullptr;  // the innermost routine being resumed; chained by runningBelow_
    std::unordered_set<const Coroutine*> liveRoutines_;
    friend class Coroutine;
    std::array<Event<>, static_cast<int>(FrameStage::Count)> hooks_;
    Event<Transform*> transformParentChanged_;
    std::vector<std::string> tags_;
    std::array<std::string, 32> layers_;
    bool shutDown_ = false;
    bool paused_ = false;
};

template <typename F>
void Runtime::Guard(const Object* context, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Debug::LogException(e, context);
    } catch (...) {
        Debug::LogException(std::current_exception(), context);
    }
}

}  // namespace engine
