// Scripts' capture, watermark, album, folder, text-file and property-list
// members of KQUtils, added to the class its own binding registers.
#include "engine/lua/Binder.h"
#include "native/KQUtils.h"

namespace engine::lua {

// Property-list values cross as plain Lua values: maps become string-keyed
// tables, arrays sequences, data byte strings, dates seconds since
// 2001-01-01. From Lua, a table whose keys are exactly 1..n (n > 0) is an
// array, any other table a map.
template <>
struct Stack<PlistValue> {
    static constexpr bool kBuiltin = true;
    // Checks the outer type only. Functions, userdata and threads are refused here, but a table
    // containing one is accepted and fails later, in Read.
    static bool Is(lua_State* L, int idx) {
        const int t = lua_type(L, idx);
        return t == LUA_TNIL || t == LUA_TNONE || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING ||
               t == LUA_TTABLE;
    }
    // Read pushes keys and values while it works, so the index is made absolute first; a relative
    // one would soon point at something else.
    static PlistValue Get(lua_State* L, int idx) { return Read(L, lua_absindex(L, idx), 0); }
    // Leaves exactly one value on the stack, which the recursive calls below rely on when they
    // store it in the table beneath. Data and dates lose their type on the way: read back through
    // Get, they become a string and a number.
    static void Push(lua_State* L, const PlistValue& v) {
        // Every open table keeps slots in use while its children are pushed, and Lua does not grow
        // the stack by itself. The four slots cover a table, a key and a value; if the stack
        // cannot grow, this raises a Lua error.
        luaL_checkstack(L, 4, "property list too deep");
        std::visit(
            [L](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                // Storing nil in a Lua table creates no entry, so an empty value inside an array
                // leaves a hole, and inside a map its key disappears.
                if constexpr (std::is_same_v<X, std::monostate>) lua_pushnil(L);
                else if constexpr (std::is_same_v<X, bool>) lua_pushboolean(L, x ? 1 : 0);
                else if constexpr (std::is_same_v<X, std::int64_t>) lua_pushinteger(L, static_cast<lua_Integer>(x));
                else if constexpr (std::is_same_v<X, double>) lua_pushnumber(L, x);
                else if constexpr (std::is_same_v<X, std::string>) lua_pushlstring(L, x.data(), x.size());
                else if constexpr (std::is_same_v<X, PlistDate>) lua_pushnumber(L, x.secondsSince2001);
                else if constexpr (std::is_same_v<X, PlistValue::Bytes>)
                    lua_pushlstring(L, reinterpret_cast<const char*>(x.data()), x.size());
                else if constexpr (std::is_same_v<X, std::shared_ptr<PlistArray>>) {
                    // The size is only a hint for allocation. A null array pointer gives an empty
                    // table, not nil.
                    lua_createtable(L, static_cast<int>(x ? x->size() : 0), 0);
                    if (x)
                        for (std::size_t i = 0; i < x->size(); ++i) {
                            Push(L, (*x)[i]);
                            // C++ positions start at 0 and Lua's at 1, so element 0 is stored
                            // under key 1.
                            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
                        }
                } else {
                    // The one alternative left is the map. As with arrays, a null pointer becomes
                    // an empty table.
                    lua_createtable(L, 0, static_cast<int>(x ? x->size() : 0));
                    if (x)
                        for (const auto& [k, e] : *x) {
                            lua_pushlstring(L, k.data(), k.size());
                            Push(L, e);
                            // The key and then the value lie above the table, which puts the table
                            // at -3; the call removes both.
                            lua_rawset(L, -3);
                        }
                }
            },
            v.v);
    }
    static std::string Name() { return "plist value"; }

private:
    // Copies a Lua value into a PlistValue tree, calling itself for table contents, and returns
    // with the stack as it found it. The index must be absolute. Depth is 0 for the outermost
    // value and grows by one for each table entered.
    static PlistValue Read(lua_State* L, int idx, int depth) {
        switch (lua_type(L, idx)) {
            case LUA_TNIL:
            case LUA_TNONE: return {};
            case LUA_TBOOLEAN: return PlistValue(lua_toboolean(L, idx) != 0);
            case LUA_TNUMBER:
                // Keeps Lua's two number subtypes apart: 3 is stored as a 64-bit integer, 3.0 as a
                // double.
                if (lua_isinteger(L, idx)) return PlistValue(static_cast<std::int64_t>(lua_tointeger(L, idx)));
                return PlistValue(static_cast<double>(lua_tonumber(L, idx)));
            case LUA_TSTRING: {
                std::size_t n = 0;
                const char* s = lua_tolstring(L, idx, &n);
                return PlistValue(std::string(s, n));
            }
            case LUA_TTABLE: break;
            // Also reached for values deep inside a table. This call must not return, since the
            // code after the switch treats the value as a table.
            default: ThrowExpected(L, idx, "plist value");
        }
        // A table that contains itself would otherwise recurse without end. The outermost table
        // has depth 0, so 257 nested tables are accepted and the next one is an error. Scalars
        // return before this test.
        if (depth > 256) throw ArgError(idx, "table nested too deep");
        luaL_checkstack(L, 4, "table nested too deep");
        // The raw length ignores any __len metamethod. With holes it may be any border, so it is
        // compared with the real number of keys below.
        const lua_Unsigned n = lua_rawlen(L, idx);
        std::size_t keys = 0;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            ++keys;
            lua_pop(L, 1);
        }
        // With {"a", "b"} both counts are 2 and the table is an array. With {"a", "b", x = 1} the
        // length is 2 but there are 3 keys, so it is a map. An empty table is a map too, so an
        // empty array sent to Lua and read back changes kind.
        if (n > 0 && keys == n) {
            auto array = std::make_shared<PlistArray>();
            for (lua_Unsigned i = 1; i <= n; ++i) {
                lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
                // The top index is the absolute position of the element just pushed. Passing -1
                // would fail for a nested table, because the inner call pushes more values.
                array->push_back(Read(L, lua_gettop(L), depth + 1));
                lua_pop(L, 1);
            }
            return PlistValue(std::move(array));
        }
        auto dict = std::make_shared<PlistDict>();
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            // Entries with other kinds of key are left out, so a map read from {"a", x = 1} holds
            // only x. The type test also protects the walk: lua_tolstring would turn a number key
            // into a string in place and confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) {
                std::size_t kn = 0;
                const char* k = lua_tolstring(L, -2, &kn);
                (*dict)[std::string(k, kn)] = Read(L, lua_gettop(L), depth + 1);
            }
            // Removes the value only, and runs for skipped entries as well; the key stays for
            // lua_next.
            lua_pop(L, 1);
        }
        return PlistValue(std::move(dict));
    }
};

}  // namespace engine::lua

