// The small types beside the extensions: the input field that empties on
// selection, the curve asset, and the bundle path queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/AnimationCurveAsset.h"
#include "app/FocusInputFields.h"
#include "app/GameResourceManager.h"
#include "engine/app/Application.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventTestSupport.h"
#include "support/RuntimeTest.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

using FocusInput = EventSystemTest;

// Checks three unrelated helpers, each group under its own fixture alias: an input field emptied
// by selection, a curve stored as an asset, and queries about bundle files on disk. The first
// group needs the event system, since the emptying is set off by a change of the selected object;
// a Step must come before the selection so that the component can find its field.
TEST_F(FocusInput, SelectingTheObjectEmptiesItsField) {
    GameObject* go = GameObject::CreateWithTransform<RectTransform>("Name");
    auto* field = go->AddComponent<InputField>();
    auto* focus = go->AddComponent<FocusInputFields>();
    field->set_text("typed before");
    Step();  // Start finds the field
    EXPECT_EQ(focus->inputField.get(), field);
    EXPECT_EQ(field->text(), "typed before");

    system->SetSelectedGameObject(go);
    // No Step lies between selection and check: the field is emptied inside the selection call
    // itself.
    EXPECT_EQ(field->text(), "");

    field->set_text("again");
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(field->text(), "again") << "deselection leaves it";
    system->SetSelectedGameObject(go);
    EXPECT_EQ(field->text(), "");
}

TEST_F(FocusInput, WithoutAFieldSelectionDoesNothing) {
    GameObject* go = GameObject::CreateWithTransform<RectTransform>("Bare");
    go->AddComponent<FocusInputFields>();
    Step();
    system->SetSelectedGameObject(go);
    // The selection still goes through; the component with no field neither fails nor blocks it.
    EXPECT_EQ(system->currentSelectedGameObject(), go);
}

using CurveAsset = RuntimeTest;

TEST_F(CurveAsset, StartsLinearReadsItsCurveFromADocumentAndConverts) {
    auto* fresh = DataAsset::Create<VESKO::AnimationCurveAsset>();
    EXPECT_FLOAT_EQ(fresh->curve.Evaluate(0.25f), 0.25f);
    // With no asset the conversion falls back to the same straight line that a fresh asset starts
    // with.
    EXPECT_FLOAT_EQ(VESKO::AnimationCurveAsset::ToCurve(nullptr).Evaluate(0.5f), 0.5f);

    // Both keys hold 2 with level tangents, so the curve is 2 throughout. At 0.5 the default line
    // would give 0.5, so a document that was ignored can't pass.
    const Json doc = Json::parse(R"({"type": "VESKO.AnimationCurveAsset", "fields": {"curve": {"keys": [
        {"time": 0, "value": 2, "inTangent": 0, "outTangent": 0},
        {"time": 1, "value": 2, "inTangent": 0, "outTangent": 0}]}}})");
    DataAsset* loaded = DataAsset::FromDocument(doc, "flat", {});
    auto* asset = dynamic_cast<VESKO::AnimationCurveAsset*>(loaded);
    ASSERT_NE(asset, nullptr) << "registered under its full name";
    EXPECT_EQ(asset->ToString(), "flat");
    EXPECT_FLOAT_EQ(VESKO::AnimationCurveAsset::ToCurve(asset).Evaluate(0.5f), 2.0f);

    auto* made = VESKO::AnimationCurveAsset::FromCurve(AnimationCurve::Constant(0, 1, 7));
    EXPECT_FLOAT_EQ(made->curve.Evaluate(0.3f), 7.0f);
}

using BundlePaths = RuntimeTest;

TEST_F(BundlePaths, PathsUnderTheDataFolderAndReadiness) {
    using G = VESKO::GameResourceManager;
    EXPECT_EQ(G::RES_ROOT(), Application::persistentDataPath() + "/AssetBundle/");
    // The bundle name comes first and the folder second, but the folder leads in the path.
    EXPECT_EQ(G::GetAssetBundlePath("ui", "paint"), G::RES_ROOT() + "paint/ui");
    EXPECT_FALSE(G::CheckAssetBundleIsReady("ui"));
    fs::create_directories(G::RES_ROOT());
    std::ofstream(G::RES_ROOT() + "/ui") << "bundle";
    EXPECT_TRUE(G::CheckAssetBundleIsReady("ui"));

    // Names that would leave the bundle folder answer false even when
    // something is there.
    std::ofstream(Application::persistentDataPath() + "/outside") << "x";
    // This name resolves to the file just written, one level above the bundle folder. A plain
    // existence test would answer true, so false shows that the name itself is refused; the
    // absolute path below is refused likewise.
    EXPECT_FALSE(G::CheckAssetBundleIsReady("../outside"));
    EXPECT_FALSE(G::CheckAssetBundleIsReady(Application::persistentDataPath() + "/outside"));
    EXPECT_FALSE(G::CheckAssetBundleIsReady(""));
    EXPECT_FALSE(G::LoadScene("Main"));
    EXPECT_FALSE(G::CheckIsSceneReady("Main"));
    EXPECT_FALSE(G::GetSceneAssetBundles("Main").has_value());
}

}  // namespace
}  // namespace engine
