/*
 * Exercises the shader registry, shader property ids and the property table of a material. Shaders
 * are found by exact name and belong to the current runtime, whereas property ids keep their value
 * across a restart. The material tests write properties by name and read them back by name, by id
 * or through shortcuts such as color and mainTexture, which use the same entries. The last tests
 * cover ownership: a clone has a table of its own, and a material keeps its texture loaded until
 * one of the two is destroyed.
 */
#include "engine/assets/Material.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/Shader.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

// This fixture and the next add nothing to the base; they only give material and shader tests
// separate suite names over the same runtime setup.
class AssetMaterial : public RuntimeTest {};
class AssetShader : public RuntimeTest {};

TEST_F(AssetShader, FindReturnsRegisteredShadersForThisRuntime) {
    EXPECT_EQ(Shader::Find("Custom/Panel"), nullptr);
    Shader* ui = Shader::Register("Custom/Panel", Shader::kTransparentQueue);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetTypeName(), "Shader");
    EXPECT_EQ(ui->name(), "Custom/Panel");
    EXPECT_EQ(ui->renderQueue(), 3000);
    EXPECT_EQ(Shader::Find("Custom/Panel"), ui);
    // The second call leaves out the queue and still gets the existing pointer, so callers may
    // register without looking the name up first.
    EXPECT_EQ(Shader::Register("Custom/Panel"), ui) << "registering twice gives the same shader";
    EXPECT_EQ(Shader::Find("custom/panel"), nullptr) << "names are exact";
    EXPECT_EQ(Asset::UnloadUnused(), 0u) << "the registry holds its shaders";

    // A destroyed shader frees its name.
    Object::Destroy(ui);
    EXPECT_EQ(Shader::Find("Custom/Panel"), nullptr);
    Shader* again = Shader::Register("Custom/Panel");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Shader::Find("Custom/Panel"), again);

    Restart();
    EXPECT_EQ(Shader::Find("Custom/Panel"), nullptr) << "a new runtime starts with none";
}

TEST_F(AssetShader, PropertyIdsAreStableAndDistinct) {
    const int color = Shader::PropertyToID("_Color");
    const int tex = Shader::PropertyToID("_MainTex");
    EXPECT_NE(color, tex);
    EXPECT_EQ(Shader::PropertyToID("_Color"), color);
    EXPECT_EQ(Shader::PropertyName(tex), "_MainTex");
    // An id that was never handed out gives an empty name instead of an error.
    EXPECT_EQ(Shader::PropertyName(-1), "");
    Restart();
    // Because the id survives a restart, code may keep it in a variable that outlives the runtime.
    EXPECT_EQ(Shader::PropertyToID("_Color"), color) << "ids outlive runtimes";
}

