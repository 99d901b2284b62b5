/*
 * Connects C++ classes, enumerations and values to Lua states. Binding blocks fill a process-wide
 * Registry; OpenModules applies waiting extensions and builds the class tables, metatables and
 * enumeration tables of one state from it. Script access arrives in the thunks, which find their
 * ClassInfo, PropertyInfo or OverloadSet in an upvalue and run the C++ side under a guard. Values
 * cross over in a Box userdata holding an object handle, a shared owner or an in-place value.
 * Closures and registry keys keep raw addresses, so registered records must stay where they are.
 */
#include "engine/lua/Binder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/log/Debug.h"

namespace engine::lua {

const char kBoxTag = 0;

namespace {

// Lua registry keys (addresses only).
char kObjectsKey;      // instance id -> userdata, weak values: one userdata per object
// Filled by OpenClass; lets ClassOf recognise a class table that a script passes as an argument.
char kClassTablesKey;  // class table -> ClassInfo*
// The reverse direction, used when a ClassInfo* is pushed to a script.
char kClassByInfoKey;  // ClassInfo* -> class table

struct EnumEntry {
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> values;
};

// Shared by all states. classes owns the records through unique_ptr, so the pointers in the two
// maps, and those stored in Lua, survive growth of the vector.
struct Registry {
    std::vector<std::unique_ptr<ClassInfo>> classes;  // registration order
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::unordered_map<std::string, ClassInfo*> byName;
    std::vector<EnumEntry> enums;
    std::vector<std::function<void(lua_State*)>> modules;
    struct Extension {
        std::type_index type;
        std::function<void(ClassInfo&)> apply;
    };
    std::vector<Extension> extensions;  // not applied yet
};

// A function-local static: the first binding block to run creates the registry, whatever the order
// of static initialisation.
Registry& Reg() {
    // Never destroyed: states may close during exit.
    static Registry* registry = new Registry;
    return *registry;
}

// The chain root first, so derived members override their bases'.
std::vector<const ClassInfo*> ChainRootFirst(const ClassInfo* cls) {
    std::vector<const ClassInfo*> chain;
    // Collected from the class up to its root and returned reversed: C, B, Object comes back as
    // Object, B, C. The limit of 64 ends the walk should the bases form a loop.
    for (const ClassInfo* c = cls; c != nullptr && chain.size() < 64; c = c->Base()) chain.push_back(c);
    return {chain.rbegin(), chain.rend()};
}

}  // namespace

// A single overload has only its argument count checked here; the types are left to call. Among
// several, the first in the vector whose count and match agree wins, so a broad overload placed
// early hides a narrower one after it. Callers need a guard such as RunBound around this, because
// a C++ exception must not pass through Lua's C frames.
int Dispatch(lua_State* L, const OverloadSet& set) {
    const int nargs = lua_gettop(L);
    if (set.overloads.size() == 1) {
        const Overload& o = set.overloads.front();
        if (nargs < o.minArgs || nargs > o.maxArgs)
            throw BindError("wrong number of arguments to '" + set.name + "' (" + std::to_string(nargs) +
                            " given; expected " + o.signature() + ")");
        return o.call(L, nargs);
    }
    for (const Overload& o : set.overloads)
        if (nargs >= o.minArgs && nargs <= o.maxArgs && o.match(L, nargs)) return o.call(L, nargs);
    std::string message = "no overload of '" + set.name + "' takes (";
    for (int i = 1; i <= nargs; ++i) message += (i > 1 ? ", " : "") + DescribeLuaValue(L, i);
    message += "); candidates:";
    for (const Overload& o : set.overloads) message += "\n\t" + o.signature();
    throw BindError(message);
}

namespace {

// ---- thunks -----------------------------------------------------------

// A method or static function: upvalue 1 is the OverloadSet*.
int DispatchThunk(lua_State* L) {
    const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    return RunBound(L, set->name.c_str(), [set](lua_State* L) { return Dispatch(L, *set); });
}

int CallGetter(lua_State* L, const PropertyInfo* p) {
    // A property with a read function takes this shorter route: Attempt runs it with its data, and
    // Finish gets the outcome together with the property's name. Other properties go through get.
    if (p->read != nullptr) {
        const void* data = p->readData.get();
        return Finish(L, Attempt(L, [p, data](lua_State* L) { return p->read(L, data); }), p->name.c_str());
    }
    return RunBound(L, p->name.c_str(), [p](lua_State* L) { return p->get(L); });
}

int CallSetter(lua_State* L, const PropertyInfo* p) {
    return RunBound(L, p->name.c_str(), [p](lua_State* L) {
        p->set(L);
        return 0;
    });
}

// __index of instances: upvalue 1 maps names to methods (functions) and
// properties (light userdata PropertyInfo*). The VM calls it with (self,
// key); the found value replaces the key, and a getter reads only self.
//
// An integer key the members do not hold goes to the class's "[]" member
// when it has one (v[0] of the vectors): called with (self, key).
int IndexThunk(lua_State* L) {
    // The indexes below count on exactly self and key, which a script calling __index by hand need
    // not supply.
    if (lua_gettop(L) != 2) lua_settop(L, 2);
    if (lua_isinteger(L, 2)) {
        // A copy is looked up, because the key itself is still needed as an argument if no member
        // is found under the integer.
        lua_pushvalue(L, 2);
        if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
        lua_pop(L, 1);
        lua_pushliteral(L, "[]");
        if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TFUNCTION) return 1;  // nil
        // Turns self, key, function into function, self, key, the order lua_call expects.
        lua_insert(L, 1);
        lua_call(L, 2, 1);
        return 1;
    }
    // The lookup consumes the key and leaves what it found at index 2. A light userdata is a
    // property; a function or nil is returned as it is, so an unknown name reads as nil.
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA)
        return CallGetter(L, static_cast<const PropertyInfo*>(lua_touserdata(L, 2)));
    return 1;
}

