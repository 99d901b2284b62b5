// The engine services as scripts see them, against the running test runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/math/Random.h"
#include "engine/core/Runtime.h"
#include "engine/app/Screen.h"
#include "engine/app/SystemInfo.h"
#include "engine/time/Time.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Checks that engine services answer scripts as they answer C++, in both directions: a script sets
// something and C++ reads it, or C++ prepares state and a script reads it. Number and Text
// evaluate one Lua expression and hand its value to the C++ side, which many tests do in a loop
// over a table of expressions and wanted results. Script runs code that must succeed, and Fail
// returns the error text of code that must not. Some tests change state reached through static
// accessors, such as the installed screen and device, and put it back before they end.
class LuaServiceBindings : public RuntimeTest, public LuaScripts {
protected:
    // Stores the value in the global __n and reads it back. A chunk that fails to run is reported
    // here with its Lua message; a value that is not a number comes back as NAN, and the caller's
    // comparison then fails.
    double Number(const std::string& expr) {
        if (!lua.DoString("__n = " + expr, "eval", false)) {
            ADD_FAILURE() << expr << ": " << lua.lastError().message;
            return NAN;
        }
        return lua.GetGlobal("__n").AsNumber().value_or(NAN);
    }
    // Returning an empty string on error cannot hide a failure in a case that wants "", because
    // ADD_FAILURE has already marked the test. The "<not a string>" text makes a result of another
    // type visible in the caller's comparison.
    std::string Text(const std::string& expr) {
        if (!lua.DoString("__s = " + expr, "eval", false)) {
            ADD_FAILURE() << expr << ": " << lua.lastError().message;
            return {};
        }
        return lua.GetGlobal("__s").AsString().value_or("<not a string>");
    }
};

TEST_F(LuaServiceBindings, TimeFollowsTheManualClock) {
    Step(3);
    // The steps that follow are needed for the half time scale to show in deltaTime.
    Script("Time.timeScale = 0.5; Time.fixedDeltaTime = 0.01");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.01f);
    Step(2);

    struct Case {
        const char* expr;
        double want;
    };
    // The wanted values are read from C++ when the table is built and no step runs before the
    // script reads them, so they can be compared almost exactly. This includes
    // realtimeSinceStartup, which must not advance between the two reads.
    for (const Case& k : {
             Case{"Time.frameCount", static_cast<double>(Time::frameCount())},
             Case{"Time.deltaTime", Time::deltaTime()},
             Case{"Time.unscaledDeltaTime", Time::unscaledDeltaTime()},
             Case{"Time.time", Time::time()},
             Case{"Time.timeAsDouble", Time::timeAsDouble()},
             Case{"Time.unscaledTime", Time::unscaledTime()},
             Case{"Time.fixedTime", Time::fixedTime()},
             Case{"Time.realtimeSinceStartup", Time::realtimeSinceStartup()},
             Case{"Time.maximumDeltaTime", Time::maximumDeltaTime()},
             Case{"Time.timeScale", 0.5},
         }) {
        EXPECT_DOUBLE_EQ(Number(k.expr), k.want) << k.expr;
    }
    // Three steps before the script's settings and two after them make 5 frames.
    EXPECT_EQ(Number("Time.frameCount"), 5);
    EXPECT_NEAR(Number("Time.unscaledDeltaTime"), TestRuntime::kFrameDelta, 1e-6);
    EXPECT_NEAR(Number("Time.deltaTime"), TestRuntime::kFrameDelta * 0.5, 1e-6);
    // Comparing with false, rather than using not, also rejects a nil from a missing property.
    Script("assert(math.type(Time.frameCount) == 'integer' and Time.inFixedTimeStep == false)");

    // The C++ setters' clamps apply; read-only values stay read-only.
    Script("Time.timeScale = -3");
    // The setter turns -3 into 0 without raising an error.
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_NE(Fail("Time.frameCount = 1").find("static property 'frameCount' is read-only"), std::string::npos);

    // SmoothDamp without a deltaTime uses this frame's.
    Script("Time.timeScale = 1");
    // The scale was just clamped to 0. Setting it to 1 and stepping gives a full-length frame,
    // whose deltaTime both SmoothDamp calls use.
    Step();
    // C++ updates vel by reference, while Lua passes the start velocity 0 and receives the new one
    // as a second result.
    float vel = 0;
    const float want = Mathf::SmoothDamp(0, 10, vel, 0.3f, Mathf::Infinity, Time::deltaTime());
    Script("v, vel = Mathf.SmoothDamp(0, 10, 0, 0.3)");
    EXPECT_FLOAT_EQ(static_cast<float>(lua.GetGlobal("v").AsNumber().value_or(-1)), want);
    EXPECT_FLOAT_EQ(static_cast<float>(lua.GetGlobal("vel").AsNumber().value_or(-1)), vel);
}

