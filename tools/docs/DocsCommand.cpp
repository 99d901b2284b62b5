#include "tools/docs/DocsCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaState.h"
#include "engine/time/Clock.h"

namespace velor {

namespace fs = std::filesystem;
using engine::lua::ClassInfo;
using engine::lua::ClassKind;
using engine::lua::PropertyInfo;

namespace {

const char* kDocsUsage = R"(usage: velor docs (--out DIR | --check DIR)

Generates the reference documents from the classes, enumerations and
component types this program registers:
  DIR/lua-reference.md   every bound class and enumeration
  DIR/formats.md         the text between "<!-- generated: component fields -->"
                         and "<!-- end generated -->" (the rest is kept)

  --out DIR     write the files
  --check DIR   compare the files in DIR with what would be written; exit 1
                naming the first stale file and line
  --help        show this text
)";

constexpr const char* kReferenceFile = "lua-reference.md";
constexpr const char* kFormatsFile = "formats.md";

// A table cell: pipes would end the cell, newlines the row.
std::string Cell(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string Code(const std::string& s) { return "`" + Cell(s) + "`"; }

const char* KindName(ClassKind kind) {
    switch (kind) {
        case ClassKind::Object: return "engine object (a checked handle; reads as null once destroyed)";
        case ClassKind::Shared: return "shared object (held by reference)";
        case ClassKind::Value: return "value type (copied on every pass)";
    }
    return "?";
}

std::string TypeOf(const PropertyInfo& p) { return p.typeName ? p.typeName() : "any"; }

// Other paths a script reaches a class table by (modules may alias one:
// MonoBehaviour is Behaviour), from the globals of an opened state.
std::map<const ClassInfo*, std::set<std::string>> FindAliases(lua_State* L) {
    std::map<const ClassInfo*, std::set<std::string>> aliases;
    std::set<const void*> seen;
    // Walks the table on top of the stack; leaves it there.
    auto walk = [&](auto& self, const std::string& prefix, int depth) -> void {
        if (depth > 8) return;
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
                const std::string key = lua_tostring(L, -2);
                const std::string path = prefix.empty() ? key : prefix + "." + key;
                if (const ClassInfo* cls = engine::lua::ClassOf(L, -1); cls != nullptr && path != cls->name)
                    aliases[cls].insert(path);
                const bool library = prefix.empty() && (key == "_G" || key == "package");
                if (!library && seen.insert(lua_topointer(L, -1)).second) self(self, path, depth + 1);
            }
            lua_pop(L, 1);
        }
    };
    lua_pushglobaltable(L);
    seen.insert(lua_topointer(L, -1));
    walk(walk, "", 0);
    lua_pop(L, 1);
    return aliases;
}

void PropertyTable(std::ostringstream& out, const char* title,
                   const std::map<std::string, std::unique_ptr<PropertyInfo>>& properties) {
    bool any = false;
    for (const auto& [name, p] : properties) {
        if (p->event) continue;
        if (!any) out << title << ":\n\n| name | type | access |\n|---|---|---|\n";
        any = true;
        out << "| " << Code(name) << " | " << Cell(TypeOf(*p)) << " | " << (p->set ? "read-write" : "read-only")
            << " |\n";
    }
    if (any) out << "\n";
}

void SignatureList(std::ostringstream& out, const char* title, const ClassInfo& cls,
                   const std::map<std::string, std::unique_ptr<engine::lua::OverloadSet>>& sets,
                   const std::map<std::string, lua_CFunction>& raw, const char* separator) {
    std::set<std::string> lines;
    for (const auto& [name, set] : sets)
        for (const auto& o : set->overloads) lines.insert(o.signature ? o.signature() : cls.name + separator + name + "(...)");
    for (const auto& [name, f] : raw) lines.insert(cls.name + separator + name + "(...)");
    if (lines.empty()) return;
    // Sorted by name, overloads of one name in their signatures' order.
    out << title << ":\n\n";
    for (const std::string& line : lines) out << "- " << Code(line) << "\n";
    out << "\n";
}

