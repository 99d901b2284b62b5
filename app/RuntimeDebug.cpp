/*
 * Watches for presses that follow a list of screen positions and toggles a state when the list is
 * completed. currentInx is both the number of presses matched so far and the index of the next
 * expected position. Update first acts on a finished sequence, then looks for a new press and
 * compares it with the expected centre: a hit advances the index, a miss sets it back to 0.
 */
#include "app/RuntimeDebug.h"

#include <cmath>

#include "engine/app/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/log/Debug.h"

VELOR_COMPONENT(RuntimeDebug)

RuntimeDebug* RuntimeDebug::CreateRuntimeCommand(const std::string& cmdName, std::vector<CommandPosEnum> cmds,
                                                 Handler onEnableStateChanged) {
    auto* go = engine::GameObject::Create(cmdName);
    auto* debug = go->AddComponent<RuntimeDebug>();
    debug->CommandPositions = std::move(cmds);
    // An empty handler is not added, since invoking an empty std::function would throw.
    if (onEnableStateChanged) debug->OnEnableStateChanged.Add(std::move(onEnableStateChanged));
    return debug;
}

// On a 1920 x 1080 screen Top gives (960, 1080) and Right gives (1920, 540). The centre is left
// untouched when the result is false.
bool RuntimeDebug::AreaCentre(CommandPosEnum pos, float w, float h, engine::Vector2& centre) {
    switch (pos) {
        case CommandPosEnum::LeftTop: centre = {0, h}; return true;
        case CommandPosEnum::Top: centre = {w / 2, h}; return true;
        case CommandPosEnum::RightTop: centre = {w, h}; return true;
        case CommandPosEnum::Right: centre = {w, h / 2}; return true;
        case CommandPosEnum::RightBottom: centre = {w, 0}; return true;
        case CommandPosEnum::Bottom: centre = {w / 2, 0}; return true;
        case CommandPosEnum::LeftBottom: centre = {0, 0}; return true;
        case CommandPosEnum::Left: centre = {0, h / 2}; return true;
    }
    return false;
}

void RuntimeDebug::Start() {
    engine::Object::DontDestroyOnLoad(gameObject());
    // Worked out once and truncated to whole pixels: 0.1 of a 1920 pixel width gives 192. Changing
    // areaRatio afterwards has no effect.
    areaInPixel = static_cast<int>(areaRatio * static_cast<float>(engine::Screen::width()));
}

void RuntimeDebug::Update() {
    // With no positions, 0 >= 0 would count as completed and flip the state every frame.
    if (CommandPositions.empty()) return;
    // Must come before the press is handled: it brings the index back into range for the lookup
    // below. A press in this same frame already counts towards the next round.
    if (currentInx >= static_cast<int>(CommandPositions.size())) {
        currentInx = 0;
        IsSomethingEnabled = !IsSomethingEnabled;
        OnEnableStateChanged.Invoke(IsSomethingEnabled);
        engine::Debug::LogWarning("Succeed: " + gameObject()->name() + "enabled " +
                                  (IsSomethingEnabled ? "True" : "False"));
    }
    // The primary pointer: the first touch, or the left mouse button (which
    // touches drive too).
    bool pressed = false;
    engine::Vector2 at;
    if (engine::Input::touchCount() > 0) {
        const engine::Touch first = engine::Input::GetTouch(0);
        // Only the frame in which the finger lands counts, so holding or dragging it does not
        // register again.
        if (first.phase == engine::TouchPhase::Began) {
            pressed = true;
            at = first.position;
        }
    } else if (engine::Input::GetMouseButtonDown(0)) {
        pressed = true;
        const engine::Vector3 m = engine::Input::mousePosition();
        at = {m.x, m.y};
    }
    if (!pressed) return;
    const CommandPosEnum expected = CommandPositions[static_cast<std::size_t>(currentInx)];
    engine::Vector2 centre;
    const bool known = AreaCentre(expected, static_cast<float>(engine::Screen::width()),
                                  static_cast<float>(engine::Screen::height()), centre);
    const float dx = at.x - centre.x, dy = at.y - centre.y;
    // With radius 192 and LeftTop at (0, 1080), a press at (100, 1000) is about 128 pixels away
    // and passes. An unknown position never matches.
    if (known && std::sqrt(dx * dx + dy * dy) <= static_cast<float>(areaInPixel)) {
        engine::Debug::Log("Passed: " + gameObject()->name() + "     " +
                           std::string(engine::EnumNamesOf<CommandPosEnum>().NameOf(static_cast<int>(expected))) +
                           "    <----" + std::to_string(currentInx));
        ++currentInx;
    } else {
        // The missed press is not tried as a new first one: for LeftTop, RightTop, the presses
        // LeftTop, LeftTop, RightTop end at 0 without completing.
        currentInx = 0;
    }
}
