// Scripts see each enumeration with exactly the names documents accept.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Application.h"
#include "engine/assets/AnimationCurve.h"
#include "engine/image/TextureFormat.h"
#include "engine/core/EnumNames.h"
#include "engine/lua/LuaState.h"
#include "engine/promise/PromiseState.h"
#include "engine/render/Camera.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/render/particles/ParticleSystemRenderer.h"
#include "engine/render/text/TextMesh.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

class EnumBindingTest : public RuntimeTest, public LuaScripts {
protected:
    // Turns the C++ name list of E into a Lua script and runs it, so the script's table is
    // compared with the list itself and not with names repeated by hand. A new name in an
    // enumeration is thus covered without a change here.
    template <NamedEnum E>
    void ExpectTableOf() {
        const EnumNames names = EnumNamesOf<E>();
        // Spliced into the script as source text as well as into messages, so it must be an
        // expression that reaches the table from the globals.
        const std::string table(names.typeName);
        std::string code = "local t = " + table + "\nassert(type(t) == 'table', 'no table " + table + "')\n";
        for (const EnumName& e : names.values)
            code += "assert(t." + std::string(e.name) + " == " + std::to_string(e.value) + ", '" + table + "." +
                    std::string(e.name) + "')\n";
        // The asserts above would miss a name the table has beyond the list, so the number of keys
        // must match too. Two names of one value are two keys and count twice.
        code += "local n = 0\nfor _ in pairs(t) do n = n + 1 end\nassert(n == " + std::to_string(names.values.size()) +
                ", '" + table + " has ' .. n .. ' names')\n";
        Script(code);
    }
};

TEST_F(EnumBindingTest, LuaTablesHoldTheDeclaredNames) {
    ExpectTableOf<FilterMode>();
    ExpectTableOf<TextureWrapMode>();
    ExpectTableOf<CameraClearFlags>();  // two names of one value
    ExpectTableOf<DepthTextureMode>();  // bits
    ExpectTableOf<SystemLanguage>();
    ExpectTableOf<PromiseState::Status>();
    ExpectTableOf<LogType>();
    ExpectTableOf<TextAlignment>();
    ExpectTableOf<ParticleSystemShapeType>();
    ExpectTableOf<ParticleSystemStopBehavior>();
    ExpectTableOf<ParticleSystemRenderMode>();
}

TEST(EnumNamesTest, LookUpNamesValuesAndBits) {
    // The constexpr lists let most checks run as static_assert: a wrong entry stops the build
    // before any test starts.
    constexpr EnumNames clear = EnumNamesOf<CameraClearFlags>();
    static_assert(clear.Find("SolidColor") == 2 && !clear.Find("solidcolor"));
    static_assert(clear.NameOf(2) == "Color", "the first name of a shared value");
    // Here a value has to be declared as such: 5 is refused although it shares a bit with 4.
    static_assert(clear.Contains(4) && !clear.Contains(0) && !clear.Contains(5));
    constexpr EnumNames depth = EnumNamesOf<DepthTextureMode>();
    // With flags set, combinations count as well: 0 is the empty set and 7 is 1 + 2 + 4, while 8
    // is a bit outside the declared ones.
    static_assert(depth.flags && depth.Contains(0) && depth.Contains(7) && !depth.Contains(8));
    static_assert(!NamedEnum<MonoOrStereoscopicEye>, "an enumeration without declared names");
    EXPECT_EQ(EnumNamesOf<WrapMode>().Find("ClampForever"), 8);
}

}  // namespace
}  // namespace engine
