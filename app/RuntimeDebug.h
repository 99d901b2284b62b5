#pragma once
// Hidden developer switches: tap sequences over the screen's corners and
// edge midpoints.
#include "engine/core/EnumNames.h"

class RuntimeDebug {
public:
    // Where a tap of a hidden switch's sequence lands: a disc around a
    // corner or an edge midpoint, clockwise from the top left.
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
};
VELOR_ENUM_NAMES(RuntimeDebug::CommandPosEnum, "RuntimeDebug.CommandPosEnum",
                 {"LeftTop", RuntimeDebug::CommandPosEnum::LeftTop}, {"Top", RuntimeDebug::CommandPosEnum::Top},
                 {"RightTop", RuntimeDebug::CommandPosEnum::RightTop}, {"Right", RuntimeDebug::CommandPosEnum::Right},
                 {"RightBottom", RuntimeDebug::CommandPosEnum::RightBottom},
                 {"Bottom", RuntimeDebug::CommandPosEnum::Bottom},
                 {"LeftBottom", RuntimeDebug::CommandPosEnum::LeftBottom}, {"Left", RuntimeDebug::CommandPosEnum::Left})
