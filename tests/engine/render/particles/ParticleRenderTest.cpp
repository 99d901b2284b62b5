/*
 * Checks how particles are drawn, mostly by reading single pixels back after a camera has
 * rendered. Particles are handed over with SetParticles to systems that do not play by themselves,
 * so nothing random enters the expected numbers. In the pixel tests a frame is stepped, the camera
 * renders, and chosen points must be the particle's colour or the black background. The bounds and
 * sorting tests need no camera and question the renderer directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/particles/ParticleSystem.h"
#include "engine/render/particles/ParticleSystemRenderer.h"
#include "engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

using scenetest::Describe;
using scenetest::SameRGB;

// Supplies the single particle and the pixel check for the tests that render; the screen, the
// camera and the pixel access come from SceneFixture.
class ParticleRenderTest : public scenetest::SceneFixture {
protected:
    // One red particle of `size` world units, held still at `position`.
    ParticleSystem* MakeParticle(const Vector3& position, float size, float rotationDeg = 0.0f) {
        GameObject* go = GameObject::Create("Particles");
        auto* ps = go->AddComponent<ParticleSystem>();
        // Without this the system would start on the first frame and add its own particles to the
        // one under test.
        ps->main().set_playOnAwake(false);
        go->AddComponent<ParticleSystemRenderer>();
        Particle p;
        p.position = position;
        // Ten seconds make one stepped frame negligible: the particle ages by 1/600 of its life. A
        // remaining lifetime of 0 would have it removed in that frame.
        p.startLifetime = 10.0f;
        p.remainingLifetime = 10.0f;
        p.startSize = size;
        p.startColor = Color::red();
        p.rotation = rotationDeg;
        ps->SetParticles({p});
        return ps;
    }

    static Color32 kRed() { return Color32(255, 0, 0, 255); }
    static Color32 kBlack() { return Color32(0, 0, 0, 255); }

    // Takes screen coordinates as they come from a projection and tests the pixel that contains
    // them. A failed assert ends just this helper, so the calling test goes on to its other
    // points.
    void ExpectPixel(float x, float y, Color32 want, const std::string& what) {
        // The floor matters left of and below the screen: a plain cast would turn -0.5 into 0 and
        // let an off-screen point pass the range check.
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        ASSERT_TRUE(px >= 0 && py >= 0 && px < kSize && py < kSize) << what << " off screen";
        EXPECT_TRUE(SameRGB(Pixel(px, py), want)) << what << " at " << px << "," << py << ": "
                                                 << Describe(Pixel(px, py));
    }
};

// A camera placement. The particle stays the same in all of them, so just the view changes.
struct ViewCase {
    std::string name;
    Vector3 cameraPosition;
    Vector3 lookAt;
    bool orthographic;
};

// The quad is centred on the particle's projected position and spans its
// size along the camera's right and up, whichever way the camera looks.
TEST_F(ParticleRenderTest, OneParticleDrawsACameraFacingQuadAtItsProjection) {
    const std::vector<ViewCase> cases = {
        {"orthographic, looking down +z", {0, 0, -10}, {0, 0, 0}, true},
        {"perspective, looking down +z", {0, 0, -10}, {0, 0, 0}, false},
        {"perspective, from the side", {-12, 2, 1}, {1, 1, 1}, false},
    };
    const Vector3 center(1, 1, 1);
    const float size = 6.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each view gets a fresh runtime, so the camera and particle of the previous one cannot
        // show up; the screen is installed again for it.
        Restart();
        Screen::Install(&screen_);
        Camera* cam = MakeCamera();
        cam->transform()->set_position(c.cameraPosition);
        cam->transform()->LookAt(c.lookAt);
        cam->set_orthographic(c.orthographic);
        if (c.orthographic) cam->set_orthographicSize(16.0f);
        MakeParticle(center, size);
        Step();
        cam->Render();

        // Read after LookAt, since the quad has to follow the axes of the turned camera, not those
        // of the world.
        const Vector3 right = cam->transform()->right(), up = cam->transform()->up();
        const Vector3 mid = cam->WorldToScreenPoint(center);
        ExpectPixel(mid.x, mid.y, kRed(), "centre");
        // Just inside and just outside each edge (in screen pixels).
        const Vector3 edgeR = cam->WorldToScreenPoint(center + right * (size / 2));
        const Vector3 edgeU = cam->WorldToScreenPoint(center + up * (size / 2));
        // Half the quad in pixels, measured by projection so that the same checks serve both kinds
        // of camera. The edge points lie at the same depth as the centre, so the left and bottom
        // edges are mirror images of these.
        const float hx = edgeR.x - mid.x, hy = edgeU.y - mid.y;
        // The points below sit 2 pixels either side of an edge; more than 4 keeps the inner ones
        // clearly on their own side of the centre.
        ASSERT_GT(hx, 4.0f);
        ASSERT_GT(hy, 4.0f);
        ExpectPixel(mid.x + hx - 2, mid.y, kRed(), "inside right");
        ExpectPixel(mid.x - hx + 2, mid.y, kRed(), "inside left");
        ExpectPixel(mid.x, mid.y + hy - 2, kRed(), "inside top");
        ExpectPixel(mid.x, mid.y - hy + 2, kRed(), "inside bottom");
        ExpectPixel(mid.x + hx + 2, mid.y, kBlack(), "outside right");
        ExpectPixel(mid.x - hx - 2, mid.y, kBlack(), "outside left");
        ExpectPixel(mid.x, mid.y + hy + 2, kBlack(), "outside top");
        ExpectPixel(mid.x, mid.y - hy - 2, kBlack(), "outside bottom");
    }
}

TEST_F(ParticleRenderTest, RotationTurnsTheQuadOnScreen) {
    // One unit = one pixel: a 20-unit quad turned 45 degrees reaches ~14 px
    // along the axes and only ~7 px along the diagonal.
    Camera* cam = MakeCamera();
    MakeParticle({0, 0, 0}, 20.0f, 45.0f);
    Step();
    cam->Render();
    // An unturned quad would end 10 pixels from the centre on both axes, leaving this point black
    // and the next one red, so each of the two checks fails if the rotation is ignored.
    ExpectPixel(32 + 12.5f, 32, kRed(), "corner on the x axis");
    ExpectPixel(32 + 9, 32 + 9, kBlack(), "diagonal beyond the turned edge");
}

TEST_F(ParticleRenderTest, ColourAndSizeFollowTheLifetimeModules) {
    Camera* cam = MakeCamera();
    ParticleSystem* ps = MakeParticle({0, 0, 0}, 20.0f);
    auto col = ps->colorOverLifetime();
    col.set_enabled(true);
    col.set_startColor(Color(0, 1, 1, 1));  // red x cyan = black: keeps only what the end adds
    col.set_endColor(Color(1, 1, 1, 1));
    auto sol = ps->sizeOverLifetime();
    sol.set_enabled(true);
    // Equal ends make the factor 0.5 at any age, so the width is 20 * 0.5 = 10 pixels.
    sol.set_startSize(0.5f);
    sol.set_endSize(0.5f);
    Step();
    cam->Render();
    // Life fraction ~0.0017: almost black red, 10 px wide.
    EXPECT_LT(Pixel(32, 32).r, 8);
    ExpectPixel(32 + 7, 32, kBlack(), "beyond the halved size");
}

// The object sits at x = 10 and the particles are placed relative to it, so the particle at -1
// lies at 9 in the world. With none, the bounds shrink to a point at the object.
TEST_F(ParticleRenderTest, BoundsCoverEveryQuad) {
    GameObject* go = GameObject::Create("Particles");
    go->transform()->set_position({10, 0, 0});
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main().set_playOnAwake(false);
    auto* renderer = go->AddComponent<ParticleSystemRenderer>();
    EXPECT_EQ(renderer->bounds().center, Vector3(10, 0, 0));
    EXPECT_EQ(renderer->bounds().size(), Vector3::zero());
    Particle a, b;
    a.position = {-1, 0, 0};
    a.startSize = 2;
    b.position = {3, 4, 0};
    b.startSize = 2;
    ps->SetParticles({a, b});
    const Bounds bounds = renderer->bounds();
    // A quad may be turned towards any camera, so the bounds grow by this much on every axis, z
    // included: the lowest x is 9 - 1.414 = 7.586.
    const float r = std::sqrt(2.0f);  // half diagonal of a 2-unit quad
    EXPECT_NEAR(bounds.min().x, 9 - r, 1e-4f);
    EXPECT_NEAR(bounds.max().y, 4 + r, 1e-4f);
    EXPECT_NEAR(bounds.min().z, -r, 1e-4f);
}

// Reads the draw order from the vertices: v[0] belongs to the quad drawn first. Seen from z = -10
// the green particle is 5 units away and the blue one 15.
TEST_F(ParticleRenderTest, DistanceSortDrawsTheFarthestFirst) {
    GameObject* go = GameObject::Create("Particles");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main().set_playOnAwake(false);
    auto* renderer = go->AddComponent<ParticleSystemRenderer>();
    Particle nearP, farP;
    nearP.position = {0, 0, -5};
    nearP.startColor = Color::green();
    farP.position = {0, 0, 5};
    farP.startColor = Color::blue();
    ps->SetParticles({nearP, farP});
    std::vector<render::MeshVertex> v;
    std::vector<std::uint32_t> i;
    const Matrix4x4 view = Matrix4x4::identity();
    renderer->BuildGeometry(view, {0, 0, -10}, v, i);
    // Four vertices and six indices for each of the two quads.
    ASSERT_EQ(v.size(), 8u);
    ASSERT_EQ(i.size(), 12u);
    EXPECT_EQ(v[0].color, Color::green()) << "emission order without sorting";
    renderer->set_sortMode(ParticleSystemSortMode::Distance);
    renderer->BuildGeometry(view, {0, 0, -10}, v, i);
    // The vectors are reused between calls and must be refilled, not appended to; otherwise the
    // first vertex would still be green.
    EXPECT_EQ(v[0].color, Color::blue());
    renderer->set_sortMode(ParticleSystemSortMode::OldestInFront);
    // The blue particle comes last in the list and so counts as the younger one.
    renderer->BuildGeometry(view, {0, 0, -10}, v, i);
    EXPECT_EQ(v[0].color, Color::blue()) << "the youngest is drawn first, under the oldest";
}

}  // namespace
}  // namespace engine
