/*
 * Lets scripts create, fill, query, load and save a record of downloaded bundles. Load and Save
 * resolve the script's path for reading and writing before the cache touches the file.
 */
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/DownloadCache.h"

namespace {

using AssetBundleBrowser::AssetBundlePacker::DownloadCache;
using engine::ScriptAccess;
using engine::ScriptPathString;

bool Load(DownloadCache* c, const std::string& file) { return c->Load(ScriptPathString(file, ScriptAccess::Read)); }
bool Save(const DownloadCache* c, const std::string& file) {
    return c->Save(ScriptPathString(file, ScriptAccess::Write));
}
// name -> hash of every record.
std::map<std::string, std::string> Records(const DownloadCache* c) {
    std::map<std::string, std::string> out;
    // Builds a fresh map on each read of AssetBundles, so changing the result leaves the cache
    // alone; new records go in through Add. Only the hash is copied from each record.
    for (const auto& [name, record] : c->Data.AssetBundles) out[name] = record.Hash;
    return out;
}

}  // namespace

VELOR_LUA_BINDINGS(DownloadCache) {
    using namespace engine::lua;
    Class<DownloadCache>("AssetBundleBrowser.AssetBundlePacker.DownloadCache")
        .Constructor<>()
        .Method("Load", &Load)
        .Method("Save", &Save)
        .Method("HasData", &DownloadCache::HasData)
        .Method("IsExist", &DownloadCache::IsExist)
        .Method("GetHash", &DownloadCache::GetHash)
        .Method("Add", &DownloadCache::Add)
        .Property("AssetBundles", &Records);
}