VELOR_LUA_BINDINGS(KQUtilsCapture) {
    using namespace engine::lua;
    using K = KQUtils;
    using Info = KQUtils::AppendWatermarkInfo;
    using engine::Camera;
    using engine::GameObject;
    using engine::Texture2D;
    using TextCallback = std::function<void(const std::string&)>;

    Enum<K::TextEncoding>("KQUtils.TextEncoding", {{"UTF8", K::TextEncoding::UTF8},
                                                   {"Unicode", K::TextEncoding::Unicode},
                                                   {"BigEndianUnicode", K::TextEncoding::BigEndianUnicode},
                                                   {"UTF32", K::TextEncoding::UTF32},
                                                   {"ASCII", K::TextEncoding::ASCII}});

    Class<Info>("KQUtils.AppendWatermarkInfo")
        .Constructor<>()
        .Property("NeedAppendWatermark", &Info::NeedAppendWatermark)
        .Property("WaitTime", &Info::WaitTime)
        .Property("CurWatermarkTemp", +[](Info& i) { return i.CurWatermarkTemp.get(); },
                  +[](Info& i, GameObject* g) {
                      // The field is a handle, so it is repointed with Reset, and a null object
                      // clears it.
                      i.CurWatermarkTemp.Reset(g);
                      // Kept in step with the handle: it records whether a template was assigned
                      // at all, which the handle alone would not tell once it reads as null.
                      // Scripts get no property for it.
                      i.HadTemplate = g != nullptr;
                  })
        .Property("UICameraDepth", &Info::UICameraDepth)
        .Property("OnAppendWatermarkOver", +[](Info& i) { return i.OnAppendWatermarkOver; },
                  +[](Info& i, K::EventAppendWatermarkOver f) { i.OnAppendWatermarkOver = std::move(f); });

    // Adds members to the KQUtils class instead of registering a second one. Casts choose among
    // overloads: those taking a TextCallback return an engine::Routine and deliver the text
    // through the callback, the others return the text itself. The s_watermarkInfo setter replaces
    // null with a fresh AppendWatermarkInfo, so a script cannot leave that pointer empty, while
    // s_lastCSFromFileName is optional and may be cleared.
    Extend<KQUtils>([](Class<KQUtils>& c) {
        // The shared capture state.
        c.StaticProperty("s_lastCSRender", [] { return K::s_lastCSRender.get(); },
                         [](engine::RenderTexture* r) { K::s_lastCSRender = r; })
            .StaticProperty("s_lastCSTexture", [] { return K::s_lastCSTexture.get(); },
                            [](Texture2D* t) { K::s_lastCSTexture = t; })
            .StaticProperty("s_lastCSFromFileName", [] { return K::s_lastCSFromFileName; },
                            [](std::optional<std::string> p) { K::s_lastCSFromFileName = std::move(p); })
            .StaticProperty("s_watermarkInfo", [] { return K::s_watermarkInfo; },
                            [](std::shared_ptr<Info> i) { K::s_watermarkInfo = i ? std::move(i) : std::make_shared<Info>(); });
        // Capture.
        c.Static("CaptureScreen", static_cast<Texture2D* (*)(bool, int)>(&K::CaptureScreen))
            .Static("CaptureScreen", static_cast<Texture2D* (*)(Camera*, bool, int)>(&K::CaptureScreen))
            .Static("ClipCaptureScreenTexture", &K::ClipCaptureScreenTexture)
            .Static("CaptureScreenFromFile", &K::CaptureScreenFromFile)
            .Static("GetLastScreenshotTexture2D", &K::GetLastScreenshotTexture2D)
            .Static("ReleaseLastScreenshot", &K::ReleaseLastScreenshot)
            .Static("AppendWatermarkTemplate", &K::AppendWatermarkTemplate);
        // Saving.
        c.Static("SaveLastScreenshot", static_cast<bool (*)(const std::string&, bool)>(&K::SaveLastScreenshot))
            .Static("SaveLastScreenshot", static_cast<std::optional<std::string> (*)(bool)>(&K::SaveLastScreenshot))
            .Static("SaveTextureToTemporaryFolderPath", &K::SaveTextureToTemporaryFolderPath)
            .Static("SaveTextureToDisk", &K::SaveTextureToDisk)
            .Static("SaveGifToTemporaryFolderPath", &K::SaveGifToTemporaryFolderPath)
            .Static("SaveGifToDisk", &K::SaveGifToDisk)
            .Static("SaveTextureToSystemAlbum", &K::SaveTextureToSystemAlbum)
            .Static("SaveGifToSystemAlbum", &K::SaveGifToSystemAlbum)
            .Static("SaveLastScreenshotToSystemAlbum", &K::SaveLastScreenshotToSystemAlbum);
        // Folders and file names.
        c.Static("GetWritableFolderPath", &K::GetWritableFolderPath)
            .Static("GetCachesFolderPath", &K::GetCachesFolderPath)
            .Static("GetTemporaryFolderPath", &K::GetTemporaryFolderPath)
            .Static("CreateFileName", &K::CreateFileName)
            .Static("CreateFileList",
                    [](const std::string& path, int count, const std::string& suffix, int startNo, int minDigits) {
                        VKFramework::BetterList<std::string> list = K::CreateFileList(path, count, suffix, startNo, minDigits);
                        std::vector<std::string> names;
                        // Copies the list into a std::vector, the type handed to the binder. Only
                        // the first size entries count, and an empty list gives an empty vector.
                        for (int i = 0; i < list.size; ++i) names.push_back(list[i]);
                        return names;
                    });
        // Text files and property lists.
        c.Static("ReadFileAllText", static_cast<std::string (*)(const std::string&)>(&K::ReadFileAllText))
            .Static("ReadFileAllText", static_cast<std::string (*)(const std::string&, K::TextEncoding)>(&K::ReadFileAllText))
            .Static("ReadFileAllText",
                    static_cast<engine::Routine (*)(const std::string&, TextCallback)>(&K::ReadFileAllText))
            .Static("ReadFileAllText",
                    static_cast<engine::Routine (*)(const std::string&, K::TextEncoding, TextCallback)>(&K::ReadFileAllText))
            .Static("ReadStreamingAssetsFileAllText",
                    static_cast<std::string (*)(const std::string&)>(&K::ReadStreamingAssetsFileAllText))
            .Static("ReadStreamingAssetsFileAllText",
                    static_cast<engine::Routine (*)(const std::string&, TextCallback)>(&K::ReadStreamingAssetsFileAllText))
            .Static("ReadStreamingAssetsPlist",
                    [](const std::string& path) {
                        auto d = K::ReadStreamingAssetsPlist(path);
                        // A null result has to become an empty PlistValue, which scripts see as
                        // nil. Wrapping the null pointer itself would push an empty table, and a
                        // script could not tell a failed read from an empty map.
                        return d ? PlistValue(std::move(d)) : PlistValue();
                    })
            .Static("ReadStreamingAssetsPlistArray",
                    [](const std::string& path) {
                        auto a = K::ReadStreamingAssetsPlistArray(path);
                        // Same rule as for maps: nil for no result, an empty table for an array
                        // without elements.
                        return a ? PlistValue(std::move(a)) : PlistValue();
                    })
            .Static("ReadDictObjectByKeys", &K::ReadDictObjectByKeys)
            .Static("ReadDictStringByKeys", &K::ReadDictStringByKeys)
            .Static("ReadDictFloatByKeys", &K::ReadDictFloatByKeys)
            .Static("ReadDictIntByKeys", &K::ReadDictIntByKeys);
        // Folder trees and disk space.
        c.Static("QueryAllFilePaths",
                 [](const std::string& rootDir, bool needMeta, std::optional<std::vector<std::string>> excludeDir) {
                     // The result is converted to a plain vector of strings for the binder.
                     // excludeDir is optional, so having no exclusion list stays distinct from
                     // having an empty one.
                     return std::vector<std::string>(K::QueryAllFilePaths(rootDir, needMeta, excludeDir));
                 })
            .Static("CheckAvailableSpace", &K::CheckAvailableSpace);
    });
}