TEST_F(LuaServiceBindings, PlayerPrefsRoundTripThroughTheFile) {
    // The raw string hands \0 to Lua unread, and Lua makes it a zero byte inside a three-byte
    // string. The uid is 2^53 + 1, which a double cannot hold, so a pass through floating point
    // would change its last digit.
    Script(R"lua(
        PlayerPrefs.SetString("name", "玩家一号 ✓")
        PlayerPrefs.SetString("bytes", "a\0b")
        PlayerPrefs.SetInt("max", 2147483647)
        PlayerPrefs.SetInt("min", -2147483648)
        PlayerPrefs.SetFloat("volume", 0.75)
        -- a 64-bit id does not fit the int store; it keeps all its digits as text
        PlayerPrefs.SetString("uid", tostring(9007199254740993))
        assert(PlayerPrefs.Save())
    )lua");
    EXPECT_EQ(PlayerPrefs::GetString("name"), "玩家一号 ✓");
    // The explicit length 3 matters: built from the literal alone, the string would end at the
    // zero byte.
    EXPECT_EQ(PlayerPrefs::GetString("bytes"), std::string("a\0b", 3));
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(PlayerPrefs::GetInt("min"), -2147483647 - 1);

    // One past the largest int must raise an error rather than wrap, and the check after it shows
    // that the refused key was not stored.
    const std::string err = Fail("PlayerPrefs.SetInt('big', 2147483648)");
    EXPECT_NE(err.find("bad argument #2 to 'PlayerPrefs.SetInt' (integer 2147483648 out of range)"), std::string::npos)
        << err;
    Script("assert(not PlayerPrefs.HasKey('big'))");

    Restart();  // a second run reads the saved file
    // A key of another type counts as missing, with no conversion: "max" holds an int, so
    // GetString answers "d", and "name" holds text, so GetFloat answers 1.5. DeleteKey removes one
    // key and leaves "max" for DeleteAll.
    Script(R"lua(
        assert(PlayerPrefs.GetString("name") == "玩家一号 ✓")
        assert(PlayerPrefs.GetString("bytes") == "a\0b")
        assert(PlayerPrefs.GetInt("max") == 2147483647 and PlayerPrefs.GetInt("min") == -2147483648)
        assert(PlayerPrefs.GetFloat("volume") == 0.75)
        assert(math.tointeger(PlayerPrefs.GetString("uid")) == 9007199254740993)
        -- defaults: missing keys and keys of another type
        assert(PlayerPrefs.GetInt("missing") == 0 and PlayerPrefs.GetInt("missing", 7) == 7)
        assert(PlayerPrefs.GetString("missing") == "" and PlayerPrefs.GetString("max", "d") == "d")
        assert(PlayerPrefs.GetFloat("name", 1.5) == 1.5)
        PlayerPrefs.DeleteKey("name")
        assert(not PlayerPrefs.HasKey("name") and PlayerPrefs.HasKey("max"))
        PlayerPrefs.DeleteAll()
        assert(not PlayerPrefs.HasKey("max"))
    )lua");
}

