#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/ui/GridLayoutGroup.h"

VELOR_LUA_BINDINGS(GridLayoutGroup) {
    using namespace engine::lua;
    using G = engine::GridLayoutGroup;
    // The class first: the enumerations are tables inside its table.
    Class<G>("GridLayoutGroup").Base<engine::LayoutGroup>().Fields();
    Enum<G::Corner>();
    Enum<G::Axis>();
    Enum<G::Constraint>();
}
