// Scripts' tracking client. Event parameters arrive as a Lua list of any
// scalars: strings as they are, numbers in their text form (integers in
// decimal, other numbers as the shortest text that reads back the same),
// booleans as "true"/"false", nil (a hole in the list) as "". The list's
// length is its highest integer key, so a nil in the middle keeps the
// positions of the parameters after it.
#include <cstdint>
#include <string>

#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "native/HollowFenHelper.h"

namespace {

// A distinct type around the client's parameter vector, so that the Stack specialisation below
// applies only to arguments declared as TrackParams. The binding lambdas unwrap it again by
// passing p.values.
struct TrackParams {
    // Each entry is either text or nullopt. A nil in the script's list is kept as nullopt, so at
    // this stage it still differs from an empty string.
    VESKO::HollowFenHelper::Params values;
};

}  // namespace

namespace engine::lua {

template <>
struct Stack<TrackParams> {
    static constexpr bool kBuiltin = true;
    // Looks only at the outer type. A missing or nil argument is accepted as an empty list, and a
    // table with an unusable element still matches here, so that Get can report which element is
    // wrong.
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TTABLE; }
    // Finds the highest integer key, caps it, then reads positions 1 to n in order. For {7, nil,
    // true} the highest key is 3, and the result is "7", nullopt, "true".
    static TrackParams Get(lua_State* L, int idx) {
        TrackParams out;
        if (lua_isnoneornil(L, idx)) return out;
        if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, Name());
        // The pushes below would shift a relative index: -1 would name the pushed nil instead of
        // the table.
        idx = lua_absindex(L, idx);
        lua_Integer n = 0;
        lua_pushnil(L);
        // A full walk is needed because Lua's length operator may stop at any border when the list
        // has holes. Keys that are not integers, or are below 1, never raise n, so {x = 1} yields
        // no parameters.
        while (lua_next(L, idx) != 0) {
            if (lua_isinteger(L, -2)) n = std::max(n, lua_tointeger(L, -2));
            // Drops the value but leaves the key, which lua_next needs to find the following
            // entry.
            lua_pop(L, 1);
        }
        // More than the client takes is refused by Track with its warning;
        // reading further would only cost.
        n = std::min<lua_Integer>(n, VESKO::HollowFenHelper::kMaxParams + 1);
        // Reads by position and not in lua_next order, which is unspecified. The raw read runs no
        // metamethods and pushes a nil for a hole, so every position adds exactly one entry.
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            switch (lua_type(L, -1)) {
                case LUA_TNIL: out.values.emplace_back(std::nullopt); break;
                case LUA_TBOOLEAN: out.values.emplace_back(lua_toboolean(L, -1) ? "true" : "false"); break;
                case LUA_TNUMBER:
                    // Tests the number's subtype, not its value: the integer 3 takes this branch,
                    // while the float 3.0 goes to NumberText.
                    if (lua_isinteger(L, -1)) out.values.emplace_back(std::to_string(lua_tointeger(L, -1)));
                    else out.values.emplace_back(VESKO::HollowFenHelper::NumberText(lua_tonumber(L, -1)));
                    break;
                case LUA_TSTRING: {
                    std::size_t len = 0;
                    // Taking the length as well keeps zero bytes inside the string.
                    const char* s = lua_tolstring(L, -1, &len);
                    out.values.emplace_back(std::string(s, len));
                    break;
                }
                default: {
                    // The description reads the value at the top of the stack, so it has to be
                    // built before the pop.
                    const std::string got = DescribeLuaValue(L, -1);
                    lua_pop(L, 1);
                    // The index in the message is the Lua position, counted from 1, so a table in
                    // second place is reported as element [2].
                    throw ArgError(idx, "element [" + std::to_string(i) + "]: string, number or boolean expected, got " +
                                            got);
                }
            }
            lua_pop(L, 1);
        }
        return out;
    }
    // Builds a Lua list of strings, leaving nullopt entries as holes. Numbers and booleans come
    // back as their text, since the original type is not stored.
    static void Push(lua_State* L, const TrackParams& p) {
        lua_createtable(L, static_cast<int>(p.values.size()), 0);
        lua_Integer i = 0;
        for (const auto& v : p.values) {
            ++i;
            // The position has already advanced, so later entries keep their places: "a", nullopt,
            // "b" fills keys 1 and 3. A nullopt at the end leaves no trace in the table.
            if (!v) continue;
            lua_pushlstring(L, v->data(), v->size());
            lua_rawseti(L, -2, i);
        }
    }
    static std::string Name() { return "{string|number|boolean}"; }
};

}  // namespace engine::lua