std::string LuaReference(lua_State* L) {
    std::vector<const ClassInfo*> classes;
    engine::lua::ForEachClass([&](const ClassInfo& c) { classes.push_back(&c); });
    std::stable_sort(classes.begin(), classes.end(), [](const ClassInfo* a, const ClassInfo* b) { return a->name < b->name; });
    const auto aliases = FindAliases(L);

    std::ostringstream out;
    out << "# Lua API reference\n\n"
           "<!-- Generated by `velor docs --out docs` from the live class registry; do not edit by hand. -->\n\n"
           "Every class and enumeration the program binds, as scripts see them. The\n"
           "conventions (containers, events, routines, naming) are in `lua-api.md`.\n"
           "Signatures name Lua types (`number`, `integer`, `string`, `boolean`,\n"
           "`{T}` for a list, `T?` for an optional argument, `out` for extra results).\n"
           "Members of a base class are listed once, under the base.\n\n"
           "## Classes\n\n";
    for (const ClassInfo* c : classes) {
        out << "### " << c->name << "\n\n";
        out << "- Kind: " << KindName(c->kind) << "\n";
        if (const ClassInfo* base = c->Base()) out << "- Base: " << Code(base->name) << "\n";
        if (auto it = aliases.find(c); it != aliases.end()) {
            out << "- Also reachable as:";
            for (const std::string& a : it->second) out << " " << Code(a);
            out << "\n";
        }
        out << "\n";
        std::set<std::string> constructors;
        if (c->constructors)
            for (const auto& o : c->constructors->overloads) constructors.insert(o.signature ? o.signature() : c->name + "(...)");
        if (c->rawConstructor) constructors.insert(c->name + "(...)");
        if (!constructors.empty()) {
            out << "Constructors:\n\n";
            for (const std::string& s : constructors) out << "- " << Code(s) << "\n";
            out << "\n";
        }
        PropertyTable(out, "Properties", c->properties);
        PropertyTable(out, "Static properties", c->staticProperties);
        SignatureList(out, "Methods", *c, c->methods, c->rawMethods, ":");
        SignatureList(out, "Static functions", *c, c->statics, c->rawStatics, ".");
        bool anyEvent = false;
        for (const auto* props : {&c->properties, &c->staticProperties}) {
            for (const auto& [name, p] : *props) {
                if (!p->event) continue;
                if (!anyEvent) out << "Events (`Add(fn)`, `Remove(fn)`):\n\n";
                anyEvent = true;
                const std::string where = props == &c->properties ? "obj." + name : c->name + "." + name;
                out << "- " << Code(where) << ": " << Code(TypeOf(*p)) << "\n";
            }
        }
        if (anyEvent) out << "\n";
        if (!c->metamethods.empty()) {
            out << "Metamethods:";
            for (const auto& [name, f] : c->metamethods) out << " " << Code(name);
            out << "\n\n";
        }
    }

    // An enumeration may be registered from more than one place: its table
    // holds every value given.
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> enums;
    engine::lua::ForEachEnum([&](std::string_view name, const std::vector<std::pair<std::string, std::int64_t>>& values) {
        auto& into = enums[std::string(name)];
        for (const auto& v : values)
            if (std::find(into.begin(), into.end(), v) == into.end()) into.push_back(v);
    });
    out << "## Enumerations\n\n";
    for (const auto& [name, values] : enums) {
        out << "### " << name << "\n\n| name | value |\n|---|---|\n";
        for (const auto& [k, v] : values) out << "| " << Code(k) << " | " << v << " |\n";
        out << "\n";
    }
    std::string text = out.str();
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
    return text;
}

std::string FieldType(const engine::FieldInfo& f) {
    std::string type = f.type;
    if (!f.enumNames.typeName.empty()) {
        type += f.enumNames.flags ? " (flags: " : " (";
        bool first = true;
        for (const engine::EnumName& e : f.enumNames.values) {
            type += (first ? "" : ", ") + std::string(e.name);
            first = false;
        }
        type += ")";
    }
    return type;
}

std::string ComponentFields() {
    std::ostringstream out;
    out << "\n<!-- Generated by `velor docs --out docs` from the component registry; do not edit by hand. -->\n\n"
           "Every component type a document can name, with its fields: the type as\n"
           "documents write it and the value a new component has when a document\n"
           "leaves the field out. Base types' fields are repeated in each type.\n\n";
    for (const engine::ComponentType* type : engine::ComponentType::All()) {
        out << "### " << type->name << "\n\n";
        const auto& fields = type->fields().fields;
        // A fresh component on an inactive object: no Awake has run, as
        // when a document fills in its fields.
        engine::GameObject* go = nullptr;
        engine::Component* c = nullptr;
        if (type->create) {
            go = engine::GameObject::Create("velor docs");
            go->SetActive(false);
            c = type == &engine::TypeOf<engine::Transform>() ? go->transform() : go->AddComponent(*type);
        }
        if (fields.empty()) {
            out << "No fields.\n\n";
        } else {
            out << "| field | type | default |\n|---|---|---|\n";
            for (const engine::FieldInfo& f : fields) {
                std::string value = "—";
                if (c != nullptr && f.write) value = Code(f.write(c).dump());
                out << "| " << Code(f.name) << " | " << Cell(FieldType(f)) << " | " << value << " |\n";
            }
            out << "\n";
        }
        if (!type->create) out << "Not created on its own (a base of other types).\n\n";
        if (go != nullptr) engine::Object::DestroyImmediate(go);
    }
    return out.str();
}

