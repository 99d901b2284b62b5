#pragma once
// A hidden switch: a component on its own persistent object that watches
// every press of the primary pointer and, when the presses hit a sequence
// of screen corners and edge midpoints in order, flips an on/off state and
// calls back with the new state.
//
// Each tap area is a disc of radius areaInPixel (areaRatio x screen width)
// around its point (screen pixels, origin bottom-left). Any press outside
// the expected area restarts the sequence; there is no time limit. The
// completion is acted on in the frame after the last matching press. The
// state starts off, so the first completion always reports on.
//
//   RuntimeDebug::CreateRuntimeCommand("LogSwitcher", cmds,
//       [](bool on) { engine::Debug::set_logEnabled(on); });
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "engine/math/Vector2.h"

class RuntimeDebug : public engine::Behaviour {
public:
    enum class CommandPosEnum {
        LeftTop = 0,
        Top = 1,
        RightTop = 2,
        Right = 3,
        RightBottom = 4,
        Bottom = 5,
        LeftBottom = 6,
        Left = 7,
    };
    using Handler = std::function<void(bool)>;

    // A new object named cmdName with a switch for the sequence. Each call
    // makes one more independent switch.
    static RuntimeDebug* CreateRuntimeCommand(const std::string& cmdName, std::vector<CommandPosEnum> cmds,
                                              Handler onEnableStateChanged);

    // Adds a handler (earlier ones stay).
    void SetOnEnableStateChangedCallback(Handler callback) { OnEnableStateChanged.Add(std::move(callback)); }

    // The centre of an area on a screen of that size; false for a value
    // outside the enumeration.
    static bool AreaCentre(CommandPosEnum pos, float width, float height, engine::Vector2& centre);

    void Start() override;
    void Update() override;

    float areaRatio = 0.1f;
    std::vector<CommandPosEnum> CommandPositions;
    engine::Event<bool> OnEnableStateChanged;
    int areaInPixel = 0;
    int currentInx = 0;
    bool IsSomethingEnabled = false;
};

VELOR_ENUM_NAMES(RuntimeDebug::CommandPosEnum, "RuntimeDebug.CommandPosEnum",
                 {"LeftTop", RuntimeDebug::CommandPosEnum::LeftTop}, {"Top", RuntimeDebug::CommandPosEnum::Top},
                 {"RightTop", RuntimeDebug::CommandPosEnum::RightTop},
                 {"Right", RuntimeDebug::CommandPosEnum::Right},
                 {"RightBottom", RuntimeDebug::CommandPosEnum::RightBottom},
                 {"Bottom", RuntimeDebug::CommandPosEnum::Bottom},
                 {"LeftBottom", RuntimeDebug::CommandPosEnum::LeftBottom},
                 {"Left", RuntimeDebug::CommandPosEnum::Left})
