#pragma once
// The application root: one component on the persistent object
// "_VKLibraryVelor_", to which the native layer addresses its callback
// message. It holds the sound manager, hands native callbacks to the
// bridge, raises the background, foreground and more-games events, and runs
// the bridge's late-frame step. A second root is refused and destroyed.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"

class KQApplication : public engine::Behaviour {
public:
    static constexpr const char* kObjectName = "_VKLibraryVelor_";

    enum class MoreGameEvent { Show = 0, Close = 1, Selected = 2 };

    // Handler types of the three events.
    using OnApplicationDidEnterBackground = engine::Event<>;
    using OnApplicationWillEnterForeground = engine::Event<>;
    using OnMoreGameEventCallback = engine::Event<MoreGameEvent>;

    // The registered root (the first one made in this run), or null.
    static KQApplication* AppInstance();

    // Message receivers.
    void Native_Callback(const std::string& param);
    virtual void ApplicationDidEnterBackground();
    virtual void ApplicationWillEnterForeground();
    // Raised by the native callback dispatcher.
    virtual void OnMoreGameEvent(MoreGameEvent e);

    OnApplicationDidEnterBackground onApplicationDidEnterBackground;
    OnApplicationWillEnterForeground onApplicationWillEnterForeground;
    OnMoreGameEventCallback onMoreGameEventCallback;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    static void DeclareMessages(engine::MessageTable& t);

protected:
    // Registers the root, or refuses a second one.
    virtual void SuperOnAwake();
    virtual void SuperOnStart();
    virtual void OnApplicationStart() {}
};

VELOR_ENUM_NAMES(KQApplication::MoreGameEvent, "KQApplication.MoreGameEvent",
                 {"Show", KQApplication::MoreGameEvent::Show}, {"Close", KQApplication::MoreGameEvent::Close},
                 {"Selected", KQApplication::MoreGameEvent::Selected})