// __index of class tables: upvalue 1 holds the static properties.
int StaticIndexThunk(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return CallGetter(L, p);
    }
    return 1;
}

// __newindex of instances: upvalue 1 is the members, 2 the ClassInfo*.
// An integer key goes to the class's "[]=" member when it has one, called
// with (self, key, value).
int NewIndexThunk(lua_State* L) {
    // Tried before the properties. The stack self, key, value, function is turned so that the
    // function comes first.
    if (lua_isinteger(L, 2)) {
        lua_pushliteral(L, "[]=");
        if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
            lua_insert(L, 1);
            lua_call(L, 3, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    const int type = lua_rawget(L, lua_upvalueindex(1));
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (type == LUA_TLIGHTUSERDATA) {
        const auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (p->set) return CallSetter(L, p);
        return luaL_error(L, "property '%s' of '%s' is read-only", p->name.c_str(), cls->name.c_str());
    }
    // Instances take no new fields: any name that is not a property, a method's included, ends
    // here. luaL_tolstring makes a key of another type printable.
    return luaL_error(L, "'%s' has no property '%s'", cls->name.c_str(), luaL_tolstring(L, 2, nullptr));
}

// Lua calls __newindex for keys absent from the class table. OpenClass keeps static properties out
// of that table, so assignments to them arrive here and reach the setter. A field added by a
// script is stored raw, and later writes to it bypass this function.
int StaticNewIndexThunk(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        if (p->set) return CallSetter(L, p);
        return luaL_error(L, "static property '%s' is read-only", p->name.c_str());
    }
    lua_pop(L, 1);
    lua_rawset(L, 1);  // scripts may add their own fields to class tables
    return 0;
}

// X(args...): the class table itself is argument 1.
int ConstructThunk(lua_State* L) {
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // A raw constructor takes precedence over the overload set. Either way the class table is
    // removed first, so the script's own arguments start at index 1.
    if (cls->rawConstructor != nullptr) {
        lua_remove(L, 1);
        return cls->rawConstructor(L);
    }
    if (!cls->constructors) return luaL_error(L, "'%s' has no constructor", cls->name.c_str());
    lua_remove(L, 1);
    const OverloadSet* set = cls->constructors.get();
    return RunBound(L, set->name.c_str(), [set](lua_State* L) { return Dispatch(L, *set); });
}

// A value is destroyed in place before the Box around it; a null ptr means that its construction
// was not completed, so there is nothing to destroy. ~Box then releases the members, such as the
// shared owner.
int BoxGc(lua_State* L) {
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    if (box->cls != nullptr && box->cls->kind == ClassKind::Value && box->ptr != nullptr &&
        box->cls->destroyValue != nullptr)
        box->cls->destroyValue(box->ptr);
    box->tag = nullptr;  // a resurrected userdata no longer reads as ours
    box->~Box();
    return 0;
}

int BoxToString(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (box == nullptr) return luaL_error(L, "not an engine value");
    if (box->cls->kind != ClassKind::Object) {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
        return 1;
    }
    return RunBound(L, "__tostring", [box](lua_State* L) {
        // get() gives null once the object is gone, and the text is then "null" instead of an
        // error.
        Object* o = box->handle.get();
        const std::string s = o ? DescribeObject(o) : "null";
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
}

// Shared objects are equal when they are the same C++ instance.
int SharedEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    // Control blocks are compared, not ptr: when neither orders before the other they are the
    // same, so views of one instance through different base pointers are equal. Two boxes with an
    // empty owner compare unequal.
    const bool same = a && b && a->owner && b->owner && !a->owner.owner_before(b->owner) &&
                      !b->owner.owner_before(a->owner);
    lua_pushboolean(L, same ? 1 : 0);
    return 1;
}

// Null means a missing argument, nil, or an Object box whose object is gone. False, value boxes
// and shared boxes are not null.
bool IsNullValue(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return true;
    Box* box = ToBox(L, idx);
    return box != nullptr && box->cls->kind == ClassKind::Object && box->handle.get() == nullptr;
}

int IsNullThunk(lua_State* L) {
    lua_pushboolean(L, IsNullValue(L, 1) ? 1 : 0);
    return 1;
}

// Pushes the function of a method or static function. A set of one
// overload that has a direct C function gets it; others go through the
// dispatcher.
void PushCallable(lua_State* L, const OverloadSet& set) {
    // The choice is fixed when the closure is made. A direct function finds its data in upvalue 1
    // and the set in upvalue 2, whereas DispatchThunk gets the set in upvalue 1.
    const Overload* only = set.overloads.size() == 1 ? &set.overloads.front() : nullptr;
    if (only != nullptr && only->direct != nullptr) {
        lua_pushlightuserdata(L, const_cast<void*>(only->directData.get()));
        lua_pushlightuserdata(L, const_cast<OverloadSet*>(&set));
        lua_pushcclosure(L, only->direct, 2);
        return;
    }
    lua_pushlightuserdata(L, const_cast<OverloadSet*>(&set));
    lua_pushcclosure(L, DispatchThunk, 1);
}

// Leaves the table at the dotted path (from the globals) on the stack,
// creating missing tables on the way.
void PushPath(lua_State* L, std::string_view path) {
    // For "A.B" the first pass replaces the globals table on the stack with A, and the second
    // replaces A with B, so one table remains. A value that is not a table is overwritten by a new
    // table.
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view segment = path.substr(start, dot == std::string_view::npos ? path.npos : dot - start);
        lua_pushlstring(L, segment.data(), segment.size());
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, segment.data(), segment.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos) return;
        start = dot + 1;
    }
}

