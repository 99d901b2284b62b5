#pragma once
// `velor serve`: the development content server. It serves a server tree
// built by `velor pack --server` and answers the catalogue request the way
// the real catalogue server does, on 127.0.0.1 only.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velor {

// Arguments after "serve"; returns the process exit code (2 for bad usage,
// 1 when the tree is missing or the port cannot be bound). Runs until SIGINT
// or SIGTERM, then prints a summary and returns 0.
int ServeCommand(const std::vector<std::string>& args);

const char* ServeUsage();

// The catalogue of a server tree for a language ("english", "chinese"):
// ROOT/catalogue_<lang>.json, else ROOT/catalogue.json, else an empty
// object, completed from the tree. Every pack folder ROOT/game/<pack>/ with
// a version folder holding AssetBundle/digests.json gets, for its highest
// such version, a "gameconfig" record ("mainapp": the "mainapp" record) with
// that "version" and the two manifest digests; the template's other members
// of the record stay. "gamelist" defaults to the sub-game packs, sorted.
// Throws std::runtime_error naming the file when a template or a digest file
// is not valid JSON.
nlohmann::json BuildCatalogue(const std::filesystem::path& root, const std::string& language);

}  // namespace velor
