/*
 * Keeps one application root alive across scenes and passes engine and native messages on. Awake
 * leads to SuperOnAwake, which registers the first root and destroys a later one, and Start leads
 * through SuperOnStart to the OnApplicationStart hook for subclasses. Native callbacks and the
 * late-frame step go straight to KQUtils, while the background, foreground and more-games messages
 * become events.
 */
#include "app/KQApplication.h"

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/log/Debug.h"
#include "native/KQSound2D.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(KQApplication)

namespace {

engine::Handle<KQApplication> s_instance;

const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { s_instance = nullptr; }), true);

}  // namespace

KQApplication* KQApplication::AppInstance() { return s_instance.get(); }

void KQApplication::DeclareMessages(engine::MessageTable& t) {
    // Messages are looked up by these strings, so they must match the names the sender uses.
    t.Add("Native_Callback", &KQApplication::Native_Callback);
    t.Add("ApplicationDidEnterBackground", &KQApplication::ApplicationDidEnterBackground);
    t.Add("ApplicationWillEnterForeground", &KQApplication::ApplicationWillEnterForeground);
}

void KQApplication::Awake() {
    // Renamed even when refused, so the native layer's address never names
    // anything else.
    gameObject()->set_name(kObjectName);
    SuperOnAwake();
}

void KQApplication::SuperOnAwake() {
    // A refused root returns before the setup below, so it gets no sound component and is not made
    // persistent.
    if (s_instance.get() && s_instance.get() != this) {
        engine::Debug::LogError(
            "VKLibrary: There can be only one instance for KQApplication. This gameObject would be destroyed");
        engine::Object::Destroy(gameObject());
        return;
    }
    engine::Application::set_targetFrameRate(60);
    s_instance = this;
    gameObject()->AddComponent<KQSound2D>();
    engine::Object::DontDestroyOnLoad(gameObject());
}

void KQApplication::Start() { SuperOnStart(); }

void KQApplication::SuperOnStart() { OnApplicationStart(); }

void KQApplication::LateUpdate() { KQUtils::LateUpdate(); }

void KQApplication::Native_Callback(const std::string& param) { KQUtils::Native_Callback(param); }

void KQApplication::ApplicationDidEnterBackground() {
    // An event without handlers is skipped.
    if (onApplicationDidEnterBackground) onApplicationDidEnterBackground.Invoke();
}

void KQApplication::ApplicationWillEnterForeground() {
    if (onApplicationWillEnterForeground) onApplicationWillEnterForeground.Invoke();
}

void KQApplication::OnMoreGameEvent(MoreGameEvent e) {
    if (onMoreGameEventCallback) onMoreGameEventCallback.Invoke(e);
}
