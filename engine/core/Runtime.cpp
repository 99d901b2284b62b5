/*
 * Builds the engine's services in one process-wide Runtime, advances them a frame at a time and
 * tears them down in a fixed order. Step reads the clock once, then drives module stages and
 * hooks, component phases, coroutines, scheduled calls, deferred destruction and scene switches.
 * User code may start, stop or destroy things in the middle of a pass, so the phase, routine and
 * invoke lists mark entries as dead and tidy up later. Shutdown ends the game's side first; the
 * destructor calls it, then deletes the modules and uninstalls the global services.
 */
#include "engine/core/Runtime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "engine/app/Application.h"
#include "engine/core/Asset.h"
#include "engine/time/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonText.h"
#include "engine/threads/MainThreadQueue.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/math/Random.h"
#include "engine/threads/ThreadPool.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"

namespace engine {

namespace {
// A function-local static is built on first use, so static initialisers in other source files can
// register a reset whatever order they run in.
std::vector<std::function<void()>>& StaticResets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
// Each number is at once an index into phases_ and phaseIndex_ and a bit position in a component's
// phase mask. The first three also index phaseCalls: loops stop at kListFixedUpdate, so lists with
// a direct call must keep the lowest numbers.
constexpr int kListUpdate = 0, kListLateUpdate = 1, kListFixedUpdate = 2, kListPause = 3, kListFocus = 4,
              kListQuit = 5, kListOnGUI = 6;
}  // namespace

Runtime& Runtime::Get() {
    if (!current_) throw std::logic_error("no engine runtime exists");
    return *current_;
}

// The list is not cleared after use, so a reset registered once runs at the end of each runtime
// the process creates.
void Runtime::RegisterStaticReset(std::function<void()> reset) { StaticResets().push_back(std::move(reset)); }


namespace {
std::vector<std::string>& PackageSettings() {
    static std::vector<std::string> keys{"productName", "companyName", "identifier", "version", "tags", "layers"};
    return keys;
}
}  // namespace

// Register before the runtime is constructed, since its constructor reads the file. The key only
// stops the unknown-member warning; its value is not read here. The constant result lets a static
// variable's initialiser make the call.
bool Runtime::RegisterPackageSetting(std::string key) {
    PackageSettings().push_back(std::move(key));
    return true;
}

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)) {
    // Checked before current_ is touched, so a failed second construction leaves the existing
    // runtime in place.
    if (current_) throw std::logic_error("an engine runtime exists already");
    current_ = this;
    clock_ = options_.clock ? options_.clock : std::make_shared<SystemClock>();
    Clock::Install(clock_.get());
    logger_ = std::make_unique<Logger>();
    logger_->set_echo(options_.echoLog);
    Debug::Install(logger_.get());

    app_ = std::make_unique<AppEnvironment>();
    app_->set_persistentDataPath(options_.dataPath.string());
    app_->set_temporaryCachePath(options_.cachePath.string());
    if (!options_.packagePath.empty()) {
        app_->set_dataPath(options_.packagePath.string());
        app_->set_streamingAssetsPath((options_.packagePath / "StreamingAssets").string());
    }
    app_->set_isPlaying(true);
    Application::Install(app_.get());

    // Without a data path the store gets an empty path; joining the two would give a bare relative
    // file name instead.
    std::filesystem::path prefsFile = options_.dataPath.empty() ? std::filesystem::path{}
                                                                : options_.dataPath / "PlayerPrefs.json";
    prefs_ = std::make_unique<PlayerPrefsStore>(prefsFile);
    PlayerPrefs::Install(prefs_.get());
    random_ = std::make_unique<RandomState>();
    Random::Install(random_.get());
    mainQueue_ = std::make_unique<MainThreadQueue>();
    scenes_ = std::make_unique<Scenes>();

    // The built-in names go in before the package settings are read, so app.json adds tags after
    // these and may rename a built-in layer.
    tags_ = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController"};
    layers_[0] = "Default";
    layers_[1] = "TransparentFX";
    layers_[2] = "Ignore Raycast";
    layers_[4] = "Water";
    layers_[5] = "UI";
    LoadPackageSettings();

    // Both start from one reading, so the first Step measures from here and its unscaled delta
    // includes the time CreateModules takes.
    time_.startRealtime = time_.lastFrameRealtime = clock_->MonotonicSeconds();
    CreateModules();
}