// Pushes the instance metatable of cls, building it on first use in this
// state (so classes registered after the state opened still work).
void PushMetatable(lua_State* L, const ClassInfo* cls) {
    // The ClassInfo address is the registry key, so the cache holds one metatable per class in
    // each state.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);  // mt
    const int mt = lua_gettop(L);
    lua_newtable(L);  // members
    // Set before the class members, so that a class with its own IsNull replaces it.
    lua_pushcfunction(L, IsNullThunk);
    lua_setfield(L, -2, "IsNull");
    const auto chain = ChainRootFirst(cls);
    bool properties = false;
    for (const ClassInfo* c : chain) {
        properties = properties || !c->properties.empty();
        for (const auto& [name, set] : c->methods) {
            PushCallable(L, *set);
            lua_setfield(L, -2, name.c_str());
        }
        for (const auto& [name, f] : c->rawMethods) {
            lua_pushcfunction(L, f);
            lua_setfield(L, -2, name.c_str());
        }
        // Written after the methods: within one class, a property hides a method of the same name.
        // Storing it as light userdata is what lets the thunks tell it from a method.
        for (const auto& [name, p] : c->properties) {
            lua_pushlightuserdata(L, p.get());
            lua_setfield(L, -2, name.c_str());
        }
    }
    // Without properties the members table itself is __index: a method is
    // then found without a C call.
    lua_pushvalue(L, -1);
    if (properties) lua_pushcclosure(L, IndexThunk, 1);
    lua_setfield(L, mt, "__index");
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_pushcclosure(L, NewIndexThunk, 2);
    lua_setfield(L, mt, "__newindex");

    // A finaliser makes every instance cost a second collection; values
    // with nothing to destroy go without.
    if (cls->kind != ClassKind::Value || cls->destroyValue != nullptr) {
        lua_pushcfunction(L, BoxGc);
        lua_setfield(L, -2, "__gc");
    }
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, cls->name.c_str());
    lua_setfield(L, -2, "__name");
    if (cls->kind == ClassKind::Shared) {
        lua_pushcfunction(L, SharedEq);
        lua_setfield(L, -2, "__eq");
    }
    // Last, so a class can replace the defaults set above, such as __tostring or __eq.
    for (const ClassInfo* c : chain) {
        for (const auto& [name, f] : c->metamethods) {
            lua_pushcfunction(L, f);
            lua_setfield(L, -2, name.c_str());
        }
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, cls);
}