TEST_F(AssetMaterial, PropertiesRoundTripByNameAndId) {
    Material* m = Asset::Create<Material>(Shader::Register("Sprites/Default"), "mat");
    EXPECT_EQ(m->GetTypeName(), "Material");
    EXPECT_EQ(m->name(), "mat");
    EXPECT_EQ(m->shader(), Shader::Find("Sprites/Default"));
    Texture2D* tex = Asset::Create<Texture2D>(2, 2);

    m->SetFloat("_Cutoff", 0.25f);
    m->SetInt("_Stencil", 7);
    m->SetColor("_TintColor", Color(0.1f, 0.2f, 0.3f, 0.4f));
    m->SetVector("_Params", Vector4(1, 2, 3, 4));
    m->SetTexture("_AlphaTex", tex);
    m->SetTextureScale("_AlphaTex", {2, 3});
    m->SetTextureOffset("_AlphaTex", {0.5f, 0.25f});

    EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.25f);
    EXPECT_EQ(m->GetInt("_Stencil"), 7);
    EXPECT_EQ(m->GetColor("_TintColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m->GetVector("_Params"), Vector4(1, 2, 3, 4));
    EXPECT_EQ(m->GetTexture("_AlphaTex"), tex);
    EXPECT_EQ(m->GetTextureScale("_AlphaTex"), Vector2(2, 3));
    EXPECT_EQ(m->GetTextureOffset("_AlphaTex"), Vector2(0.5f, 0.25f));
    // A name and its id address the same entry, so a value written by one can be read by the
    // other.
    EXPECT_FLOAT_EQ(m->GetFloat(Shader::PropertyToID("_Cutoff")), 0.25f);

    // Numbers read as each other, and so do colours and vectors.
    EXPECT_FLOAT_EQ(m->GetFloat("_Stencil"), 7.0f);
    // The conversion loses the fraction: 0.25 read as an integer is 0.
    EXPECT_EQ(m->GetInt("_Cutoff"), 0);
    EXPECT_EQ(m->GetVector("_TintColor"), Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m->GetColor("_Params"), Color(1, 2, 3, 4));

    // Unset properties read as zero; a texture slot starts untiled.
    EXPECT_TRUE(m->HasProperty("_Cutoff"));
    EXPECT_FALSE(m->HasProperty("_Nothing"));
    EXPECT_EQ(m->GetFloat("_Nothing"), 0.0f);
    EXPECT_EQ(m->GetColor("_Nothing"), Color::clear());
    // The entry exists but holds a number, so the texture read gives null and does not reinterpret
    // the value.
    EXPECT_EQ(m->GetTexture("_Cutoff"), nullptr);
    // An unset scale is the exception to reading as zero: its neutral value is one, while the
    // neutral offset is zero.
    EXPECT_EQ(m->GetTextureScale("_Nothing"), Vector2::one());
    EXPECT_EQ(m->GetTextureOffset("_Nothing"), Vector2::zero());

    // Setting another type replaces the value.
    m->SetFloat("_AlphaTex", 1.5f);
    EXPECT_EQ(m->GetTexture("_AlphaTex"), nullptr);
    EXPECT_FLOAT_EQ(m->GetFloat("_AlphaTex"), 1.5f);

    auto names = m->GetPropertyNames();
    // Sorted first so that the comparison does not depend on the order in which the table lists
    // its names.
    std::sort(names.begin(), names.end());
    // "_Nothing" is missing because reading a property creates no entry, and "_AlphaTex" is listed
    // once despite its change of type.
    EXPECT_EQ(names, (std::vector<std::string>{"_AlphaTex", "_Cutoff", "_Params", "_Stencil", "_TintColor"}));
    EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(AssetMaterial, NamedShortcutsAndRenderQueue) {
    Shader* shader = Shader::Register("UI/Default", Shader::kTransparentQueue);
    Material* m = Asset::Create<Material>(shader);
    Texture2D* tex = Asset::Create<Texture2D>(2, 2);
    m->set_color(Color::red());
    m->set_mainTexture(tex);
    m->set_mainTextureScale({2, 2});
    EXPECT_EQ(m->GetColor("_Color"), Color::red());
    EXPECT_EQ(m->color(), Color::red());
    EXPECT_EQ(m->GetTexture("_MainTex"), tex);
    EXPECT_EQ(m->mainTexture(), tex);
    EXPECT_EQ(m->mainTextureScale(), Vector2(2, 2));

    EXPECT_EQ(m->renderQueue(), 3000) << "from the shader";
    // A queue set on the material takes precedence over the shader's 3000.
    m->set_renderQueue(2450);
    EXPECT_EQ(m->renderQueue(), 2450);
    // -1 removes the material's own queue, so the shader's value shows through again.
    m->set_renderQueue(-1);
    EXPECT_EQ(m->renderQueue(), 3000);
    m->set_shader(nullptr);
    EXPECT_EQ(m->shader(), nullptr);
    // With neither a queue of its own nor a shader, the material falls back to the geometry queue.
    EXPECT_EQ(m->renderQueue(), Shader::kGeometryQueue);

    const auto before = m->version();
    m->SetFloat("_X", 1);
    m->EnableKeyword("VK_UI_CLIP_RECT");
    // Two changes were made, so the version must rise by at least 2; a single step would mean that
    // the property or the keyword went uncounted.
    EXPECT_GT(m->version(), before + 1);
    EXPECT_TRUE(m->IsKeywordEnabled("VK_UI_CLIP_RECT"));
    m->DisableKeyword("VK_UI_CLIP_RECT");
    EXPECT_TRUE(m->shaderKeywords().empty());
}

TEST_F(AssetMaterial, CloneAndCopyAreIndependent) {
    Shader* a = Shader::Register("A");
    Shader* b = Shader::Register("B");
    Material* src = Asset::Create<Material>(a, "source");
    src->SetFloat("_F", 1);
    src->set_color(Color::blue());
    src->set_renderQueue(2100);
    src->EnableKeyword("K");

    Material* clone = Material::Clone(*src);
    ASSERT_NE(clone, src);
    // The clone keeps the name unchanged, with no suffix added.
    EXPECT_EQ(clone->name(), "source");
    EXPECT_EQ(clone->shader(), a);
    EXPECT_EQ(clone->renderQueue(), 2100);
    EXPECT_FLOAT_EQ(clone->GetFloat("_F"), 1);
    EXPECT_TRUE(clone->IsKeywordEnabled("K"));
    clone->SetFloat("_F", 2);
    EXPECT_FLOAT_EQ(src->GetFloat("_F"), 1) << "the clone has its own table";

    Material* other = Asset::Create<Material>(b, "other");
    other->SetFloat("_Old", 5);
    // The source is the clone, whose "_F" is now 2, so reading 2 below shows that the values come
    // from it and not from src. The copy replaces the whole table, which is why "_Old" disappears.
    other->CopyPropertiesFromMaterial(*clone);
    EXPECT_EQ(other->shader(), b) << "the shader stays";
    EXPECT_EQ(other->name(), "other");
    // The clone carries a queue of 2100, yet this material still reports the default, so a queue
    // is not among the copied properties.
    EXPECT_EQ(other->renderQueue(), Shader::kGeometryQueue);
    EXPECT_FLOAT_EQ(other->GetFloat("_F"), 2);
    EXPECT_EQ(other->color(), Color::blue());
    EXPECT_FALSE(other->HasProperty("_Old"));
    EXPECT_TRUE(other->IsKeywordEnabled("K"));
}

TEST_F(AssetMaterial, TexturesAreHeldAndReadNullOnceDestroyed) {
    Material* m = Asset::Create<Material>(nullptr);
    // This Ref makes the material itself count as used; otherwise UnloadUnused could take the
    // material and its texture together.
    Ref<Material> keep = m;
    Texture2D* tex = Asset::Create<Texture2D>(2, 2);
    // A Handle watches without keeping its object loaded, so it can show whether something else
    // still holds the texture.
    Handle<Texture2D> handle = tex;
    m->set_mainTexture(tex);
    Asset::UnloadUnused();
    EXPECT_FALSE(handle.IsNull()) << "the material holds its texture";
    Object::Destroy(tex);
    EXPECT_EQ(m->mainTexture(), nullptr);
    // Destroying the texture leaves the slot in place: the property still exists and simply reads
    // as null.
    EXPECT_TRUE(m->HasProperty("_MainTex"));

    // Destroying the material lets go of its textures at once.
    Texture2D* second = Asset::Create<Texture2D>(2, 2);
    Handle<Texture2D> secondHandle = second;
    m->SetTexture("_Mask", second);
    // The Ref named keep still points at the material here, so the second texture is let go by
    // Destroy itself and not by the last reference going away.
    Object::Destroy(m);
    Asset::UnloadUnused();
    EXPECT_TRUE(secondHandle.IsNull());
}

}  // namespace