TEST_F(LuaServiceBindings, DebugLogReachesTheLog) {
    // The object is pushed as an Object*, the type Debug.Log accepts as its second argument, and
    // becomes the global the context case uses.
    GameObject* go = GameObject::Create("Speaker");
    lua::Push(lua.raw(), static_cast<Object*>(go));
    lua_setglobal(lua.raw(), "speaker");

    struct Case {
        const char* code;
        LogType type;
        const char* message;
    };
    // Format places count from 0, so '{1}{0}' with 'b', 'a' gives "ab". The pcall case takes the
    // second result, the error value, and it carries no "eval:1:" prefix because error is called
    // straight from pcall, not from a Lua line. A failed Debug.Assert logs and lets the script go
    // on.
    for (const Case& k : {
             Case{"Debug.Log('hello 世界')", LogType::Log, "hello 世界"},
             Case{"Debug.Log(42)", LogType::Log, "42"},
             Case{"Debug.Log(nil)", LogType::Log, "nil"},
             Case{"Debug.Log(Vector3(1, 2, 3))", LogType::Log, "(1.00, 2.00, 3.00)"},
             Case{"Debug.Log(setmetatable({}, {__tostring = function() return 'custom' end}))", LogType::Log, "custom"},
             Case{"Debug.Log('with context', speaker)", LogType::Log, "with context"},
             Case{"Debug.LogWarning('careful')", LogType::Warning, "careful"},
             Case{"Debug.LogError(false)", LogType::Error, "false"},
             Case{"Debug.LogException(select(2, pcall(error, 'boom')))", LogType::Exception, "boom"},
             Case{"Debug.LogFormat('{0} of {1}', 3, Vector2Int(1, 2))", LogType::Log, "3 of (1, 2)"},
             Case{"Debug.LogErrorFormat('{1}{0}', 'b', 'a')", LogType::Error, "ab"},
             Case{"Debug.Assert(1 == 2, 'math broke')", LogType::Assert, "math broke"},
             Case{"Debug.Assert(false)", LogType::Assert, "Assertion failed"},
         }) {
        // Clearing first makes the count of one belong to this case alone.
        log().Clear();
        Script(k.code);
        // ASSERT stops the test here because the next lines index the first entry, which must
        // exist.
        ASSERT_EQ(log().size(), 1u) << k.code << "\n" << log().Dump();
        EXPECT_EQ(log().entries()[0].type, k.type) << k.code;
        EXPECT_EQ(log().entries()[0].message, k.message) << k.code;
    }

    log().Clear();
    Script("Debug.Assert(true, 'fine'); Debug.Assert(0)");  // 0 is true in Lua
    EXPECT_TRUE(log().empty()) << log().Dump();
    // Leaving the argument out is an error, unlike an explicit nil, which logged "nil" above.
    EXPECT_NE(Fail("Debug.Log()").find("bad argument #1"), std::string::npos);
    EXPECT_NE(Fail("Debug.Log('x', 5)").find("Object expected, got integer"), std::string::npos);

    // Logging is switched back on in the same chunk, so the flag does not stay off for later code.
    Script("Debug.logEnabled = false; Debug.Log('muted'); Debug.logEnabled = true");
    EXPECT_FALSE(log().Contains("muted"));
}

