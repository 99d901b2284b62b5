// A component field means the same whether it comes from a document, from
// Instantiate or from a script: all three go through the field's setter, and
// scripts read what the getter answers.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/log/LogCapture.h"
#include "support/LuaScripts.h"
#include "tests/engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

class DocumentFieldsTest : public scenetest::SceneFixture, public LuaScripts {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // 2 x 1 pixels at one pixel per unit: a 2 x 1 sprite.
        bar = Sprite::Create(SolidTexture(2, 1, Color::red()), Rect(0, 0, 2, 1), {0.5f, 0.5f}, 1.0f);
        options.fileName = "Assets/Test/fields.json";
        options.resolveAsset = [this](const std::string& path, const std::string&, const std::string&) -> Ref<Asset> {
            return path == "Assets/Test/bar.png" ? Ref<Asset>(bar) : nullptr;
        };
    }

    Sprite* bar = nullptr;
    DocumentOptions options;
};

// One object with a sliced sprite and a camera whose enumeration fields are
// given by number.
const char* const kDocument = R"json({"objects": [{
    "name": "FromDoc",
    "components": [
        {"type": "SpriteRenderer", "fields": {"drawMode": 1, "sprite": {"asset": "Assets/Test/bar.png"}}},
        {"type": "Camera", "fields": {"clearFlags": 2, "orthographic": true}}
    ]}]})json";

TEST_F(DocumentFieldsTest, SlicedSpriteFromDocumentMatchesTheSettersThroughLua) {
    LogCapture log;
    ASSERT_EQ(ObjectDocument::Load(*ObjectDocument::Parse(kDocument, options.fileName), nullptr, nullptr, options).size(),
              1u);
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
    auto* loaded = GameObject::Find("FromDoc")->GetComponent<SpriteRenderer>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->size(), Vector2(2, 1));  // set_drawMode / set_sprite took the sprite's size

    GameObjectTemplate* tpl = GameObjectTemplate::FromText(kDocument, "fields", options);
    ASSERT_NE(tpl, nullptr);
    tpl->Instantiate()->set_name("FromCopy");

    // The same settings through the setters, in both orders, read back as
    // the document's and the copy's.
    Script(R"lua(
        local doc = GameObject.Find("FromDoc"):GetComponent(SpriteRenderer)
        local copy = GameObject.Find("FromCopy"):GetComponent(SpriteRenderer)
        assert(doc.drawMode == SpriteDrawMode.Sliced and doc.sprite ~= nil)
        for _, modeFirst in ipairs({ true, false }) do
            local sr = GameObject.Create("Scripted"):AddComponent(SpriteRenderer)
            if modeFirst then
                sr.drawMode = SpriteDrawMode.Sliced
                sr.sprite = doc.sprite
            else
                sr.sprite = doc.sprite
                sr.drawMode = SpriteDrawMode.Sliced
            end
            assert(sr.size == Vector2(2, 1), tostring(sr.size))
            assert(doc.size == sr.size, tostring(doc.size))
            assert(copy.size == sr.size and copy.sprite == sr.sprite and copy.drawMode == sr.drawMode,
                   tostring(copy.size))
        end
    )lua");
}

TEST_F(DocumentFieldsTest, EnumerationFieldsByNumberReadBackThroughLua) {
    LogCapture log;
    ObjectDocument::Load(*ObjectDocument::Parse(kDocument, options.fileName), nullptr, nullptr, options);
    Script(R"lua(
        local cam = GameObject.Find("FromDoc"):GetComponent(Camera)
        assert(cam.clearFlags == CameraClearFlags.SolidColor and cam.orthographic)
    )lua");
    // The camera's setter guards the value for documents as it does for
    // scripts: a number outside the enumeration is logged and not stored.
    ObjectDocument::Load(Json::parse(R"json({"name": "Bad", "components": [
        {"type": "Camera", "fields": {"clearFlags": 9}}]})json"),
                         nullptr, nullptr, options);
    EXPECT_TRUE(log.Contains("is not a CameraClearFlags")) << log.Dump();
    EXPECT_EQ(GameObject::Find("Bad")->GetComponent<Camera>()->clearFlags(), CameraClearFlags::Skybox);
}

// Particle settings and enumerations given by name read back through Lua as
// the module setters leave the same values.
TEST_F(DocumentFieldsTest, ParticleSystemAndNamedEnumerationsFromDocumentMatchTheSettersThroughLua) {
    LogCapture log;
    ObjectDocument::Load(Json::parse(R"json({"name": "Sparks", "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor"}},
        {"type": "ParticleSystem", "fields": {
            "main": {"duration": 2, "loop": false, "startSpeed": {"constant": 4},
                     "startLifetime": {"mode": "TwoConstants", "constantMin": 1, "constantMax": 3},
                     "simulationSpace": "World", "maxParticles": 50},
            "emission": {"rateOverTime": {"constant": 0}, "bursts": [{"time": 0.5, "count": {"constant": 3}}]},
            "shape": {"shapeType": "Circle", "radius": 2},
            "randomSeed": 42, "useAutoRandomSeed": false}}]})json"),
                         nullptr, nullptr, options);
    EXPECT_EQ(log.ErrorCount() + log.Count(LogType::Warning), 0) << log.Dump();
    Script(R"lua(
        local go = GameObject.Find("Sparks")
        assert(go:GetComponent(Camera).clearFlags == CameraClearFlags.SolidColor)
        local doc = go:GetComponent(ParticleSystem)
        local ps = GameObject.Create("Scripted"):AddComponent(ParticleSystem)
        ps.main.duration = 2
        ps.main.loop = false
        ps.main.startSpeed = ParticleSystem.MinMaxCurve(4)
        ps.main.startLifetime = ParticleSystem.MinMaxCurve(1, 3)
        ps.main.simulationSpace = ParticleSystemSimulationSpace.World
        ps.main.maxParticles = 50
        ps.emission.rateOverTime = ParticleSystem.MinMaxCurve(0)
        ps.emission:SetBursts({ ParticleSystem.Burst(0.5, 3) })
        ps.shape.shapeType = ParticleSystemShapeType.Circle
        ps.shape.radius = 2
        ps.randomSeed = 42
        ps.useAutoRandomSeed = false
        for _, p in ipairs({ doc, ps }) do
            local m = p.main
            assert(m.duration == 2 and m.loop == false and m.maxParticles == 50, tostring(m.duration))
            assert(m.startSpeed.constant == 4 and m.startLifetime.mode == ParticleSystemCurveMode.TwoConstants)
            assert(m.startLifetime.constantMin == 1 and m.startLifetime.constantMax == 3)
            assert(m.simulationSpace == ParticleSystemSimulationSpace.World)
            assert(p.emission.rateOverTime.constant == 0 and p.emission.burstCount == 1)
            assert(p.shape.shapeType == ParticleSystemShapeType.Circle and p.shape.radius == 2)
            assert(p.randomSeed == 42 and p.useAutoRandomSeed == false)
        end
    )lua");
}

}  // namespace
}  // namespace engine