// Teardown runs from the users to what they use. The static resets run once the modules have
// stopped but before they are deleted, and current_ is cleared last so that Get() still works for
// code running during the steps above it.
Runtime::~Runtime() {
    Shutdown();
    for (auto& r : StaticResets()) r();
    DestroyModules();
    DropAllRoutines();  // started while the modules stopped
    pool_.reset();
    Random::Install(nullptr);
    PlayerPrefs::Install(nullptr);
    Application::Install(nullptr);
    logger_->Flush();
    Debug::Install(nullptr);
    Clock::Install(nullptr);
    current_ = nullptr;
}

// A missing path or file is silent and leaves the defaults. Text that does not parse, or a top
// level that is no object, also changes nothing; beyond that, each member is judged on its own and
// a bad one does not stop the rest.
void Runtime::LoadPackageSettings() {
    if (options_.packagePath.empty()) return;
    const auto file = options_.packagePath / "app.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<nlohmann::json> parsed = ParseJsonOrLog(text, file.string());
    if (!parsed) return;
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) {
        Debug::LogError(file.string() + ": must be a JSON object {...}");
        return;
    }
    const auto& known = PackageSettings();
    for (const auto& item : j.items())
        if (std::find(known.begin(), known.end(), item.key()) == known.end())
            Debug::LogWarning(file.string() + ": unknown member '" + item.key() + "'");
    // A member of the wrong shape keeps its default, with an error naming it.
    auto wrong = [&](const std::string& member, const char* expected) {
        Debug::LogError(file.string() + ": \"" + member + "\" must be " + expected);
    };
    // An absent member is not an error: the setter is simply not called.
    auto str = [&](const char* key, auto set) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (it->is_string()) set(it->get<std::string>());
        else wrong(key, "a string");
    };
    str("productName", [&](std::string v) { app_->set_productName(std::move(v)); });
    str("companyName", [&](std::string v) { app_->set_companyName(std::move(v)); });
    str("identifier", [&](std::string v) { app_->set_identifier(std::move(v)); });
    str("version", [&](std::string v) { app_->set_version(std::move(v)); });
    if (auto it = j.find("tags"); it != j.end()) {
        if (!it->is_array()) wrong("tags", "a list of names");
        else
            for (auto& t : *it)
                if (t.is_string()) DefineTag(t.get<std::string>());
                else wrong("tags", "a list of names");
    }
    if (auto it = j.find("layers"); it != j.end()) {
        if (!it->is_object()) wrong("layers", "an object {\"8\": \"Paint\"}");
        else
            for (auto& [key, value] : it->items()) {
                if (!value.is_string()) {
                    wrong("layers." + key, "a name");
                    continue;
                }
                // The whole key must be a number. "8" gives layer 8 with used 1, equal to its
                // length; "8x" also gives 8 but used 1 of 2, so it is refused; "abc" makes stoi
                // throw and layer stays -1, which fails the range test.
                std::size_t used = 0;
                int layer = -1;
                try {
                    layer = std::stoi(key, &used);
                } catch (const std::exception&) {
                }
                if (used == key.size() && layer >= 0 && layer <= 31) SetLayerName(layer, value.get<std::string>());
                else Debug::LogError(file.string() + ": \"layers\": '" + key + "' is no layer number 0..31");
            }
    }
}

// Empty and duplicate names are ignored without a message, so a package may list a built-in tag
// again. Existing tags keep their positions.
void Runtime::DefineTag(std::string tag) {
    if (tag.empty() || std::find(tags_.begin(), tags_.end(), tag) != tags_.end()) return;
    tags_.push_back(std::move(tag));
}

// An index outside 0..31 is dropped silently, which keeps the array access in bounds.
void Runtime::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer > 31) return;
    layers_[layer] = std::move(name);
}

// ---- modules --------------------------------------------------------------------

void Runtime::CreateModules() {
    // Two tables result: modules_ is indexed by entry position, for lookups, while ownedModules_
    // holds the modules in start order and owns them.
    const auto& entries = detail::ModuleEntries();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].registered) order.push_back(i);
    // Ties in rank are broken by name, so the order does not depend on the order in which modules
    // were registered, unless both rank and name are equal.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].rank != entries[b].rank ? entries[a].rank < entries[b].rank : entries[a].name < entries[b].name;
    });
    // Entries that are not registered keep a null here, so positions still match the entry table.
    modules_.assign(entries.size(), nullptr);
    for (std::size_t slot : order) {
        auto module = entries[slot].create();
        modules_[slot] = module.get();
        // Filled in start order, so rank also decides who goes first within a frame stage.
        for (int s = 0; s < static_cast<int>(FrameStage::Count); ++s)
            if (module->usesStage(static_cast<FrameStage>(s))) stageModules_[s].push_back(module.get());
        ownedModules_.emplace_back(entries[slot].name, std::move(module));
    }
    // Started in a second loop, once each module exists and is in the tables, so one module's
    // Start can look up another of any rank.
    for (auto& owned : ownedModules_) Guard(nullptr, [&] { owned.second->Start(*this); });
}