std::optional<std::string> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside and renamed into place: an interrupted run leaves the old file.
bool WriteFile(const fs::path& file, const std::string& text) {
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !(out.flush())) return false;
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// The first line where two texts differ, as "line N:\n- old\n+ new".
std::string FirstDifference(const std::string& have, const std::string& want) {
    std::istringstream a(have), b(want);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB) return "line " + std::to_string(line) + ": (the line ends differ)";
        if (moreA != moreB || la != lb) {
            std::string s = "line " + std::to_string(line) + ":\n";
            s += moreA ? "- " + la + "\n" : "- (end of file)\n";
            s += moreB ? "+ " + lb : "+ (end of file)";
            return s;
        }
    }
}

struct Generated {
    std::string reference;
    std::string fields;
};

// What this build generates, from a runtime and a Lua state made as a run
// makes them (a state opens every registered module).
Generated Generate() {
    const fs::path root = engine::MakeTempFolder("velor-docs");
    Generated g;
    {
        engine::RuntimeOptions options;
        options.dataPath = root / "data";
        options.cachePath = root / "cache";
        options.clock = std::make_shared<engine::ManualClock>();
        fs::create_directories(options.dataPath);
        fs::create_directories(options.cachePath);
        engine::Runtime runtime(options);
        engine::LuaState state;
        g.reference = LuaReference(state.raw());
        g.fields = ComponentFields();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return g;
}

}  // namespace

const char* DocsUsage() { return kDocsUsage; }

std::string ReplaceGeneratedSection(const std::string& document, const std::string& body) {
    const std::size_t begin = document.find(kFieldsBegin);
    if (begin == std::string::npos) throw std::runtime_error(std::string("no \"") + kFieldsBegin + "\" marker");
    const std::size_t bodyStart = begin + std::string_view(kFieldsBegin).size();
    const std::size_t end = document.find(kFieldsEnd, bodyStart);
    if (end == std::string::npos) throw std::runtime_error(std::string("no \"") + kFieldsEnd + "\" marker after the first");
    return document.substr(0, bodyStart) + body + document.substr(end);
}

int DocsCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kDocsUsage;
            return 0;
        }
    }
    std::string mode;
    fs::path dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--out" || args[i] == "--check") && mode.empty() && i + 1 < args.size()) {
            mode = args[i];
            dir = args[++i];
        } else {
            std::cerr << "velor docs: unexpected argument " << args[i] << " (see velor docs --help)\n";
            return 2;
        }
    }
    if (mode.empty()) {
        std::cerr << "velor docs: give --out DIR or --check DIR (see velor docs --help)\n";
        return 2;
    }

    // formats.md is written by hand around its generated section.
    const fs::path formatsPath = dir / kFormatsFile;
    const std::optional<std::string> formats = ReadFile(formatsPath);
    if (!formats) {
        std::cerr << "velor docs: cannot read " << formatsPath.string() << "\n";
        return 1;
    }
    const Generated g = Generate();
    std::string newFormats;
    try {
        newFormats = ReplaceGeneratedSection(*formats, g.fields);
    } catch (const std::exception& e) {
        std::cerr << "velor docs: " << formatsPath.string() << ": " << e.what() << "\n";
        return 1;
    }
    const std::vector<std::pair<fs::path, const std::string*>> files = {{dir / kReferenceFile, &g.reference},
                                                                       {formatsPath, &newFormats}};

    if (mode == "--out") {
        for (const auto& [file, text] : files) {
            if (!WriteFile(file, *text)) {
                std::cerr << "velor docs: cannot write " << file.string() << "\n";
                return 1;
            }
            std::cout << "wrote " << file.string() << "\n";
        }
        return 0;
    }
    bool stale = false;
    for (const auto& [file, text] : files) {
        const std::optional<std::string> have = ReadFile(file);
        if (have && *have == *text) continue;
        stale = true;
        std::cerr << "velor docs: " << file.string() << " is stale";
        if (have) std::cerr << " at " << FirstDifference(*have, *text) << "\n";
        else std::cerr << ": it is missing\n";
    }
    if (stale) {
        std::cerr << "velor docs: regenerate with: velor docs --out " << dir.string() << "\n";
        return 1;
    }
    std::cout << "velor docs: " << dir.string() << " is up to date\n";
    return 0;
}

}  // namespace velor
