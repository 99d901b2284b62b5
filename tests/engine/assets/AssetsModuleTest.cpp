/*
 * Checks that asset state lives and dies with the runtime that created it. One test fills a
 * runtime with a loaded bundle, a registered shader and the white texture, restarts it and looks
 * for leftovers. The other runs two runtimes in turn on different folders and checks that each
 * finds only its own resources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetsModule.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/host/TestRuntime.h"
#include "support/PackFixture.h"
#include "support/RuntimeTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class AssetsModuleTest : public RuntimeTest {};

TEST_F(AssetsModuleTest, BundlesShadersAndBuiltInTexturesBelongToOneRuntime) {
    PackFixture pack{"Paint", 1};
    pack.File("Assets/Game/Paint/Words.txt", "paint words").Bundle("paint/words_ab", {"Assets/Game/Paint/*"});
    const auto result = pack.Build(rt().root() / "packs");
    // A reference into result, which therefore has to stay alive until the last load below.
    const auto& packed = *result.Find("paint/words_ab");

    ASSERT_NE(AssetBundle::LoadFromFile(packed.file.string(), packed.crc), nullptr) << log().Dump();
    ASSERT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
    ASSERT_NE(Shader::Register("Test/Custom"), nullptr);
    Texture2D* white = Texture2D::whiteTexture();
    // The id is saved as a number so the texture from before the restart can be compared without
    // touching its pointer again.
    const int whiteId = white->GetInstanceID();
    EXPECT_EQ(Texture2D::whiteTexture(), white) << "one built-in texture per runtime";

    Restart();
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    // Loading the same file with the same crc would clash if the earlier bundle were still
    // registered.
    EXPECT_NE(AssetBundle::LoadFromFile(packed.file.string(), packed.crc), nullptr)
        << "opens again without a clash: " << log().Dump();
    EXPECT_EQ(Shader::Find("Test/Custom"), nullptr);
    ASSERT_NE(Texture2D::whiteTexture(), nullptr);
    EXPECT_NE(Texture2D::whiteTexture()->GetInstanceID(), whiteId);
    EXPECT_EQ(Texture2D::whiteTexture()->GetPixel(1, 1), Color::white());
}

TEST(AssetsModuleResources, EachRuntimeIndexesItsOwnPackage) {
    const fs::path root = MakeTempFolder("velor-assets-module");
    for (const char* name : {"first", "second"}) {
        fs::create_directories(root / name / "Resources");
        std::ofstream(root / name / "Resources" / (std::string(name) + ".txt")) << name;
    }
    {
        // The inner block destroys this runtime before the next one is constructed, and the folder
        // is removed only after both are gone.
        TestRuntime rt(root / "first");
        EXPECT_TRUE(Resources::Load("first"));
        EXPECT_FALSE(Resources::Load("second"));
    }
    {
        TestRuntime rt(root / "second");
        EXPECT_FALSE(Resources::Load("first")) << "the first runtime's index is gone";
        EXPECT_TRUE(Resources::Load("second"));
    }
    fs::remove_all(root);
}

}  // namespace