// The stage lists hold plain pointers and are emptied before anything is deleted. Modules then go
// from the back, the reverse of their creation.
void Runtime::DestroyModules() {
    for (auto& list : stageModules_) list.clear();
    while (!ownedModules_.empty()) {
        // Out of the table first: a lookup from a module being deleted finds
        // nothing rather than a half-destroyed module.
        Module* doomed = ownedModules_.back().second.get();
        std::replace(modules_.begin(), modules_.end(), doomed, static_cast<Module*>(nullptr));
        ownedModules_.pop_back();
    }
    modules_.clear();
}

std::vector<std::string_view> Runtime::moduleNames() const {
    std::vector<std::string_view> names;
    for (const auto& [name, module] : ownedModules_) names.push_back(name);
    return names;
}

void Runtime::MissingModule(const char* type) {
    throw std::logic_error(std::string("no module of type ") + type + " was registered when this runtime was made");
}

// Made on the first request, so a runtime that never asks has no pool. call_once lets several
// threads ask at the same time and get the same one.
ThreadPool& Runtime::threadPool() {
    std::call_once(poolOnce_, [this] { pool_ = std::make_unique<ThreadPool>(); });
    return *pool_;
}

// Reads the clock at each call, so it moves on within a frame, unlike time_.realtimeSinceStartup,
// which Step sets once.
double Runtime::RealtimeSinceStartup() const { return clock_->MonotonicSeconds() - time_.startRealtime; }

bool Runtime::quitRequested() const { return app_->quitRequested(); }

EventToken Runtime::AddHook(FrameStage stage, std::function<void()> hook) {
    return hooks_[static_cast<int>(stage)].Add(std::move(hook));
}
void Runtime::RemoveHook(FrameStage stage, EventToken token) { hooks_[static_cast<int>(stage)].Remove(token); }
// Modules come first, in rank order, each in its own Guard; the hooks added with AddHook follow,
// sharing a single Guard.
void Runtime::RunHooks(FrameStage stage) {
    for (Module* m : stageModules_[static_cast<int>(stage)]) Guard(nullptr, [&] { m->OnFrameStage(stage); });
    auto& e = hooks_[static_cast<int>(stage)];
    if (!e.empty()) Guard(nullptr, [&] { e.Invoke(); });
}

// ---- the frame ------------------------------------------------------------------

void Runtime::Step() {
    if (shutDown_) return;
    TimeState& t = time_;
    const double now = clock_->MonotonicSeconds();
    // A clock that steps backwards gives a delta of zero rather than a negative one.
    const double unscaled = std::max(0.0, now - t.lastFrameRealtime);
    t.lastFrameRealtime = now;
    t.realtimeSinceStartup = now - t.startRealtime;
    ++t.frameCount;
    t.unscaledDeltaTime = unscaled;
    t.unscaledTime += unscaled;
    // The cap limits game time only. With a maximum of 0.25 and a timeScale of 0.5, a 2 second
    // stall adds 2 to unscaledTime, but deltaTime is 0.25 * 0.5 = 0.125.
    const double capped = std::min(unscaled, t.maximumDeltaTime);
    t.deltaTime = capped * t.timeScale;
    t.time += t.deltaTime;
    // Moves a fifth of the way towards the new delta each frame: from 0.010, a frame of 0.020
    // gives 0.012. The first frame has nothing to smooth and sets the starting value.
    t.smoothDeltaTime = t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime + (t.deltaTime - t.smoothDeltaTime) * 0.2;

    RunHooks(FrameStage::Input);
    mainQueue_->RunPending();
    logger_->Flush();

    // Runs before the fixed steps because a component that is still waiting for its Start has no
    // phase calls and would miss FixedUpdate.
    RunStarts();
    // Fixed steps catch the fixed clock up with the frame's time, up to the
    // frame's share; the debt beyond it is dropped.
    const double epsilon = 1e-9;
    int fixedStepsLeft = FixedStepsPerFrame(t);
    // With steps of 0.02, a fixed clock at 0 and a time of 0.05, steps run to 0.02 and 0.04; the
    // remaining 0.01 carries over to a later frame. The epsilon keeps rounding from delaying a
    // step that is just due.
    while (t.fixedTime + t.fixedDeltaTime <= t.time + epsilon) {
        // With a share of 3 and 10 steps owed, three run; the fourth test finds 0 left, and the
        // clock jumps to the frame's time so the other seven do not pile up on later frames.
        if (fixedStepsLeft-- == 0) {
            t.fixedTime = t.time;
            break;
        }
        // The clock moves before the step's code runs, so that code sees the time the step ends
        // at.
        t.fixedTime += t.fixedDeltaTime;
        t.fixedUnscaledTime += t.fixedDeltaTime;
        t.inFixedTimeStep = true;
        RunHooks(FrameStage::FixedStep);
        RunPhase(kListFixedUpdate);
        RunRoutines(fixedRoutines_, Wait::Kind::FixedUpdate);
        t.inFixedTimeStep = false;
    }

    // A second round, for components that became live during the fixed steps, so they get their
    // Start before this frame's Update.
    RunStarts();
    RunPhase(kListUpdate);
    RunRoutines(frameRoutines_, Wait::Kind::Frame);
    RunInvokes();
    RunHooks(FrameStage::PostUpdate);
    RunPhase(kListLateUpdate);
    RunHooks(FrameStage::Render);
    RunHooks(FrameStage::PostRender);
    RunRoutines(endOfFrameRoutines_, Wait::Kind::EndOfFrame);
    RunHooks(FrameStage::EndOfFrame);
    // Destruction waits until the last stage has run, so objects destroyed during the frame stay
    // usable in it. Lists are compacted last, when this frame's passes are over.
    FlushDestroys(false);
    scenes_->Process(t.frameCount);
    for (auto& list : phases_) Compact(list);
}