// Lua owns the memory: one block holds the Box with the extra bytes behind it. The Box is
// constructed before the metatable is attached, since from then on BoxGc may run on it.
Box* NewBox(lua_State* L, const ClassInfo* cls, std::size_t extra) {
    void* memory = lua_newuserdatauv(L, sizeof(Box) + extra, 0);
    Box* box = new (memory) Box;
    box->cls = cls;
    PushMetatable(L, cls);
    lua_setmetatable(L, -2);
    return box;
}

void OpenClass(lua_State* L, const ClassInfo* cls) {
    PushPath(L, cls->name);  // the class table (reused if a namespace made it first)
    const int table = lua_gettop(L);
    const auto chain = ChainRootFirst(cls);
    // Kept apart from the class table: a property stored there would be found directly, and its
    // getter and setter would be skipped.
    lua_newtable(L);  // static properties
    // Statics of the bases are copied into this class's table. A field that a script later adds to
    // a base table therefore does not show up in the derived one.
    for (const ClassInfo* c : chain) {
        for (const auto& [name, set] : c->statics) {
            PushCallable(L, *set);
            lua_setfield(L, table, name.c_str());
        }
        for (const auto& [name, f] : c->rawStatics) {
            lua_pushcfunction(L, f);
            lua_setfield(L, table, name.c_str());
        }
        for (const auto& [name, p] : c->staticProperties) {
            lua_pushlightuserdata(L, p.get());
            lua_setfield(L, -2, name.c_str());
        }
    }
    lua_newtable(L);  // the class table's metatable
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, StaticIndexThunk, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, StaticNewIndexThunk, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_pushcclosure(L, ConstructThunk, 1);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, table);
    lua_pop(L, 1);

    // Records the class table in both directions, for ClassOf and for pushing a ClassInfo*.
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassTablesKey);
    lua_pushvalue(L, table);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassByInfoKey);
    lua_pushvalue(L, table);
    lua_rawsetp(L, -2, cls);
    lua_pop(L, 2);

    PushMetatable(L, cls);
    lua_pop(L, 1);
}

int OpenAll(lua_State* L) {
    return Guarded(L, [](lua_State* L) {
        // These registry tables have to exist before the first class opens, because OpenClass
        // stores into two of them. The "v" mode lets a userdata be collected although the object
        // cache still refers to it.
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectsKey);
        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kClassTablesKey);
        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kClassByInfoKey);
        lua_pushcfunction(L, IsNullThunk);
        lua_setglobal(L, "IsNull");

        Registry& r = Reg();
        for (const auto& cls : r.classes) OpenClass(L, cls.get());
        for (const EnumEntry& e : r.enums) {
            // PushPath reuses existing tables, so a dotted name can place an enumeration inside a
            // class table opened just before.
            PushPath(L, e.name);
            for (const auto& [k, v] : e.values) {
                lua_pushinteger(L, static_cast<lua_Integer>(v));
                lua_setfield(L, -2, k.c_str());
            }
            lua_pop(L, 1);
        }
        // A copy: a module may register more modules (for later states).
        const auto modules = r.modules;
        for (const auto& open : modules) open(L);
        return 0;
    });
}

}  // namespace

// ------------------------------------------------------------ ClassInfo

