#include "engine/math/RectOffset.h"
#include "engine/math/wrap_Math.h"

VELOR_LUA_BINDINGS(RectOffset) {
    using namespace engine::lua;
    using R = engine::RectOffset;
    Class<R>("RectOffset")
        .ValueType()
        .Constructor<>()
        .Constructor<int, int, int, int>()
        .Property("left", &R::left)
        .Property("right", &R::right)
        .Property("top", &R::top)
        .Property("bottom", &R::bottom)
        .Property("horizontal", &R::horizontal)
        .Property("vertical", &R::vertical)
        .Method("Add", &R::Add)
        .Method("Remove", &R::Remove)
        .Method("ToString", &R::ToString);
}
