// Bundle files from outside: open, load every asset and scene, unload.
#include <filesystem>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/core/SceneManager.h"
#include "engine/host/TestRuntime.h"
#include "fuzz/FuzzTarget.h"

// Writes the input to a file in a fresh runtime and takes it through a bundle's whole life, with a
// frame stepped after the scenes load and another after the unload.
VELOR_FUZZ_TARGET(bundle) {
    engine::TestRuntime rt;
    const std::filesystem::path file = rt.root() / "fuzz.bundle";
    {
        // The inner scope closes the stream, so the bytes are written out before LoadFromFile
        // opens the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(file.string());
    if (!bundle) return;
    for (const std::string& name : bundle->GetAllAssetNames()) bundle->LoadAsset(name);
    bundle->LoadAllAssets();
    for (const std::string& scene : bundle->GetAllScenePaths())
        engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Additive);
    rt.StepFrame();
    bundle->Unload(true);
    rt.StepFrame();
}
