// Particle settings authored in documents: loading, Instantiate, bad values.
#include <gtest/gtest.h>

#include <string>

#include "support/DocumentBuilder.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/render/particles/ParticleSystemRenderer.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Good input for the loading test, mixing the accepted ways to write a value: a curve mode by name
// or as the number 3, a colour as a hex string or as three or four numbers. The shape record has
// no angle, the emission record no enabled flag and the first burst no cycleCount, so the values
// the test reads for those must come from the defaults.
Json SparksSettings() {
    return {
        {"main",
         {{"duration", 2},
          {"loop", false},
          {"startDelay", {{"constant", 0.25}}},
          {"startLifetime", {{"mode", "TwoConstants"}, {"constantMin", 1}, {"constantMax", 3}}},
          {"startSpeed", {{"constant", 4}}},
          {"startSize", {{"mode", 3}, {"constantMin", 0.5}, {"constantMax", 0.75}}},
          {"startColor", {{"mode", "TwoColors"}, {"colorMin", "#FF0000"}, {"colorMax", {0, 0, 1}}}},
          {"startRotation", {{"constant", 1.5}}},
          {"gravityModifier", 0.5},
          {"maxParticles", 50},
          {"simulationSpace", "World"},
          {"playOnAwake", false},
          {"simulationSpeed", 2},
          {"useUnscaledTime", true}}},
        {"emission",
         {{"rateOverTime", {{"constant", 12}}},
          {"bursts",
           {{{"time", 0}, {"count", {{"constant", 5}}}},
            {{"time", 0.5},
             {"count", {{"mode", "TwoConstants"}, {"constantMin", 2}, {"constantMax", 4}}},
             {"cycleCount", 3},
             {"repeatInterval", 0.25},
             {"probability", 0.5}}}}}},
        {"shape", {{"enabled", true}, {"shapeType", "Sphere"}, {"radius", 2}, {"radiusThickness", 0.5}, {"arc", 180}}},
        {"colorOverLifetime", {{"enabled", true}, {"startColor", {1, 1, 1, 1}}, {"endColor", {1, 0.5, 1, 0}}}},
        {"sizeOverLifetime", {{"enabled", true}, {"startSize", 1}, {"endSize", 0.25}}},
        {"randomSeed", 42},
        {"useAutoRandomSeed", false},
    };
}

// Turns settings written in a test into a loaded template, so a test states just the settings it
// is about. Loading reports its complaints through the log, so the tests check both the returned
// template and the logged messages.
class ParticleDocumentTest : public RuntimeTest {
protected:
    void SetUp() override {
        // This override hides the base version, and gtest calls only the override, so the runtime
        // set up by the base has to be started by hand.
        RuntimeTest::SetUp();
        // The loader puts this name at the front of its messages, and the tests for bad and
        // misspelt settings match it literally.
        options.fileName = "Assets/Test/sparks.prefab";
    }
    // Wraps the settings in a document with one object that carries both components, then loads
    // that object by name. With no renderer argument the renderer record is empty, so the
    // component exists with its defaults. Callers assert the result before they use root().
    Ref<GameObjectTemplate> Template(const Json& settings, const Json& renderer = Json::object()) {
        Json doc = DocumentOf(
            {ObjectDraft("Sparks").With("ParticleSystem", settings).With("ParticleSystemRenderer", renderer)});
        return GameObjectTemplate::FromDocument(doc, "Sparks", options);
    }
    // Compares the stored data module by module, so a failure names the module that differs but
    // not the member. Particles and playback state are left out: two systems may match here while
    // one plays and the other is stopped.
    static void ExpectSameSettings(const ParticleSystem& a, const ParticleSystem& b) {
        EXPECT_TRUE(a.mainData() == b.mainData());
        EXPECT_TRUE(a.emissionData() == b.emissionData());
        EXPECT_TRUE(a.shapeData() == b.shapeData());
        EXPECT_TRUE(a.colorOverLifetimeData() == b.colorOverLifetimeData());
        EXPECT_TRUE(a.sizeOverLifetimeData() == b.sizeOverLifetimeData());
        EXPECT_EQ(a.randomSeed(), b.randomSeed());
        EXPECT_EQ(a.useAutoRandomSeed(), b.useAutoRandomSeed());
    }
    DocumentOptions options;
};