void Runtime::ApplySceneSwitches() {
    if (!shutDown_) scenes_->Process(time_.frameCount);
}

void Runtime::RunPhase(int index) {
    PhaseList& list = phases_[index];
    // Holds off Compact while indexes into the list are in use. It is a count and not a flag
    // because passes over the same list can nest.
    ++list.iterating;
    // Components that join during the pass wait for the next frame. By
    // index: the list may grow while it runs.
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Copied, because the call may add a component and make the vector reallocate. An entry
        // whose component goes away earlier in the pass has been nulled in place and is skipped.
        const PhaseEntry e = list.items[i];
        if (!e.call) continue;  // gone, or not started yet
        Guard(e.component, [&] { e.call(e.component); });
    }
    --list.iterating;
}

void Runtime::ForEachOnGUI(const std::function<void(Component&)>& visit) {
    PhaseList& list = phases_[kListOnGUI];
    ++list.iterating;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list.items[i].component;
        // This list gets no direct phase calls, so started_ is tested here instead of a null call.
        if (c && c->started_) visit(*c);
    }
    --list.iterating;
}

// Holes are dead entries awaiting Compact: three items with three holes means nobody is listed.
// Components that have not started yet do count.
bool Runtime::hasOnGUI() const {
    const PhaseList& list = phases_[kListOnGUI];
    return list.items.size() > static_cast<std::size_t>(list.holes);
}

// The direct phase calls of a component that has started, in the lists it is in.
void Runtime::SetPhaseCalls(Component* c) {
    for (int k = 0; k <= kListFixedUpdate; ++k)
        if (const std::int32_t i = c->phaseIndex_[k]; i >= 0) phases_[k].items[i].call = c->type_->phaseCalls[k];
}

void Runtime::RunStarts() {
    if (pendingStarts_.empty()) return;
    // Components enabled by a Start run theirs in the same pass.
    std::vector<Handle<Component>> pending;
    while (!pendingStarts_.empty()) {
        // The swap leaves pendingStarts_ empty for components that go live during this round; the
        // loop ends when a round adds none.
        pending.swap(pendingStarts_);
        for (auto& h : pending) {
            Component* c = h.get();
            if (!c) continue;
            c->startQueued_ = false;
            // A component disabled and enabled again before this pass is queued twice. The first
            // entry starts it and the second stops here, so Start runs once.
            if (!c->live_ || c->started_) continue;
            // Set before the call: if Start disables and re-enables its own component,
            // OnComponentLive sees it as started and does not queue it again.
            c->started_ = true;
            SetPhaseCalls(c);
            Guard(c, [&] { c->Start(); });
        }
        pending.clear();
    }
}

// Closes the holes in place and keeps the order. [A, hole, C] becomes [A, C] and C's phaseIndex_
// goes from 2 to 1; without that update OnComponentNotLive would null the wrong entry. Writing
// cannot overtake reading, as out is at most the position being read.
void Runtime::Compact(PhaseList& list) {
    if (list.iterating || list.holes == 0) return;
    std::size_t out = 0;
    for (const PhaseEntry& e : list.items) {
        if (!e.component) continue;
        list.items[out] = e;
        // The list's number is the bit's position in the phase mask.
        const int k = static_cast<int>(&list - phases_.data());
        e.component->phaseIndex_[k] = static_cast<std::int32_t>(out);
        ++out;
    }
    list.items.resize(out);
    list.holes = 0;
}

