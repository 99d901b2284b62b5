#pragma once
// `velor docs`: writes, or checks, the generated reference documents: the
// Lua API reference (docs/lua-reference.md) and the component field tables
// inside docs/formats.md. Both are read from the live registries, so every
// binding and component the program links in appears without an edit here.
#include <string>
#include <vector>

namespace velor {

// Arguments after "docs": --out DIR or --check DIR. Returns 0 on success,
// 1 when a file could not be written or (--check) a checked-in file differs
// from what this build generates, 2 for bad usage. --help prints DocsUsage().
int DocsCommand(const std::vector<std::string>& args);

// The usage text of `velor docs`.
const char* DocsUsage();

// The markers around the generated section of formats.md.
inline constexpr const char* kFieldsBegin = "<!-- generated: component fields -->";
inline constexpr const char* kFieldsEnd = "<!-- end generated -->";

// `document` with the text between the markers replaced by `body`; throws
// std::runtime_error when the markers are missing or out of order.
std::string ReplaceGeneratedSection(const std::string& document, const std::string& body);

}  // namespace velor