const ClassInfo* ClassInfo::FindBase() const {
    // A declared base counts when it is registered; otherwise the search falls through to Object.
    // The type test there keeps Object from becoming its own base, which would make the chain
    // endless.
    if (baseType) {
        if (const ClassInfo* b = FindClass(*baseType)) return base_ = b;
    }
    // Engine objects whose bases are not bound still answer Object's members.
    if (kind == ClassKind::Object && type != std::type_index(typeid(Object))) return base_ = FindClass(typeid(Object));
    return nullptr;
}

// Walks towards the root and lets each toBase adjust the pointer, since a base subobject may lie
// at another address. The result is null when target is not on the chain or a step before it has
// no conversion.
void* ClassInfo::CastTo(void* p, const ClassInfo* target) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->Base()) {
        if (c == target) return p;
        if (c->toBase == nullptr) return nullptr;
        p = c->toBase(p);
    }
    return nullptr;
}

// ------------------------------------------------------------ registry

ClassInfo& RegisterClass(std::type_index type, std::string_view name, ClassKind kind) {
    Registry& r = Reg();
    // Registering a type again returns the first record and ignores the new name and kind.
    if (auto it = r.byType.find(type); it != r.byType.end()) return *it->second;
    auto info = std::make_unique<ClassInfo>(type);
    info->name = std::string(name);
    info->kind = kind;
    ClassInfo* raw = info.get();
    r.classes.push_back(std::move(info));
    r.byType[type] = raw;
    // If two types use one name, the later one takes this entry; both stay reachable by type.
    r.byName[raw->name] = raw;
    return *raw;
}

