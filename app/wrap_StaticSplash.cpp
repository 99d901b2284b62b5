/*
 * Lets Lua show and hide a static splash through class-level calls, and look at the parts of a
 * splash component, such as its quad, picture and material.
 */
#include "app/StaticSplash.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(StaticSplash) {
    using namespace engine::lua;
    using S = VESKO::StaticSplash;
    // The two sLast properties have no setters, so scripts can see the last splash and its path
    // but not replace them.
    Class<S>("VESKO.StaticSplash")
        .Base<engine::Behaviour>()
        .Static("Show", &S::Show)
        .Static("Hide", &S::Hide)
        .StaticProperty("sLastStaticSplash", [] { return S::sLastStaticSplash.get(); })
        .StaticProperty("sLastSplashPath", [] { return S::sLastSplashPath; })
        .Property("mSplashQuad", &S::mSplashQuad)
        .Property("picture", &S::picture)
        .Property("material", &S::material)
        .Property("visibleSize", &S::visibleSize);
}