// Follows one set of settings from the document to the template, from there to an instance, and on
// to a copy of that instance. Equal settings are then put to use: both copies play and must
// produce identical particles.
TEST_F(ParticleDocumentTest, SettingsLoadFromATemplateAndCopiesEqualTheOriginal) {
    Ref<GameObjectTemplate> tpl =
        Template(SparksSettings(), {{"renderMode", "HorizontalBillboard"}, {"sortMode", 2}});
    ASSERT_TRUE(tpl);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    // An unknown member is logged as a warning and not as an error, so a misspelt name in
    // SparksSettings would slip past the error count alone.
    EXPECT_EQ(log().Count(LogType::Warning), 0) << log().Dump();
    const ParticleSystem* original = tpl->root()->GetComponent<ParticleSystem>();
    ASSERT_NE(original, nullptr);

    const auto& main = original->mainData();
    // Plain equality is enough in this block, because the authored numbers are exactly
    // representable as floats.
    EXPECT_EQ(main.duration, 2.0f);
    EXPECT_FALSE(main.loop);
    EXPECT_EQ(main.startDelay.Evaluate(0.5f), 0.25f);
    EXPECT_EQ(main.startLifetime.mode, ParticleSystemCurveMode::TwoConstants);
    // The argument of Evaluate picks a point between the two constants: 0 gives constantMin, here
    // 1, and 1 gives constantMax, here 3. A constant curve ignores it.
    EXPECT_EQ(main.startLifetime.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(main.startLifetime.Evaluate(1.0f), 3.0f);
    EXPECT_EQ(main.startSpeed.Evaluate(0.5f), 4.0f);
    EXPECT_EQ(main.startSize.mode, ParticleSystemCurveMode::TwoConstants) << "a mode by number";
    EXPECT_EQ(main.startSize.Evaluate(1.0f), 0.75f);
    EXPECT_EQ(main.startColor.mode, ParticleSystemGradientMode::TwoColors);
    // Neither the hex string nor the three-number form states an alpha, and both must come out
    // opaque.
    EXPECT_TRUE(main.startColor.Evaluate(0.0f) == Color(1, 0, 0, 1));
    EXPECT_TRUE(main.startColor.Evaluate(1.0f) == Color(0, 0, 1, 1));
    EXPECT_EQ(main.startRotation.Evaluate(0.5f), 1.5f);
    EXPECT_EQ(main.gravityModifier, 0.5f);
    EXPECT_EQ(main.maxParticles, 50);
    EXPECT_EQ(main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_FALSE(main.playOnAwake);
    EXPECT_EQ(main.simulationSpeed, 2.0f);
    EXPECT_TRUE(main.useUnscaledTime);

    const auto& emission = original->emissionData();
    // The settings never mention this flag, so emission is on by default, unlike the lifetime
    // modules, which the document switches on itself.
    EXPECT_TRUE(emission.enabled);
    EXPECT_EQ(emission.rateOverTime.Evaluate(0.5f), 12.0f);
    // A hard assert, because the lines below index the first and second burst.
    ASSERT_EQ(emission.bursts.size(), 2u);
    EXPECT_EQ(emission.bursts[0].count.Evaluate(0.5f), 5.0f);
    EXPECT_EQ(emission.bursts[0].cycleCount, 1) << "members left out keep their defaults";
    const auto& burst = emission.bursts[1];
    EXPECT_EQ(burst.time, 0.5f);
    // Halfway between the constants 2 and 4 is 3.
    EXPECT_EQ(burst.count.Evaluate(0.5f), 3.0f);
    EXPECT_EQ(burst.cycleCount, 3);
    EXPECT_EQ(burst.repeatInterval, 0.25f);
    EXPECT_EQ(burst.probability, 0.5f);

    const auto& shape = original->shapeData();
    EXPECT_EQ(shape.shapeType, ParticleSystemShapeType::Sphere);
    EXPECT_EQ(shape.radius, 2.0f);
    EXPECT_EQ(shape.radiusThickness, 0.5f);
    // The angle is absent from the document; 25 is the default that must survive reading the rest
    // of the shape record.
    EXPECT_EQ(shape.angle, 25.0f);
    EXPECT_EQ(shape.arc, 180.0f);
    EXPECT_TRUE(original->colorOverLifetimeData().enabled);
    EXPECT_TRUE(original->colorOverLifetimeData().endColor == Color(1, 0.5f, 1, 0));
    EXPECT_TRUE(original->sizeOverLifetimeData().enabled);
    EXPECT_EQ(original->sizeOverLifetimeData().endSize, 0.25f);
    EXPECT_EQ(original->randomSeed(), 42u);
    EXPECT_FALSE(original->useAutoRandomSeed());

    const auto* renderer = tpl->root()->GetComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->renderMode(), ParticleSystemRenderMode::HorizontalBillboard);
    EXPECT_EQ(renderer->sortMode(), ParticleSystemSortMode::OldestInFront);

    GameObject* a = tpl->Instantiate();
    // The second copy is made from the live instance, not from the template, so both ways of
    // copying are covered.
    GameObject* b = GameObject::Instantiate(a);
    auto* psA = a->GetComponent<ParticleSystem>();
    auto* psB = b->GetComponent<ParticleSystem>();
    ExpectSameSettings(*psA, *original);
    ExpectSameSettings(*psB, *psA);
    EXPECT_EQ(b->GetComponent<ParticleSystemRenderer>()->renderMode(), ParticleSystemRenderMode::HorizontalBillboard);

    // Equal settings and seed: the same particles.
    Step();
    // The check needs the frame before it: a system set to play on awake is also stopped until its
    // first frame has run.
    EXPECT_TRUE(psA->isStopped()) << "playOnAwake false came through";
    psA->Play();
    psB->Play();
    // Forty frames are 2/3 s, which simulationSpeed 2 turns into 4/3 s of system time. That lies
    // well past the 0.25 start delay, so the burst of five and some of the steady rate are out,
    // and the count exceeds 5.
    Step(40);
    ASSERT_GT(psA->particleCount(), 5);
    ASSERT_EQ(psA->particleCount(), psB->particleCount());
    for (int i = 0; i < psA->particleCount(); ++i) {
        const Particle& p = psA->particles()[static_cast<std::size_t>(i)];
        const Particle& q = psB->particles()[static_cast<std::size_t>(i)];
        // Exact equality holds although positions in the sphere are random: the same seed gives
        // the same draws, and both systems run the same arithmetic.
        EXPECT_TRUE(p.position == q.position) << "particle " << i;
        EXPECT_EQ(p.startSize, q.startSize) << "particle " << i;
        EXPECT_EQ(p.randomSeed, q.randomSeed) << "particle " << i;
    }
}

// One faulty document. The settings hold just the record with the bad value, so everything else in
// the component stays at its default.
struct BadSetting {
    const char* name;
    Json settings;
    const char* logged;  // after "... component 'ParticleSystem' field "
};

// Each case has a single bad value at a different depth, and the message must spell out the path
// to it, as in 'main', then startSize, then mode. The object still loads, and the bad value is not
// stored.
TEST_F(ParticleDocumentTest, BadSettingsAreLoggedWithTheirPlace) {
    // Curve mode 1 is refused although SparksSettings gets 3 accepted, so a check against the
    // highest number would not be enough.
    const BadSetting cases[] = {
        {"shape type out of range", {{"shape", {{"shapeType", 7}}}},
         "'shape': shapeType: 7 is not a ParticleSystemShapeType value"},
        {"unknown space name", {{"main", {{"simulationSpace", "Global"}}}},
         "'main': simulationSpace: 'Global' is not a ParticleSystemSimulationSpace"},
        {"curve mode out of range", {{"main", {{"startSize", {{"mode", 1}}}}}},
         "'main': startSize: mode: 1 is not a ParticleSystemCurveMode value"},
        {"burst count of the wrong kind", {{"emission", {{"bursts", {{{"count", "many"}}}}}}},
         "'emission': bursts: count: expected a record"},
        {"gradient mode name", {{"main", {{"startColor", {{"mode", "Gradient"}}}}}},
         "'main': startColor: mode: 'Gradient' is not a ParticleSystemGradientMode"},
    };
    for (const BadSetting& c : cases) {
        SCOPED_TRACE(c.name);
        // The log lasts through the loop; without this the second case would already count two
        // errors.
        log().Clear();
        Ref<GameObjectTemplate> tpl = Template(c.settings);
        ASSERT_TRUE(tpl);
        EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
        EXPECT_TRUE(log().Contains(LogType::Error,
                                   std::string("Assets/Test/sparks.prefab: object 'Sparks' component 'ParticleSystem' "
                                               "field ") +
                                       c.logged))
            << log().Dump();
        const ParticleSystem* ps = tpl->root()->GetComponent<ParticleSystem>();
        // These are the defaults. In the first two cases they show that the refused value was
        // dropped, in the others that a fault elsewhere left them alone.
        EXPECT_EQ(ps->shapeData().shapeType, ParticleSystemShapeType::Cone);
        EXPECT_EQ(ps->mainData().simulationSpace, ParticleSystemSimulationSpace::Local);
    }
}

// An unknown member costs a warning and nothing more: maxParticles, which follows it in the same
// record, must still be read.
TEST_F(ParticleDocumentTest, MisspeltSettingsAreWarnings) {
    Ref<GameObjectTemplate> tpl = Template({{"main", {{"duraton", 3}, {"maxParticles", 9}}}});
    ASSERT_TRUE(tpl);
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
    EXPECT_TRUE(log().Contains(LogType::Warning, "Assets/Test/sparks.prefab: object 'Sparks' component "
                                                 "'ParticleSystem' field 'main': unknown member 'duraton'"))
        << log().Dump();
    EXPECT_EQ(tpl->root()->GetComponent<ParticleSystem>()->mainData().maxParticles, 9);
}

// Values that the module setters would clamp, read from a document, run as
// the clamped values.
TEST_F(ParticleDocumentTest, OutOfRangeNumbersRunAsTheSettersWouldClampThem) {
    // Duration, radius and arc are outside the range the setters accept. The short lifetime is
    // valid and makes particles die and be replaced within the run.
    Json settings = {{"main", {{"duration", 0}, {"startLifetime", {{"constant", 0.2}}}}},
                     {"emission", {{"rateOverTime", {{"constant", 100}}}}},
                     {"shape", {{"shapeType", "Circle"}, {"radius", -2}, {"arc", 720}}},
                     {"randomSeed", 3},
                     {"useAutoRandomSeed", false}};
    Ref<GameObjectTemplate> tpl = Template(settings);
    ASSERT_TRUE(tpl);
    auto* ps = tpl->Instantiate()->GetComponent<ParticleSystem>();

    // Receives the same numbers through the setters, so the test need not repeat each clamp. The
    // system from the document is judged by its particles, not by its stored values.
    GameObject* reference = GameObject::Create("Reference");
    auto* clamped = reference->AddComponent<ParticleSystem>();
    clamped->set_useAutoRandomSeed(false);
    // Must match the randomSeed in the document, or the random start positions on the circle would
    // differ.
    clamped->set_randomSeed(3);
    clamped->main().set_duration(0);
    clamped->main().set_startLifetime(0.2f);
    clamped->emission().set_rateOverTime(100);
    clamped->shape().set_shapeType(ParticleSystemShapeType::Circle);
    clamped->shape().set_radius(-2);
    clamped->shape().set_arc(720);
    EXPECT_EQ(clamped->main().duration(), 0.05f);

    Step(30);  // a zero-length cycle would never end
    ASSERT_GT(ps->particleCount(), 0);
    // Both systems exist before the first frame, so they have run equally long and their particles
    // can be compared one by one.
    ASSERT_EQ(ps->particleCount(), clamped->particleCount());
    for (int i = 0; i < ps->particleCount(); ++i) {
        const Particle& p = ps->particles()[static_cast<std::size_t>(i)];
        const Particle& q = clamped->particles()[static_cast<std::size_t>(i)];
        EXPECT_TRUE(p.position == q.position) << "particle " << i;
        EXPECT_TRUE(p.velocity == q.velocity) << "particle " << i;
    }
}

}  // namespace
}  // namespace engine