void Runtime::OnComponentLive(Component* c) {
    // A component without a Start phase has nothing to wait for, so it counts as started and gets
    // its phase calls below at once.
    if (!c->started_ && !(c->phases_ & kPhaseStart)) c->started_ = true;
    for (int k = 0; k < kPhaseListCount; ++k) {
        // A component already in a list is not added again, so a repeated call does no harm.
        if (!(c->phases_ & (1u << k)) || c->phaseIndex_[k] >= 0) continue;
        c->phaseIndex_[k] = static_cast<std::int32_t>(phases_[k].items.size());
        // Until Start has run the call stays null and RunPhase passes the entry over;
        // SetPhaseCalls fills it in.
        const ComponentType::PhaseCall call = c->started_ && k <= kListFixedUpdate ? c->type_->phaseCalls[k] : nullptr;
        phases_[k].items.push_back({c, call});
    }
    if (c->started_) return;
    if (!c->startQueued_) {
        c->startQueued_ = true;
        pendingStarts_.emplace_back(c);
    }
}

// Entries are nulled and counted as holes, not erased, so the indexes of a running pass and of
// other components hold. A queued start stays in pendingStarts_, where RunStarts drops it if the
// component is still not live.
void Runtime::OnComponentNotLive(Component* c) {
    for (int k = 0; k < kPhaseListCount; ++k) {
        const std::int32_t i = c->phaseIndex_[k];
        if (i < 0) continue;
        phases_[k].items[i] = {nullptr, nullptr};
        ++phases_[k].holes;
        c->phaseIndex_[k] = -1;
    }
    c->startQueued_ = false;
}

void Runtime::BroadcastApplicationPhase(int index, bool flag, bool isQuit) {
    PhaseList& list = phases_[index];
    ++list.iterating;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list.items[i].component;
        // Only presence is tested: a component that has not had its Start yet receives these
        // messages too.
        if (!c) continue;
        Guard(c, [&] {
            if (isQuit) c->OnApplicationQuit();
            else if (index == kListPause) c->OnApplicationPause(flag);
            else c->OnApplicationFocus(flag);
        });
    }
    --list.iterating;
    Compact(list);
}

void Runtime::SetPaused(bool paused) {
    if (paused == paused_) return;
    // Stored before the broadcast, so a handler that asks for the same state again returns at
    // once. Preferences are saved after it, on pausing only, and so include what the handlers
    // wrote.
    paused_ = paused;
    BroadcastApplicationPhase(kListPause, paused, false);
    if (paused) prefs_->Save();
}

void Runtime::SetFocused(bool focused) {
    if (app_->isFocused() == focused) return;
    app_->set_isFocused(focused);
    BroadcastApplicationPhase(kListFocus, focused, false);
    app_->focusChanged.Invoke(focused);
}

void Runtime::Shutdown() {
    if (shutDown_) return;
    // Set first, so a handler below that calls Shutdown again returns at once and Step does
    // nothing from here on.
    shutDown_ = true;
    BroadcastApplicationPhase(kListQuit, false, true);
    Guard(nullptr, [&] { app_->quitting.Invoke(); });
    // Saved after the quit handlers, so preferences they set are kept.
    prefs_->Save();
    // Scenes go before the queues are cleared, which also discards whatever OnDestroy code queued
    // on the way. Modules then stop in reverse start order, and assets go last, after their users.
    scenes_->DestroyAll();
    destroys_.clear();
    invokes_.clear();
    DropAllRoutines();
    for (auto it = ownedModules_.rbegin(); it != ownedModules_.rend(); ++it)
        Guard(nullptr, [&] { it->second->Stop(*this); });
    Asset::DestroyAll();
    logger_->Flush();
}

// ---- destruction ------------------------------------------------------------------

void Runtime::QueueDestroy(Object* object, float delay) {
    // Due times use scaled time, so a delayed destroy stands still while timeScale is 0. At time
    // 10 a delay of 2 falls due at 12; a zero or negative delay is due at the next flush.
    destroys_.push_back({Handle<Object>(object), time_.time + std::max(0.0f, delay)});
}

void Runtime::FlushDestroys(bool all) {
    if (destroys_.empty()) return;
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    // Split before anything is destroyed, since OnDestroy may add to destroys_. An object queued
    // twice is destroyed once: the second handle reads as null by then.
    for (auto& d : destroys_) (all || d.due <= time_.time ? due : later).push_back(std::move(d));
    destroys_ = std::move(later);
    // Objects destroyed during this flush (by OnDestroy) go on the next one.
    for (auto& d : due)
        if (Object* o = d.object.get()) Object::DestroyImmediate(o);
}