VELOR_LUA_BINDINGS(HollowFenHelper) {
    using namespace engine::lua;
    using H = VESKO::HollowFenHelper;
    using A = H::ADS_FAILED;

    Enum<A>("VESKO.HollowFenHelper.ADS_FAILED",
            {{"None", A::None}, {"NetworkNotReachable", A::NetworkNotReachable}, {"NotReady", A::NotReady},
             {"UserCancel", A::UserCancel}, {"Timeout", A::Timeout}, {"Cooldown", A::Cooldown}});

    // The name constants are copied into a std::string on each read and cannot be set. Level is
    // written through set_Level, whereas sIsStartLogin and the settings are assigned directly.
    // Track, DebugLogHF and BuildBody each have a second form without a list, which passes empty
    // parameters.
    Class<H>("VESKO.HollowFenHelper")
        .Base<engine::Behaviour>()
        // Event names.
        .StaticProperty("HF_EVENT_DAMN_IT", [] { return std::string(H::HF_EVENT_DAMN_IT); })
        .StaticProperty("HF_EVENT_INSTALL", [] { return std::string(H::HF_EVENT_INSTALL); })
        .StaticProperty("HF_EVENT_DEVICEINFO", [] { return std::string(H::HF_EVENT_DEVICEINFO); })
        .StaticProperty("HF_EVENT_LOGIN", [] { return std::string(H::HF_EVENT_LOGIN); })
        .StaticProperty("HF_EVENT_LEVELSTART", [] { return std::string(H::HF_EVENT_LEVELSTART); })
        .StaticProperty("HF_EVENT_LEVELEND", [] { return std::string(H::HF_EVENT_LEVELEND); })
        .StaticProperty("HF_EVENT_BACKGROUND", [] { return std::string(H::HF_EVENT_BACKGROUND); })
        .StaticProperty("HF_EVENT_ADS", [] { return std::string(H::HF_EVENT_ADS); })
        .StaticProperty("HF_EVENT_SKINS", [] { return std::string(H::HF_EVENT_SKINS); })
        .StaticProperty("HF_EVENT_MISSION", [] { return std::string(H::HF_EVENT_MISSION); })
        .StaticProperty("HF_EVENT_MISSIONSKIP", [] { return std::string(H::HF_EVENT_MISSIONSKIP); })
        .StaticProperty("SESSION_INTERUPTION_THRESHOLD", [] { return H::SESSION_INTERUPTION_THRESHOLD; })
        .StaticProperty("SESSION_INDEX_KEY", [] { return std::string(H::SESSION_INDEX_KEY); })
        .StaticProperty("SESSION_OVER_KEY", [] { return std::string(H::SESSION_OVER_KEY); })
        // Settings.
        .StaticProperty("EventAddress", [] { return H::EventAddress; }, [](const std::string& v) { H::EventAddress = v; })
        .StaticProperty("InstallHost", [] { return H::InstallHost; }, [](const std::string& v) { H::InstallHost = v; })
        .StaticProperty("InstallRetryLimit", [] { return H::InstallRetryLimit; }, [](int v) { H::InstallRetryLimit = v; })
        .StaticProperty("InstallRetryDelay", [] { return H::InstallRetryDelay; },
                        [](float v) { H::InstallRetryDelay = v; })
        .StaticProperty("RequestTimeout", [] { return H::RequestTimeout; }, [](int v) { H::RequestTimeout = v; })
        .StaticProperty("QuitSendTimeout", [] { return H::QuitSendTimeout; }, [](int v) { H::QuitSendTimeout = v; })
        .StaticProperty("IsDevelopmentBuild", [] { return H::IsDevelopmentBuild; },
                        [](bool v) { H::IsDevelopmentBuild = v; })
        .StaticProperty("ReportLocalAddress", [] { return H::ReportLocalAddress; },
                        [](bool v) { H::ReportLocalAddress = v; })
        // State. The key is not readable: it is only ever used to sign.
        .StaticProperty("AppID", [] { return H::AppID(); })
        .StaticProperty("Instance", [] { return H::Instance(); })
        .StaticProperty("sIsStartLogin", [] { return H::sIsStartLogin; }, [](bool v) { H::sIsStartLogin = v; })
        .StaticProperty("Level", [] { return H::Level(); }, [](int v) { H::set_Level(v); })
        // Operations.
        .Static("Init", &H::Init)
        .Static("Track", [](const std::string& name, const TrackParams& p) { H::Track(name, p.values); })
        .Static("Track", [](const std::string& name) { H::Track(name, {}); })
        .Static("TrackADS", &H::TrackADS)
        .Static("TriggerAppStartEvent", &H::TriggerAppStartEvent)
        .Static("IsHollowFenEnabled", &H::IsHollowFenEnabled)
        .Static("DebugLogHF", [](const std::string& name, const TrackParams& p) { H::DebugLogHF(name, p.values); })
        .Static("DebugLogHF", [](const std::string& name) { H::DebugLogHF(name, {}); })
        // Dates cross as Unix seconds (UTC).
        .Static("ConvertToUnixTimestamp",
                [](double seconds) { return H::ConvertToUnixTimestamp(H::ConvertFromUnixTimestamp(seconds)); })
        .Static("CheckDateChange", [](double t1, double t2) {
            // Both arguments are turned into the client's date type first, so the comparison
            // itself is left entirely to H::CheckDateChange.
            return H::CheckDateChange(H::ConvertFromUnixTimestamp(t1), H::ConvertFromUnixTimestamp(t2));
        })
        .Static("ConfVersion", &H::ConfVersion)
        .Static("BuildBody", [](const std::string& name, const TrackParams& p) { return H::BuildBody(name, p.values); })
        .Static("BuildBody", [](const std::string& name) { return H::BuildBody(name, {}); })
        .Static("InstallPathAndQuery", &H::InstallPathAndQuery)
        .Static("EscapeDataString", &H::EscapeDataString)
        .Static("TextureFormatRuns", &H::TextureFormatRuns)
        // Per instance.
        .Method("OnApplicationPause", &H::OnApplicationPause)
        .Method("UpdateSessionIndex", &H::UpdateSessionIndex)
        .Method("TrackSessionRecord2", &H::TrackSessionRecord2)
        .Method("TrackDeviceInfo", &H::TrackDeviceInfo)
        .Method("OnTickBySecond", &H::OnTickBySecond)
        .Property("sessionStartTime", +[](H& h) {
            // Counting in double seconds keeps the fraction: a time 1500 ms after the clock's
            // epoch reads as 1.5.
            return std::chrono::duration<double>(h.sessionStartTime().time_since_epoch()).count();
        });
}