const ClassInfo* FindClass(std::type_index type) {
    const Registry& r = Reg();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

const ClassInfo* FindClassByName(std::string_view name) {
    const Registry& r = Reg();
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

void RegisterEnum(std::string_view name, std::vector<std::pair<std::string, std::int64_t>> values) {
    Reg().enums.push_back({std::string(name), std::move(values)});
}

void RegisterExtension(std::type_index type, std::function<void(ClassInfo&)> apply) {
    Reg().extensions.push_back({type, std::move(apply)});
}

namespace {

// Static initialisers run in no fixed order across files, so an extension
// may be registered before the class it extends: it waits here until the
// registry is first used, when every binding block has run.
void ApplyExtensions() {
    Registry& r = Reg();
    if (r.extensions.empty()) return;
    // Taken out before the loop, so an extension is applied once, and one registered from inside
    // apply goes to the emptied vector rather than the one being walked.
    auto pending = std::move(r.extensions);
    r.extensions.clear();
    for (auto& e : pending) {
        auto it = r.byType.find(e.type);
        if (it == r.byType.end()) {
            Debug::LogError(std::string("Lua bindings: members added to an unbound type are dropped (") +
                            e.type.name() + ")");
            continue;
        }
        e.apply(*it->second);
    }
}

}  // namespace

// Applies waiting extensions first, so the caller sees their members even if no state has been
// opened yet.
void ForEachClass(const std::function<void(const ClassInfo&)>& fn) {
    ApplyExtensions();
    for (const auto& cls : Reg().classes) fn(*cls);
}

void ForEachEnum(const std::function<void(std::string_view, const std::vector<std::pair<std::string, std::int64_t>>&)>& fn) {
    for (const EnumEntry& e : Reg().enums) fn(e.name, e.values);
}

void RegisterModule(std::function<void(lua_State*)> open) { Reg().modules.push_back(std::move(open)); }

// The protected call turns a Lua error into a log entry instead of a panic. Whatever was opened
// before the error stays in the state, and the remaining classes, enumerations and modules are
// missing from it.
void OpenModules(lua_State* L) {
    ApplyExtensions();
    lua_pushcfunction(L, OpenAll);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        Debug::LogError(std::string("LUA ERROR: opening the registered modules: ") + (message ? message : "?"));
        lua_pop(L, 1);
    }
}

// ------------------------------------------------------------ failures

BoundFailure& CurrentFailure() {
    // One per thread. It keeps the error text outside any C++ object on the stack, because
    // lua_error may leave by longjmp, which runs no destructors.
    static thread_local BoundFailure failure;
    return failure;
}

// Copies into a fixed buffer, so it needs no allocation and cannot throw. A longer message is cut
// to leave room for the terminator; message must not be null.
void KeepFailure(BoundFailure::Kind kind, int index, const char* message) noexcept {
    BoundFailure& f = CurrentFailure();
    f.kind = kind;
    f.index = index;
    std::size_t n = std::strlen(message);
    if (n >= sizeof f.message) n = sizeof f.message - 1;
    std::memcpy(f.message, message, n);
    f.message[n] = '\0';
}

// Argument and Binder errors get the script position from luaL_where, as in "x.lua:3: bad argument
// #1 to 'GetTouch' (integer expected, got string)". Plain messages go out unchanged.
void RaiseFailure(lua_State* L, const char* name) {
    const BoundFailure& f = CurrentFailure();
    switch (f.kind) {
        case BoundFailure::Kind::Argument:
            luaL_where(L, 1);
            lua_pushfstring(L, "bad argument #%d to '%s' (%s)", f.index, name, f.message);
            lua_concat(L, 2);
            break;
        case BoundFailure::Kind::Binder:
            luaL_where(L, 1);
            lua_pushstring(L, f.message);
            lua_concat(L, 2);
            break;
        case BoundFailure::Kind::Plain: lua_pushstring(L, f.message); break;
    }
    lua_error(L);
    std::abort();  // lua_error does not return
}

// ------------------------------------------------------------ stack helpers

const ClassInfo* ClassOf(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
    // Made absolute because the push below would shift what a negative index refers to.
    idx = lua_absindex(L, idx);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassTablesKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    // A table that is not a class table gives nil here, which lua_touserdata reads as null.
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return cls;
}

void Stack<const ClassInfo*>::Push(lua_State* L, const ClassInfo* c) {
    if (c == nullptr || lua_rawgetp(L, LUA_REGISTRYINDEX, &kClassByInfoKey) != LUA_TTABLE) {
        if (c != nullptr) lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    lua_rawgetp(L, -1, c);
    lua_remove(L, -2);
}

// Reuses the object's userdata while Lua still has it, so repeated pushes give the same value and
// plain == works. Once that one is collected, the next push builds a new box.
void PushObject(lua_State* L, Object* object, const ClassInfo* hint) {
    if (object == nullptr || object->registrySlot() == 0) {
        lua_pushnil(L);
        return;
    }
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectsKey);
    const int cache = lua_gettop(L);
    const lua_Integer id = object->GetInstanceID();
    if (lua_rawgeti(L, cache, id) == LUA_TUSERDATA) {
        lua_remove(L, cache);
        return;
    }
    lua_pop(L, 1);
    const ClassInfo* cls = FindClass(typeid(*object));
    // An unregistered C++ type may still carry a registered type name; the
    // name counts only when the object really is of that class.
    if (cls == nullptr) cls = FindClassByName(object->GetTypeName());
    // The order of choice is the dynamic type, the reported type name, the caller's hint, then
    // Object. The instance test matters for the second, where a name alone proves nothing about
    // the C++ type.
    if (cls == nullptr || cls->kind != ClassKind::Object || cls->isInstance == nullptr || !cls->isInstance(object))
        cls = hint;
    if (cls == nullptr) cls = FindClass(typeid(Object));
    Box* box = NewBox(L, cls, 0);
    box->handle.Reset(object);
    // For an asset the box also holds a Ref, which is given up when the box is collected.
    if (auto* asset = dynamic_cast<Asset*>(object)) box->asset = Ref<Asset>(asset);
    // One copy goes into the cache; the other remains on the stack as the result.
    lua_pushvalue(L, -1);
    lua_rawseti(L, cache, id);
    lua_remove(L, cache);
}

// Each call makes a new box, so equality of shared objects rests on SharedEq. ptr must already
// point to cls's type, as nothing is converted here.
void PushShared(lua_State* L, std::shared_ptr<void> owner, void* ptr, const ClassInfo* cls) {
    Box* box = NewBox(L, cls, 0);
    box->owner = std::move(owner);
    box->ptr = ptr;
}

void* PushValueStorage(lua_State* L, const ClassInfo* cls) {
    const std::size_t align = cls->valueAlign;
    Box* box = NewBox(L, cls, cls->valueSize + align);
    // Rounds up to a multiple of align: 1000 with align 16 gives (1000 + 15) / 16 * 16 = 1008. At
    // most align - 1 bytes are skipped, which the extra align bytes in the request cover. align
    // must not be zero.
    auto address = reinterpret_cast<std::uintptr_t>(box + 1);
    address = (address + align - 1) / align * align;
    // Not yet constructed: __gc must not destroy it if construction throws.
    box->ptr = nullptr;
    // The caller has to store this address in box->ptr after constructing the value; while ptr is
    // null, BoxGc runs no destructor for it.
    return reinterpret_cast<void*>(address);
}

std::string DescribeLuaValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE: return "no value";
        case LUA_TNUMBER: return lua_isinteger(L, idx) ? "integer" : "number";
        case LUA_TUSERDATA:
            if (Box* box = ToBox(L, idx)) {
                if (box->cls->kind == ClassKind::Object && box->handle.get() == nullptr)
                    return "destroyed " + box->cls->name;
                return box->cls->name;
            }
            return "userdata";
        case LUA_TTABLE:
            if (const ClassInfo* c = ClassOf(L, idx)) return "class " + c->name;
            return "table";
        default: return luaL_typename(L, idx);
    }
}