// ---- routines -------------------------------------------------------------------

// Steps `co` to its next wait and parks it there; false when it ended or was
// stopped, for the caller to end it. Inlined into the passes: it runs for
// every routine every frame.
inline bool Runtime::Resume(Coroutine* co, int frame) {
    // The running routines form a stack linked through runningBelow_, because a routine may start
    // another while it runs. IsRunning walks this stack.
    co->runningBelow_ = runningTop_;
    runningTop_ = co;
    co->leaf_.resume();
    runningTop_ = co->runningBelow_;
    // A routine stopped while running was only marked, as its frames were in use. It has now
    // suspended, so the caller can free them.
    if (co->done_ || co->stopped_) [[unlikely]]
        return false;
    // A resume runs within one frame: the wait it left on was made now.
    co->issuedFrame_ = frame;
    Park(co);
    return true;
}

inline void Runtime::Park(Coroutine* co) {
    // Relies on the order of Wait::Kind: kinds before EndOfFrame are polled by the frame pass,
    // those after it go to the fixed-step queue. A new kind that CheckWait must poll has to be
    // declared before EndOfFrame.
    if (co->waitKind_ < Wait::Kind::EndOfFrame) [[likely]]
        frameRoutines_.waiting.push_back(co);
    else if (co->waitKind_ == Wait::Kind::EndOfFrame)
        endOfFrameRoutines_.waiting.push_back(co);
    else
        fixedRoutines_.waiting.push_back(co);
}

// Runs the routine up to its first wait before returning. A null or finished routine gives an
// error and a null result.
Coroutine* Runtime::StartCoroutine(Behaviour* owner, Routine routine) {
    if (!routine.valid() || routine.done()) {
        Debug::LogError("StartCoroutine: the routine is null or has ended", owner);
        return nullptr;
    }
    auto co = std::make_shared<Coroutine>();
    Coroutine* started = co.get();
    started->root_ = std::move(routine);
    started->leaf_ = started->root_.h_;
    started->root_.h_.promise().owner = started;
    // The handle tells whether the owner still exists; the raw pointer serves only to compare
    // identities, which works even after the owner is gone.
    started->owner_ = owner;
    started->ownerRaw_ = owner;
    // The coroutine holds the reference that keeps it alive, while the queues store plain
    // pointers. Whoever takes it out of a queue for good must drop self_, or it leaks.
    started->self_ = std::move(co);
    // Counted before the first resume, because a routine that ends at once is counted down again
    // in EndRoutine.
    ++owner->routineCount_;
    if (!Resume(started, time_.frameCount)) {
        // Ended before its first wait: the next pass drops it, so the pointer
        // handed back stays valid for the caller until then.
        EndRoutine(started);
        frameRoutines_.waiting.push_back(started);
    }
    return started;
}

// After the last resume: reports an escaped exception and lets go of the
// routine's frames and wait. Its reference (self_) is the caller's to drop.
void Runtime::EndRoutine(Coroutine* co) {
    if (co->done_ && co->root_.h_.promise().error) {
        // Taken out of the promise, so the exception is reported once and does not stay with the
        // frames.
        auto error = std::exchange(co->root_.h_.promise().error, nullptr);
        Debug::LogException(error, co->owner_.get());
    }
    co->done_ = true;
    // StopCoroutine has already counted a stopped routine down; doing it again here would make
    // StopCoroutines return early with routines still listed.
    if (Behaviour* o = co->owner_.get(); o && !co->stopped_) --o->routineCount_;
    co->root_.Reset();
    co->wait_.Release(std::exchange(co->waitKind_, Wait::Kind::Frame));
}

void Runtime::DropRoutines(RoutineQueue& queue) {
    // Dropped after both lists are empty: a routine's frames may run code
    // that reaches the runtime as they go.
    // The batch keeps its size: a pass running now skips the null entries.
    std::vector<std::shared_ptr<Coroutine>> gone;
    // Each reference moves into `gone`, so the routines are released when this function returns
    // and not while the queue is being walked.
    for (Coroutine* co : queue.waiting) gone.push_back(std::move(co->self_));
    queue.waiting.clear();
    for (Coroutine*& co : queue.batch)
        if (co) gone.push_back(std::move(std::exchange(co, nullptr)->self_));
}

void Runtime::DropAllRoutines() {
    DropRoutines(frameRoutines_);
    DropRoutines(endOfFrameRoutines_);
    DropRoutines(fixedRoutines_);
}