TEST_F(LuaServiceBindings, RandomPicksIntOrFloatByTheLuaNumbers) {
    // The reference generator has the same seed as Random.InitState(7) in the script. Both sides
    // must draw in the same order: four integers, four floats, then one more float. An extra or
    // missing draw on either side shifts the values after it.
    RandomState reference(7);
    std::vector<double> want;
    for (int i = 0; i < 4; ++i) want.push_back(reference.Range(0, 1000));
    for (int i = 0; i < 4; ++i) want.push_back(reference.Range(0.0f, 1000.0f));
    want.push_back(reference.Range(5.0f, 10.0f));
    // One float argument is enough to choose the float overload: Range(0.0, 1000) and Range(5,
    // 10.0) both answer floats, while Range(0, 1000) answers an integer.
    Script(R"lua(
        Random.InitState(7)
        seq = {}
        for i = 1, 4 do seq[#seq + 1] = Random.Range(0, 1000) end
        for i = 1, 4 do seq[#seq + 1] = Random.Range(0.0, 1000) end
        seq[#seq + 1] = Random.Range(5, 10.0)
        for i = 1, 4 do assert(math.type(seq[i]) == "integer") end
        for i = 5, 9 do assert(math.type(seq[i]) == "float") end
    )lua");
    // Lua tables count from 1, so want[0] is compared with seq[1].
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(Number("seq[" + std::to_string(i + 1) + "]"), want[i]) << "draw " << i + 1;
    }

    // The integer range leaves out its maximum, so -3 to 3 yields -3 up to 2, while the float
    // range may touch both ends and accepts them reversed. ColorHSV gets saturation and value
    // fixed at 1 and alpha at 0.5, so the brightest channel must be about 1. The saved state has
    // to be a copy: if later draws changed it, restoring it would not replay them.
    Script(R"lua(
        for i = 1, 200 do
            local n = Random.Range(-3, 3)
            assert(n >= -3 and n < 3)
            local f = Random.Range(2.5, -2.5)
            assert(f >= -2.5 and f <= 2.5)
            local v = Random.value
            assert(v >= 0 and v <= 1)
            assert(Random.insideUnitCircle.magnitude <= 1.0001 and Random.insideUnitSphere.magnitude <= 1.0001)
            assert(math.abs(Random.onUnitSphere.magnitude - 1) < 1e-4)
            local q = Random.rotation
            assert(math.abs(Quaternion.Dot(q, q) - 1) < 1e-4)
            local c = Random.ColorHSV(0, 1, 1, 1, 1, 1, 0.5, 0.5)
            assert(c.a == 0.5 and c.maxColorComponent > 0.999)
        end
        assert(Random.Range(4, 4) == 4, "an empty integer range answers min")

        -- a saved state replays the same draws
        local saved = Random.state
        local first = { Random.Range(0, 100000), Random.value }
        Random.state = saved
        assert(Random.Range(0, 100000) == first[1] and Random.value == first[2])
        assert(Random.state ~= saved)
    )lua");
    EXPECT_NE(Fail("Random.Range(1)").find("Random.Range takes (min, max)"), std::string::npos);
    // A numeric string is refused, not converted.
    EXPECT_NE(Fail("Random.Range(1, '2')").find("number expected, got string"), std::string::npos);
    // 1 << 40 is an integer, so it takes the integer overload and fails its range check instead of
    // turning into a float.
    EXPECT_NE(Fail("Random.Range(0, 1 << 40)").find("out of range"), std::string::npos);
}

TEST_F(LuaServiceBindings, LayerMaskNamesAndMasks) {
    rt().runtime().SetLayerName(8, "Enemy");
    rt().runtime().SetLayerName(9, "Ground");
    // Layer 31 uses the sign bit of a 32-bit mask, which the 'Top' case below depends on.
    rt().runtime().SetLayerName(31, "Top");
    struct Case {
        const char* expr;
        double want;
    };
    // The masks add up as 256 + 512 = 768 for Enemy and Ground, and an unknown name adds no bit,
    // so {'Ground', 'Nope'} gives 512. GetMask takes names as separate arguments or in one table.
    // Bit 31 makes the mask negative, -2147483648, hence the cast through int32_t before the
    // conversion to double.
    for (const Case& k : {
             Case{"LayerMask.NameToLayer('Ground')", 9},
             Case{"LayerMask.NameToLayer('Nope')", -1},
             Case{"LayerMask.GetMask('Enemy', 'Ground')", (1 << 8) | (1 << 9)},
             Case{"LayerMask.GetMask({'Ground', 'Nope'})", 1 << 9},
             Case{"LayerMask.GetMask()", 0},
             Case{"LayerMask.GetMask('Top')", static_cast<double>(std::int32_t(1u << 31))},
             Case{"LayerMask(5).value", 5},
             Case{"LayerMask().value", 0},
         }) {
        EXPECT_EQ(Number(k.expr), k.want) << k.expr;
    }
    EXPECT_EQ(Text("LayerMask.LayerToName(8)"), "Enemy");
    // Layer 40 lies outside a 32-bit mask and answers an empty name, not an error.
    EXPECT_EQ(Text("LayerMask.LayerToName(40)"), "");
    // The masks compared here are separate objects, so equality has to go by value.
    Script("assert(LayerMask(3) == LayerMask(3) and LayerMask(3) ~= LayerMask(4))");
    EXPECT_NE(Fail("LayerMask.GetMask('Enemy', 3)").find("bad argument #2 to 'LayerMask.GetMask' (string expected"),
              std::string::npos);
}

TEST_F(LuaServiceBindings, ScreenApplicationAndSystemInfoMirrorCpp) {
    ScreenState screen;
    // Install receives the address of a local, so screen and device must stay alive until the
    // Install(nullptr) calls at the end of the test.
    Screen::Install(&screen);
    DeviceInfo device;
    device.set_deviceModel("TestPhone 3");
    device.set_deviceType(DeviceType::Handheld);
    device.set_systemMemorySize(3072);
    SystemInfo::Install(&device);
    Application::environment().set_version("2.4.1");
    // The Android platform is also what makes isMobilePlatform true in the cases below.
    Application::environment().set_platform(RuntimePlatform::Android);

    Script(R"lua(
        Screen.orientation = ScreenOrientation.Portrait
        Screen.SetResolution(800, 600, true)
        Screen.sleepTimeout = SleepTimeout.NeverSleep
        Application.targetFrameRate = 30
        Application.runInBackground = true
    )lua");
    EXPECT_EQ(screen.orientation(), ScreenOrientation::Portrait);
    EXPECT_EQ(screen.width(), 800);
    EXPECT_TRUE(screen.fullScreen());
    EXPECT_EQ(screen.sleepTimeout(), SleepTimeout::NeverSleep);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_TRUE(Application::runInBackground());

    struct Case {
        const char* expr;
        std::string want;
    };
    // Text wants a string, so numbers, booleans and value types go through tostring. The safe area
    // covers the full 800 by 600 set by SetResolution. The system language is compared as the
    // enum's integer, so the case holds whatever language the machine uses.
    for (const Case& k : {
             Case{"tostring(Screen.width) .. 'x' .. tostring(Screen.height)", "800x600"},
             Case{"tostring(Screen.currentResolution.refreshRate)", "60"},
             Case{"getmetatable(Screen.safeArea).__name", "Rect"},
             Case{"tostring(Screen.safeArea)", "(x:0.00, y:0.00, width:800.00, height:600.00)"},
             Case{"tostring(Screen.orientation == ScreenOrientation.Portrait)", "true"},
             Case{"Application.persistentDataPath", Application::persistentDataPath()},
             Case{"Application.temporaryCachePath", Application::temporaryCachePath()},
             Case{"Application.streamingAssetsPath", Application::streamingAssetsPath()},
             Case{"Application.productName", Application::productName()},
             Case{"Application.identifier", Application::identifier()},
             Case{"Application.version", "2.4.1"},
             Case{"tostring(Application.platform == RuntimePlatform.Android)", "true"},
             Case{"tostring(Application.isMobilePlatform)", "true"},
             Case{"tostring(Application.systemLanguage)", std::to_string(static_cast<int>(Application::systemLanguage()))},
             Case{"tostring(Application.internetReachability == NetworkReachability.ReachableViaLocalAreaNetwork)", "true"},
             Case{"SystemInfo.deviceModel", "TestPhone 3"},
             Case{"SystemInfo.deviceUniqueIdentifier", device.deviceUniqueIdentifier()},
             Case{"SystemInfo.operatingSystem", device.operatingSystem()},
             Case{"SystemInfo.graphicsDeviceName", "Velor Software Rasterizer"},
             Case{"tostring(SystemInfo.systemMemorySize)", "3072"},
             Case{"tostring(SystemInfo.deviceType == DeviceType.Handheld)", "true"},
             Case{"tostring(SystemInfo.graphicsDeviceType == GraphicsDeviceType.Null)", "true"},
         }) {
        EXPECT_EQ(Text(k.expr), k.want) << k.expr;
    }

    // Quit records the request and the exit code, and the test carries on running.
    Script("Application.Quit(3)");
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::environment().exitCode(), 3);
    // The request is withdrawn so that it does not outlast this test.
    Application::environment().CancelQuit();
    EXPECT_NE(Fail("Application.version = '9'").find("read-only"), std::string::npos);

    // Both pointers are cleared while the locals they refer to still exist.
    SystemInfo::Install(nullptr);
    Screen::Install(nullptr);
}

}  // namespace
}  // namespace engine