void ThrowExpected(lua_State* L, int idx, std::string_view expected) {
    // The index is made absolute because it is reported as the argument number: -1 on a stack of
    // three becomes 3.
    throw ArgError(lua_absindex(L, idx), std::string(expected) + " expected, got " + DescribeLuaValue(L, idx));
}

void ThrowDestroyed(const ClassInfo* cls) {
    throw BindError("The object of type '" + cls->name +
                    "' has been destroyed but you are still trying to access it.");
}

// Accepts 3 and 3.0, but not 3.5 or the string "3". The type test comes first because
// lua_tointegerx would convert the string.
bool IsInteger(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return false;
    if (lua_isinteger(L, idx)) return true;
    int exact = 0;
    lua_tointegerx(L, idx, &exact);
    return exact != 0;
}

// Follows the rule of IsInteger with a message for each failure: "3" is the wrong type, 3.5 is a
// number without an integer representation.
std::int64_t CheckInteger(lua_State* L, int idx) {
    if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
    if (lua_type(L, idx) != LUA_TNUMBER) ThrowExpected(L, idx, "integer");
    int exact = 0;
    const lua_Integer v = lua_tointegerx(L, idx, &exact);
    if (!exact) throw ArgError(lua_absindex(L, idx), "number has no integer representation");
    return static_cast<std::int64_t>(v);
}

bool IsCallableValue(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TFUNCTION) return true;
    // Nothing is pushed when the field is missing, so only the other path pops. Class tables count
    // as callable through their __call.
    if (luaL_getmetafield(L, idx, "__call") == LUA_TNIL) return false;
    lua_pop(L, 1);
    return true;
}

void LogBadCallbackResult(lua_State* L, const std::string& expected) {
    // Expects the callback's result on top of the stack and leaves it there.
    Debug::LogError("LUA ERROR: a callback returned " + DescribeLuaValue(L, -1) + " where " + expected +
                    " was expected");
}

namespace {

// A math value in a value box, as the variant of its type.
template <typename T>
bool ValueOf(const Box* box, Variant& out) {
    // The cast below relies on this exact type match. A null ptr means that the box holds no
    // constructed value.
    if (box->cls->type != std::type_index(typeid(T)) || box->ptr == nullptr) return false;
    out = Variant(*static_cast<const T*>(box->ptr));
    return true;
}

template <typename T>
bool PushValueIfRegistered(lua_State* L, const T& v) {
    // Returns without pushing anything, so PushVariant can throw with its own message.
    if (StaticClass<T>() == nullptr) return false;
    PushByValue(L, v);
    return true;
}

// Lists and records are made of shared immutable parts: a list holding
// itself cannot be built, so the depth only guards against very deep data.
constexpr int kMaxVariantDepth = 64;

void PushVariant(lua_State* L, const Variant& v, int depth);

}  // namespace