// Decides whether a polled wait is over, still going, or whether its routine was stopped by the
// check itself. Only the frame pass calls it, and not for plain frame waits.
Runtime::WaitCheck Runtime::CheckWait(Coroutine* co, double now, double realNow) {
    Wait& w = co->wait_;
    bool over = true;
    try {
        switch (co->waitKind_) {
            case Wait::Kind::Seconds: over = now >= w.until; break;
            case Wait::Kind::Realtime: over = realNow >= w.until; break;
            // An empty predicate makes Until wait for ever, while an empty one in While ends the
            // wait at once.
            case Wait::Kind::Until: over = w.predicate && w.predicate(); break;
            case Wait::Kind::While: over = !(w.predicate && w.predicate()); break;
            case Wait::Kind::Coroutine: {
                // The wait does not keep its target alive, so a routine that has already been
                // dropped counts as finished.
                auto other = w.coroutine.lock();
                over = !other || other->done_ || other->stopped_;
                break;
            }
            case Wait::Kind::Async: over = w.async->isDone(); break;
            case Wait::Kind::Custom: over = !w.custom->keepWaiting(); break;
            default: break;
        }
    } catch (...) {
        // A check that throws ends the routine: the error is logged against its owner and the
        // routine is not resumed.
        Debug::LogException(std::current_exception(), co->owner_.get());
        StopCoroutine(co->ownerRaw_, co);
        return WaitCheck::Stopped;
    }
    // The check may have stopped the routine (a predicate that deactivates
    // its object).
    if (co->stopped_) return WaitCheck::Stopped;
    if (!over) return WaitCheck::Waiting;
    // Resets the kind to a plain frame wait as the old wait is let go, so it is not released a
    // second time by EndRoutine.
    w.Release(std::exchange(co->waitKind_, Wait::Kind::Frame));
    return WaitCheck::Over;
}

void Runtime::RunRoutines(RoutineQueue& queue, Wait::Kind pass) {
    if (queue.waiting.empty()) return;
    if (pass == Wait::Kind::Frame) RunPass<Wait::Kind::Frame>(queue);
    else RunPass<Wait::Kind::EndOfFrame>(queue);  // the same for fixed steps: no wait checks
}

template <Wait::Kind pass>
void Runtime::RunPass(RoutineQueue& queue) {
    // The batch is empty here; routines that wait on go back to `waiting`.
    auto& batch = queue.batch;
    // Routines parked during the pass land in the emptied `waiting`, so one that waits for the end
    // of frame again runs next frame and not again in this pass. Swapping also reuses both
    // buffers.
    batch.swap(queue.waiting);
    const int frame = time_.frameCount;
    double now = 0, realNow = 0;
    if constexpr (pass == Wait::Kind::Frame) {
        // Read once, so every wait in this pass is compared with the same two instants.
        now = time_.time;
        realNow = RealtimeSinceStartup();
    }
    // Nothing adds to the batch while it runs. StopCoroutines marks the
    // entries not yet taken (the one being checked included), and a shutdown
    // nulls them all; taken entries are nulled.
    Coroutine** const entries = batch.data();
    const std::size_t n = batch.size();
    for (std::size_t i = 0; i < n; ++i) {
        Coroutine* co = entries[i];
        if (!co) [[unlikely]]
            continue;
        // Stopped while listed is done too (only a running routine is stopped
        // and not yet done).
        if (co->done_) [[unlikely]] {
            entries[i] = nullptr;
            co->self_.reset();
            continue;
        }
        if constexpr (pass == Wait::Kind::Frame) {
            // A wait made this frame is not looked at until the next. A routine started by Update
            // in frame 7 is already listed when the frame pass of 7 runs; it stays waiting and
            // resumes in frame 8 at the earliest.
            WaitCheck check = co->issuedFrame_ < frame ? WaitCheck::Over : WaitCheck::Waiting;
            if (check == WaitCheck::Over && co->waitKind_ != Wait::Kind::Frame) [[unlikely]]
                check = CheckWait(co, now, realNow);
            if (check != WaitCheck::Over) [[unlikely]] {
                entries[i] = nullptr;
                if (check == WaitCheck::Waiting) queue.waiting.push_back(co);
                else co->self_.reset();
                continue;
            }
        }
        // Nulled before the resume, so a shutdown from inside the routine passes it by and does
        // not free frames that are executing. StopCoroutines finds it through runningTop_ instead.
        entries[i] = nullptr;
        if (!Resume(co, frame)) [[unlikely]] {
            EndRoutine(co);
            co->self_.reset();
        }
    }
    batch.clear();
}

bool Runtime::IsRunning(const Coroutine* routine) const {
    // The whole stack is searched: a routine that is in the middle of starting another is not on
    // top but is still running.
    for (const Coroutine* co = runningTop_; co; co = co->runningBelow_)
        if (co == routine) return true;
    return false;
}

