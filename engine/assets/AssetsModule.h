#pragma once
// The assets folder's per-runtime state: the open bundles, the package's
// Resources index and what it loaded, the shader registry and the built-in
// textures. Each runtime starts with none of them open or loaded.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Module.h"
#include "engine/core/Runtime.h"

namespace engine {

// Resources' view of the package's Resources folder (Resources.cpp).
struct ResourceState {
    bool indexed = false;
    std::filesystem::path root;
    // path without extension, lower case -> files (relative, with extension)
    std::multimap<std::string, std::string> files;
    std::map<std::string, Handle<Asset>> loaded;

    // Registers app.json "scenes" (package-relative documents, in build
    // order) with the scene manager.
    static void AddBuildScenes(const std::filesystem::path& package);
};

struct BuiltInTextures {
    Ref<Texture2D> white, black, clear;
};

class AssetsModule final : public Module {
public:
    static AssetsModule& Get() { return Runtime::Get().module<AssetsModule>(); }

    void Start(Runtime& runtime) override;

    std::vector<Handle<AssetBundle>> openBundles;
    ResourceState resources;
    std::map<std::string, Ref<Shader>, std::less<>> shaders;
    BuiltInTextures builtInTextures;
};

}  // namespace engine
