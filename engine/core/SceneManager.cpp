/*
 * Keeps the runtime's scenes and carries out their loads and unloads. Requests are checked at once
 * but only recorded as a PendingOp; Process later runs them in request order, clearing old scenes
 * through Unload, making the new record with Create and filling it through the builder. A Scene is
 * just an integer handle that is looked up again whenever its data is needed, so it can outlive
 * the SceneData it names. The state sits in Runtime::Scenes and goes with that runtime. A bad
 * request is logged and answered with null, false or an invalid Scene.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/Scenes.h"

namespace engine {

namespace {
Runtime::Scenes& S() { return Runtime::Get().scenes(); }

// Takes the part after the last slash, up to the last dot in that part: "Scenes/Menu.json" gives
// "Menu". The folder is cut off first, so the dot in "v1.2/Menu" does not shorten the name.
std::string NameOfPath(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.find_last_of('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}
}  // namespace

// ---- Scene ------------------------------------------------------------------

SceneData* Scene::data() const {
    // Null without a runtime, for handle 0 or once the scene is gone; the accessors below turn
    // that into empty values. The pointer is good only until the scene is unloaded, so keep the
    // Scene instead.
    Runtime* rt = Runtime::Current();
    return rt && handle_ ? rt->scenes().Find(handle_) : nullptr;
}
Scene Scene::Of(const SceneData* data) { return Scene(data ? data->handle : 0); }
bool Scene::IsValid() const { return data() != nullptr; }
std::string Scene::name() const { return data() ? data()->name : std::string{}; }
std::string Scene::path() const { return data() ? data()->path : std::string{}; }
// -1 does not prove the scene invalid: scenes made in code or found by a scene source carry it
// too.
int Scene::buildIndex() const { return data() ? data()->buildIndex : -1; }
bool Scene::isLoaded() const { return data() && data()->isLoaded; }
int Scene::rootCount() const { return data() ? static_cast<int>(data()->roots.size()) : 0; }
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    // The list is a copy, so the caller may destroy or move the objects while walking it.
    std::vector<GameObject*> out;
    if (SceneData* d = data())
        for (Transform* t : d->roots) out.push_back(t->gameObject());
    return out;
}

// ---- state ------------------------------------------------------------------

SceneData* Runtime::Scenes::Find(int handle) const {
    // Handle 0 means "no scene". The hidden scene is not searched, so a Scene that names it reads
    // as invalid.
    if (handle == 0) return nullptr;
    for (auto& s : loaded)
        if (s->handle == handle) return s.get();
    if (persistent && persistent->handle == handle) return persistent.get();
    return nullptr;
}

// Does not return null: it falls back to the oldest loaded scene, then to a new "Untitled" one,
// and records the choice as active. activeSceneChanged is not raised for this.
SceneData* Runtime::Scenes::ActiveOrDefault() {
    if (SceneData* a = Active()) return a;
    if (!loaded.empty()) {
        activeHandle = loaded.front()->handle;
        return loaded.front().get();
    }
    SceneData* s = Create("Untitled", "", -1);
    activeHandle = s->handle;
    return s;
}

// Made on first use and kept outside `loaded`, so a single load does not unload it and sceneCount
// does not count it.
SceneData* Runtime::Scenes::Persistent() {
    if (!persistent) {
        persistent = std::make_unique<SceneData>();
        persistent->handle = ++nextHandle;
        persistent->name = "DontDestroyOnLoad";
        persistent->isLoaded = true;
        persistent->persistent = true;
    }
    return persistent.get();
}

SceneData* Runtime::Scenes::Hidden() {
    if (!hidden) {
        hidden = std::make_unique<SceneData>();
        hidden->handle = ++nextHandle;
        hidden->name = "HideAndDontSave";
        hidden->isLoaded = true;
    }
    return hidden.get();
}

// The scene counts as loaded at once, while still empty, and activeHandle is left to the caller.
// The returned pointer stays good when `loaded` grows, as the vector moves the owning pointers and
// not the records.
SceneData* Runtime::Scenes::Create(std::string name, std::string path, int buildIndex) {
    auto s = std::make_unique<SceneData>();
    s->handle = ++nextHandle;
    s->name = std::move(name);
    s->path = std::move(path);
    s->buildIndex = buildIndex;
    s->isLoaded = true;
    loaded.push_back(std::move(s));
    return loaded.back().get();
}

namespace {
// Destroys every root of a scene, last to first. Objects that OnDestroy
// handlers create meanwhile land in the scene too and go in a later pass.
void DestroyRoots(SceneData& scene) {
    for (int pass = 0; !scene.roots.empty(); ++pass) {
        // Passes 0 to 15 do the work; if roots are still left after those 16, the rest is given up
        // here and Unload moves them to the persistent scene.
        if (pass == 16) {
            Debug::LogError("scene '" + scene.name + "': objects keep being created while it is unloaded");
            break;
        }
        // Destroying changes scene.roots, so the pass walks a copy. It holds handles because one
        // object's OnDestroy may destroy another that is still in the list.
        std::vector<Handle<GameObject>> roots;
        for (auto it = scene.roots.rbegin(); it != scene.roots.rend(); ++it) roots.emplace_back((*it)->gameObject());
        for (auto& h : roots)
            if (GameObject* go = h.get()) Object::DestroyImmediate(go);
    }
}
}  // namespace

void Runtime::Scenes::Unload(SceneData* scene) {
    if (!scene) return;
    DestroyRoots(*scene);
    // What could not be destroyed must not point at a scene that is gone.
    while (!scene->roots.empty()) SceneManager::MoveGameObjectToScene(scene->roots.back()->gameObject(), Scene::Of(Persistent()));
    // sceneUnloaded listeners can still read the name and path, since the record is erased only
    // after the event, but they see isLoaded as false.
    scene->isLoaded = false;
    Scene gone = Scene::Of(scene);
    // Noted now because `scene` dangles after the erase below.
    const bool wasActive = scene->handle == activeHandle;
    std::string name = scene->name;
    sceneUnloaded.Invoke(gone);
    std::erase_if(loaded, [&](const std::unique_ptr<SceneData>& s) { return s.get() == scene; });
    if (wasActive) {
        // The oldest remaining scene takes over, or 0 when none is left. No activeSceneChanged is
        // raised here.
        activeHandle = loaded.empty() ? 0 : loaded.front()->handle;
    }
}

// The loaded scenes go first because Unload may push stubborn objects into the persistent scene,
// which must therefore be cleared after them.
void Runtime::Scenes::DestroyAll() {
    while (!loaded.empty()) Unload(loaded.back().get());
    for (auto* special : {&persistent, &hidden}) {
        if (!*special) continue;
        DestroyRoots(**special);
        special->reset();
    }
}

void Runtime::Scenes::Process(int frame) {
    // Operations run in request order; a load asked for by a loaded scene's
    // objects waits for the next frame's end.
    auto ops = std::move(pending);
    // A moved-from vector has no promised content. It must be empty here, since handlers run below
    // push their new requests into it.
    pending.clear();
    std::vector<PendingOp> later;
    for (auto& op : ops) {
        if (op.kind == PendingOp::Kind::Unload) {
            // An earlier operation in this batch may have unloaded the scene already. The
            // operation completes all the same, so that whoever waits on it goes on.
            if (SceneData* target = Find(op.sceneHandle)) Unload(target);
            if (op.op) op.op->Complete();
            continue;
        }
        // Only asynchronous loads wait. One requested in frame 10 is put back at the end of frame
        // 10; at the end of frame 11 it reaches 0.9 and, if activation is allowed, is built and
        // completed in that same call.
        if (op.op) {
            // An asynchronous load is read in the frame after the request and
            // then waits for permission to activate.
            if (op.requestedFrame == frame) {
                later.push_back(std::move(op));
                continue;
            }
            op.op->SetProgress(0.9f);
            if (!op.op->allowSceneActivation()) {
                // A load that is held back does not block the operations behind it.
                later.push_back(std::move(op));
                continue;
            }
        }
        // Kept as a handle because a single load unloads that scene next. Listeners of
        // activeSceneChanged can then compare it but no longer read its name.
        Scene previous = Scene::Of(Active());
        if (op.mode == LoadSceneMode::Single) {
            while (!loaded.empty()) Unload(loaded.back().get());
        }
        SceneData* scene = Create(op.name, op.path, op.buildIndex);
        // Objects the builder creates land in the new scene.
        activeHandle = scene->handle;
        // An exception in the builder is logged, and the load goes on: the scene stays with what
        // was built so far, and the events and the completion still follow.
        if (op.builder) Runtime::Guard(nullptr, [&] { op.builder(Scene::Of(scene)); });
        if (op.mode == LoadSceneMode::Single) {
            // Set before the events, so that their listeners read the new load time.
            if (Runtime* rt = Runtime::Current()) rt->time().levelLoadTime = rt->time().time;
            activeSceneChanged.Invoke(previous, Scene::Of(scene));
        }
        else if (previous.IsValid()) activeHandle = previous.handle();
        sceneLoaded.Invoke(Scene::Of(scene), op.mode);
        // Comes last, so whoever waits on the operation finds the scene built and the active scene
        // settled.
        if (op.op) op.op->Complete();
    }
    // These go behind the requests that handlers made during this call.
    for (auto& op : later) pending.push_back(std::move(op));
}

// ---- SceneManager -----------------------------------------------------------

int SceneManager::sceneCount() { return static_cast<int>(S().loaded.size()); }
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(S().build.size()); }
// Not a pure read: with no active scene, ActiveOrDefault picks or creates one.
Scene SceneManager::GetActiveScene() { return Scene::Of(S().ActiveOrDefault()); }

bool SceneManager::SetActiveScene(Scene scene) {
    SceneData* d = scene.data();
    // The persistent scene has a valid handle but may not become active, so it is refused as well.
    if (!d || !d->isLoaded || d->persistent) {
        Debug::LogError("SetActiveScene: the scene is not loaded");
        return false;
    }
    auto& s = S();
    // Choosing the active scene again succeeds without raising the event.
    if (s.activeHandle == d->handle) return true;
    Scene previous = Scene::Of(s.Active());
    s.activeHandle = d->handle;
    s.activeSceneChanged.Invoke(previous, scene);
    return true;
}

// Indices follow load order and close up on an unload: with A, B, C loaded, C moves from 2 to 1
// once A is gone.
Scene SceneManager::GetSceneAt(int index) {
    auto& s = S();
    if (index < 0 || index >= static_cast<int>(s.loaded.size())) {
        Debug::LogError("GetSceneAt: index out of range");
        return {};
    }
    return Scene::Of(s.loaded[index].get());
}

// Returns the oldest match. Names can repeat, because loading a scene additively twice makes two
// records with the same name.
Scene SceneManager::GetSceneByName(std::string_view name) {
    for (auto& d : S().loaded)
        if (d->name == name) return Scene::Of(d.get());
    return {};
}
Scene SceneManager::GetSceneByPath(std::string_view path) {
    for (auto& d : S().loaded)
        if (d->path == path) return Scene::Of(d.get());
    return {};
}
Scene SceneManager::GetSceneByBuildIndex(int buildIndex) {
    for (auto& d : S().loaded)
        if (d->buildIndex == buildIndex) return Scene::Of(d.get());
    return {};
}

Scene SceneManager::CreateScene(std::string name) {
    if (GetSceneByName(name).IsValid()) {
        Debug::LogError("CreateScene: a scene named '" + name + "' is already loaded");
        return {};
    }
    auto& s = S();
    SceneData* d = s.Create(std::move(name), "", -1);
    // The new scene becomes active only when nothing else is; otherwise the caller has to use
    // SetActiveScene.
    if (!s.Active()) s.activeHandle = d->handle;
    return Scene::Of(d);
}

namespace {
// Finds a scene by build index, name or path in the build list and the
// registered sources.
bool Resolve(std::string_view nameOrPath, int buildIndex, Runtime::Scenes::PendingOp& op) {
    auto& s = S();
    // An index of 0 or more decides alone and the name is ignored; -1 asks for the search by name
    // or path.
    if (buildIndex >= 0) {
        if (buildIndex >= static_cast<int>(s.build.size())) return false;
        auto& b = s.build[buildIndex];
        op.path = b.path;
        op.name = b.name;
        op.buildIndex = buildIndex;
        op.builder = b.builder;
        return true;
    }
    for (std::size_t i = 0; i < s.build.size(); ++i) {
        auto& b = s.build[i];
        // The build list comes before the sources, so a built-in scene hides a source's scene of
        // the same name.
        if (b.name == nameOrPath || b.path == nameOrPath) {
            op.path = b.path;
            op.name = b.name;
            op.buildIndex = static_cast<int>(i);
            op.builder = b.builder;
            return true;
        }
    }
    for (auto& [id, source] : s.sources) {
        // Fresh for each source, so that text written by one that found nothing does not reach the
        // next. Sources are asked in the order they were added, and the first builder wins.
        std::string resolved;
        if (SceneBuilder builder = source.find ? source.find(nameOrPath, resolved) : nullptr) {
            op.path = resolved;
            // A source may leave the path empty; the name then comes from the request itself.
            op.name = NameOfPath(resolved.empty() ? nameOrPath : resolved);
            op.buildIndex = -1;
            op.builder = std::move(builder);
            return true;
        }
    }
    return false;
}

// The scene is resolved now and not when the load runs, so an unknown one is reported at once, and
// removing its source later does not cancel a queued load. Null is also the normal result when
// `async` is false.
std::shared_ptr<AsyncOperation> Queue(std::string_view nameOrPath, int buildIndex, LoadSceneMode mode, bool async) {
    Runtime::Scenes::PendingOp op{.kind = Runtime::Scenes::PendingOp::Kind::Load,
                                  .path = {},
                                  .name = {},
                                  .buildIndex = -1,
                                  .builder = {},
                                  .mode = mode,
                                  .sceneHandle = 0,
                                  .op = nullptr,
                                  .requestedFrame = Runtime::Get().time().frameCount};
    if (!Resolve(nameOrPath, buildIndex, op)) {
        std::string what = buildIndex >= 0 ? "build index " + std::to_string(buildIndex) : "'" + std::string(nameOrPath) + "'";
        Debug::LogError("Scene " + what +
                        " couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.");
        return nullptr;
    }
    if (async) op.op = std::make_shared<AsyncOperation>();
    // Taken before `op` is moved into the queue.
    auto result = op.op;
    S().pending.push_back(std::move(op));
    return result;
}
}  // namespace

void SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) { Queue(nameOrPath, -1, mode, false); }
void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) { Queue({}, buildIndex, mode, false); }
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode) {
    return Queue(nameOrPath, -1, mode, true);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    return Queue({}, buildIndex, mode, true);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    SceneData* d = scene.data();
    if (!d || d->persistent || !d->isLoaded) {
        Debug::LogError("UnloadSceneAsync: the scene is not valid or not loaded");
        return nullptr;
    }
    auto& s = S();
    if (s.loaded.size() == 1) {
        Debug::LogError("Unloading the last loaded scene " + d->name + " is not supported");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    // Process finds the scene by its handle and does not read the path, name, mode or frame of an
    // unload.
    s.pending.push_back({.kind = Runtime::Scenes::PendingOp::Kind::Unload,
                         .path = d->path,
                         .name = d->name,
                         .buildIndex = d->buildIndex,
                         .builder = {},
                         .mode = LoadSceneMode::Additive,
                         .sceneHandle = d->handle,
                         .op = op,
                         .requestedFrame = Runtime::Get().time().frameCount});
    return op;
}

// An unknown name gives an invalid Scene, which the other overload logs and answers with null.
std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    return UnloadSceneAsync(GetSceneByName(name));
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene scene) {
    SceneData* d = scene.data();
    if (!go || !d) return;
    Transform* t = go->transform();
    // A child belongs to its parent's scene, so only a root can change scenes by itself.
    if (t->parent()) {
        Debug::LogError("MoveGameObjectToScene: only root objects can be moved", go);
        return;
    }
    if (go->scene_ == d) return;
    // The order matters: Detach uses the object's old scene to find the root list to leave, and
    // AttachTo uses the new one to find the list to join. Setting the scene first would leave a
    // stale entry in the old list.
    t->Detach();
    Transform::SetSceneOfTree(t, d);
    t->AttachTo(nullptr, -1);
}

void SceneManager::AddBuildScene(std::string path, SceneBuilder builder) {
    // Derived before `path` is moved from. A scene's build index is its place in the order of
    // these calls.
    std::string name = NameOfPath(path);
    S().build.push_back({std::move(path), std::move(name), std::move(builder)});
}

void SceneManager::AddSceneSource(std::string id, SceneSource source) {
    // An id is held once. Adding it again replaces the source and puts it last in the search
    // order.
    RemoveSceneSource(id);
    S().sources.emplace_back(std::move(id), std::move(source));
}

void SceneManager::RemoveSceneSource(std::string_view id) {
    std::erase_if(S().sources, [&](auto& s) { return s.first == id; });
}

Event<Scene, LoadSceneMode>& SceneManager::sceneLoaded() { return S().sceneLoaded; }
Event<Scene>& SceneManager::sceneUnloaded() { return S().sceneUnloaded; }
Event<Scene, Scene>& SceneManager::activeSceneChanged() { return S().activeSceneChanged; }

}  // namespace engine