void Runtime::StopCoroutine(Behaviour* owner, Coroutine* routine) {
    // The order matters: the pointer may be out of date, so its fields are read only after
    // IsLiveRoutine has accepted it.
    if (!routine || !IsLiveRoutine(routine) || routine->ownerRaw_ != owner || routine->done_ || routine->stopped_) return;
    routine->stopped_ = true;
    if (Behaviour* o = routine->owner_.get()) --o->routineCount_;
    // A suspended routine's frames are freed now, and its listing is dropped by a later pass. A
    // running one keeps its frames until it suspends and Resume reports it.
    if (!IsRunning(routine)) {
        routine->done_ = true;
        routine->root_.Reset();
    }
}

void Runtime::StopCoroutines(Behaviour* owner) {
    // The count makes this free for the many owners without routines, sparing a walk through three
    // queues.
    if (!owner || owner->routineCount_ == 0) return;
    std::vector<std::shared_ptr<Coroutine>> gone;  // dropped once the lists are consistent
    auto stopIn = [&](RoutineQueue& queue) {
        for (Coroutine* co : queue.waiting)
            if (co->ownerRaw_ == owner) StopCoroutine(owner, co);
        // Tests only the stopped mark, so routines stopped earlier but still listed are cleared
        // out too, whoever owns them.
        std::erase_if(queue.waiting, [&](Coroutine* co) {
            if (!co->stopped_) return false;  // (a listed routine is not running)
            gone.push_back(std::move(co->self_));
            return true;
        });
        // A pass in progress skips what is stopped; taken entries are null.
        for (Coroutine* co : queue.batch)
            if (co && co->ownerRaw_ == owner) StopCoroutine(owner, co);
    };
    stopIn(frameRoutines_);
    stopIn(endOfFrameRoutines_);
    stopIn(fixedRoutines_);
    // A routine running right now (the caller's own) ends when it next yields.
    for (Coroutine* co = runningTop_; co; co = co->runningBelow_)
        if (co->ownerRaw_ == owner) StopCoroutine(owner, co);
}

// ---- scheduled calls ------------------------------------------------------------

void Runtime::AddInvoke(Behaviour* owner, std::string method, float time, float repeatRate) {
    // A negative time means the next run of RunInvokes. A repeatRate of zero or less makes a
    // single call. Due times are in scaled time.
    invokes_.push_back({Handle<Behaviour>(owner), owner, std::move(method), time_.time + std::max(0.0f, time),
                        repeatRate, false});
    ++owner->invokeCount_;
}

// An empty method name cancels the owner's calls of every name. Entries are only marked, since
// this may be called from a method that RunInvokes is calling while it walks the list by index.
void Runtime::CancelInvokes(Behaviour* owner, std::string_view method) {
    if (!owner || owner->invokeCount_ == 0) return;
    for (auto& e : invokes_) {
        if (e.cancelled || e.ownerRaw != owner || (!method.empty() && e.method != method)) continue;
        e.cancelled = true;
        --owner->invokeCount_;
    }
}

bool Runtime::IsInvoking(const Behaviour* owner, std::string_view method) const {
    if (!owner || owner->invokeCount_ == 0) return false;
    for (const auto& e : invokes_)
        if (!e.cancelled && e.ownerRaw == owner && (method.empty() || e.method == method)) return true;
    return false;
}

void Runtime::RunInvokes() {
    if (invokes_.empty()) return;
    // Calls scheduled by the methods below lie beyond n and wait for the next frame. Entries are
    // indexed afresh each time because such an addition may move the vector's storage.
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled) continue;
        Behaviour* b = invokes_[i].owner.get();
        if (!b) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (time_.time < invokes_[i].due) continue;
        // Copied for the same reason: a reference into the entry could dangle during the call.
        std::string method = invokes_[i].method;
        if (invokes_[i].repeatRate > 0) {
            // Counts on from the due time, not from now, so late frames cause no drift. Due at 1.0
            // with a rate of 0.1, a frame at 1.35 calls once and sets 1.1; the following frames
            // catch up with one call each.
            invokes_[i].due += invokes_[i].repeatRate;
        } else {
            // Retired before the call, so the method sees itself as no longer scheduled and may
            // schedule itself again.
            invokes_[i].cancelled = true;
            --b->invokeCount_;
        }
        // Scheduled calls reach inactive objects too, unlike messages.
        if (!b->ReceiveMessage(method, {}))
            Debug::LogError("Trying to Invoke method: " + std::string(b->type().shortName) + "." + method +
                                " couldn't be called.",
                            b);
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

}  // namespace engine