// Integers and floats are kept apart, so 1 and 1.0 each come back to Lua with the subtype they
// had.
Variant Stack<Variant>::Get(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return {};
        case LUA_TBOOLEAN: return Variant(lua_toboolean(L, idx) != 0);
        case LUA_TNUMBER:
            if (lua_isinteger(L, idx)) return Variant(static_cast<std::int64_t>(lua_tointeger(L, idx)));
            return Variant(static_cast<double>(lua_tonumber(L, idx)));
        case LUA_TSTRING: return Variant(CheckStringView(L, idx));
        default: break;
    }
    if (Box* box = ToBox(L, idx)) {
        if (box->cls->kind == ClassKind::Object) return Variant(box->handle.get());
        Variant out;
        // The first ValueOf with a matching type fills out. Any other value class falls through
        // and travels as a LuaRef.
        if (box->cls->kind == ClassKind::Value &&
            (ValueOf<Vector2>(box, out) || ValueOf<Vector3>(box, out) || ValueOf<Vector4>(box, out) ||
             ValueOf<Quaternion>(box, out) || ValueOf<Color>(box, out) || ValueOf<Rect>(box, out)))
            return out;
        if (box->cls->kind == ClassKind::Shared && box->owner) {
            SharedRecord record;
            // The aliasing constructor shares the box's control block: the instance stays alive,
            // and SharedEq still holds after a round trip.
            record.ptr = std::shared_ptr<void>(box->owner, box->ptr);
            record.type = box->cls->type;
            return Variant(std::move(record));
        }
    }
    // Tables, functions and other script values travel as references
    // tagged with this state.
    return Variant(SharedRecord{std::make_shared<LuaRef>(L, idx), typeid(LuaRef)});
}

namespace {

void PushVariant(lua_State* L, const Variant& v, int depth) {
    // The outermost value has depth 0, so 65 nested levels pass and the next one throws.
    if (depth > kMaxVariantDepth) throw BindError("a message value is nested too deeply");
    // Asked for at each level, because a table, a key and the nested value are on the stack
    // together.
    luaL_checkstack(L, 4, "pushing a message value");
    std::visit(
        [L, depth](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) lua_pushnil(L);
            else if constexpr (std::is_same_v<X, bool>) lua_pushboolean(L, x ? 1 : 0);
            else if constexpr (std::is_same_v<X, std::int64_t>) lua_pushinteger(L, static_cast<lua_Integer>(x));
            else if constexpr (std::is_same_v<X, double>) lua_pushnumber(L, x);
            else if constexpr (std::is_same_v<X, std::string>) lua_pushlstring(L, x.data(), x.size());
            else if constexpr (std::is_same_v<X, SharedRecord>) {
                if (x.type == std::type_index(typeid(LuaRef))) {
                    // Only the state that made a reference reads it.
                    const auto* ref = static_cast<const LuaRef*>(x.ptr.get());
                    if (ref == nullptr || ref->state() != LuaState::From(L) || !ref->PushTo(L)) lua_pushnil(L);
                    return;
                }
                // The record carries just a type, so its class is looked up again. The kind test
                // is needed because PushShared builds a box with an owner.
                const ClassInfo* cls = FindClass(x.type);
                if (cls == nullptr || cls->kind != ClassKind::Shared)
                    throw BindError(std::string("a message record of type '") + x.type.name() +
                                    "' is not a registered shared class");
                PushShared(L, x.ptr, x.ptr.get(), cls);
            } else if constexpr (std::is_same_v<X, Variant::List>) {
                const int n = x ? static_cast<int>(x->size()) : 0;
                lua_createtable(L, n, 0);
                for (int i = 0; i < n; ++i) {
                    PushVariant(L, (*x)[static_cast<std::size_t>(i)], depth + 1);
                    // C++ index 0 becomes Lua index 1. An element that pushes nil leaves a hole in
                    // the table.
                    lua_rawseti(L, -2, i + 1);
                }
            } else if constexpr (std::is_same_v<X, Variant::Record>) {
                lua_createtable(L, 0, x ? static_cast<int>(x->size()) : 0);
                if (x)
                    for (const auto& [k, item] : *x) {
                        lua_pushlstring(L, k.data(), k.size());
                        PushVariant(L, item, depth + 1);
                        // An item that pushes nil leaves its key absent from the table.
                        lua_rawset(L, -3);
                    }
            } else if constexpr (std::is_same_v<X, Handle<Object>>) {
                PushObject(L, x.get(), nullptr);
            } else {
                if (!PushValueIfRegistered(L, x)) throw BindError("a message value's type is not registered");
            }
        },
        v.storage());
}

}  // namespace

void Stack<Variant>::Push(lua_State* L, const Variant& v) { PushVariant(L, v, 0); }

// Object's own members: every engine class inherits them.
VELOR_LUA_BINDINGS(Object) {
    // FindBase falls back to this class for engine objects without a bound base, and PushMetatable
    // then copies these members into their metatables.
    Class<Object>("Object")
        .Property("name", &Object::name, &Object::set_name)
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Method("ToString", &Object::ToString);
}

}  // namespace engine::lua
