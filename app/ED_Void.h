#pragma once
// The program's shared callback types. Each is multicast: a handler that is
// not set is skipped by every caller. The result type of the _Return types
// stands first.
#include <string>

#include "engine/core/Delegate.h"

namespace engine {
class GameObject;
}

using ED_Void = engine::Delegate<void()>;
using ED_Void_I = engine::Delegate<void(int)>;
using ED_Void_B = engine::Delegate<void(bool)>;
using ED_Void_F = engine::Delegate<void(float)>;
using ED_Void_S = engine::Delegate<void(std::string)>;
using ED_Bool_I = engine::Delegate<bool(int)>;
using ED_Void_Go = engine::Delegate<void(engine::GameObject*)>;
using ED_Void_Go_I = engine::Delegate<void(engine::GameObject*, int)>;

template <typename P1>
using ED_1Param = engine::Delegate<void(P1)>;
template <typename P1, typename P2>
using ED_2Param = engine::Delegate<void(P1, P2)>;
template <typename P1, typename P2, typename P3>
using ED_3Param = engine::Delegate<void(P1, P2, P3)>;
template <typename P1, typename P2, typename P3, typename P4>
using ED_4Param = engine::Delegate<void(P1, P2, P3, P4)>;

template <typename T>
using ED_0Param_Return = engine::Delegate<T()>;
template <typename T, typename P1>
using ED_1Param_Return = engine::Delegate<T(P1)>;
template <typename T, typename P1, typename P2>
using ED_2Param_Return = engine::Delegate<T(P1, P2)>;
template <typename T, typename P1, typename P2, typename P3>
using ED_3Param_Return = engine::Delegate<T(P1, P2, P3)>;
template <typename T, typename P1, typename P2, typename P3, typename P4>
using ED_4Param_Return = engine::Delegate<T(P1, P2, P3, P4)>;
