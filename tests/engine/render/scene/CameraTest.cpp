/*
 * Checks a camera's conversions between screen, viewport and world space, its matrices, the static
 * camera lookups and the loading of clear flags from documents. The conversion, matrix and lookup
 * tests get cameras from the fixture's MakeCamera, change settings through setters and then read
 * results back, while the last test loads its cameras from a document and reads the fixture's log.
 * The expected numbers rest on a 64 by 64 pixel target with screen y growing upwards.
 */
#include <gtest/gtest.h>

#include "support/DocumentBuilder.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "tests/engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

using scenetest::SceneFixture;

class CameraTest : public SceneFixture {};

// One absolute tolerance covers all three components, so for screen points it applies to pixels in
// x and y and to world distance in z. EXPECT rather than ASSERT lets the remaining cases run after
// a mismatch, with the label telling them apart.
void ExpectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The table fills this by position. Since position and euler share a type, swapping them here
// would still compile and silently change the cases.
struct ConversionCase {
    const char* name;
    bool ortho;
    Vector3 position;
    Vector3 euler;
    Rect rect;
};

TEST_F(CameraTest, ConversionsRoundTripFromTheLiveTransform) {
    const ConversionCase cases[] = {
        {"ortho at rest", true, {0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1}},
        {"ortho turned and moved", true, {3, -2, 5}, {10, 30, 45}, {0, 0, 1, 1}},
        {"perspective at rest", false, {0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1}},
        {"perspective turned, right half", false, {1, 2, 3}, {-20, 70, 5}, {0.5f, 0, 0.5f, 1}},
        {"ortho, bottom-left quarter", true, {0, 0, 0}, {0, 90, 0}, {0, 0, 0.5f, 0.5f}},
    };
    Camera* cam = MakeCamera();
    for (const auto& c : cases) {
        // One camera serves all the cases, so each pass sets everything that differs between them.
        // Nothing is refreshed after the transform moves: a matrix kept from the previous case
        // would fail here.
        cam->set_orthographic(c.ortho);
        cam->set_orthographicSize(4);
        cam->set_fieldOfView(50);
        cam->set_rect(c.rect);
        cam->transform()->set_position(c.position);
        cam->transform()->set_rotation(Quaternion::Euler(c.euler));
        // Here z is a distance, not a pixel. Some points lie outside the viewport on purpose: the
        // right-half case starts at x = 32, yet x = 10 must still convert both ways.
        for (const Vector3 screen : {Vector3(10, 20, 5), Vector3(40, 60, 0.5f), Vector3(32, 32, 100)}) {
            const Vector3 world = cam->ScreenToWorldPoint(screen);
            // Float depth through a perspective inverse: relative precision.
            const float tol = 2e-3f + 3e-5f * screen.z;
            // The allowance grows with depth: 0.00215 at z = 5, but 0.005 at z = 100.
            ExpectNear(cam->WorldToScreenPoint(world), screen, tol, c.name);
            // z is the distance along the camera's forward.
            EXPECT_NEAR(Vector3::Dot(world - c.position, cam->transform()->forward()), screen.z, tol)
                << c.name;
            const Vector3 vp = cam->ScreenToViewportPoint(screen);
            ExpectNear(cam->ViewportToScreenPoint(vp), screen, 1e-3f, c.name);
            ExpectNear(cam->ViewportToWorldPoint(vp), world, tol, c.name);
            ExpectNear(cam->WorldToViewportPoint(world), vp, tol, c.name);
            // The ray through the screen point passes through the world point.
            const Ray ray = cam->ScreenPointToRay(screen);
            // Taking away the part of toPoint that runs along the ray leaves its distance from the
            // ray's line. This needs a direction of unit length. A ray pointing backwards would
            // pass too, hence the check against forward.
            const Vector3 toPoint = world - ray.origin();
            const Vector3 off = toPoint - ray.direction() * Vector3::Dot(toPoint, ray.direction());
            EXPECT_LT(off.magnitude(), tol) << c.name;
            EXPECT_GT(Vector3::Dot(ray.direction(), cam->transform()->forward()), 0.0f) << c.name;
        }
    }
}

TEST_F(CameraTest, KnownPointsLandWhereExpected) {
    Camera* cam = MakeCamera();  // ortho, size 32, at z = -10 looking down +z
    // Half the height is 32 units over 32 pixels, so one unit is one pixel and the world origin
    // falls on the centre. Depth is 0 - (-10) = 10.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {32, 32, 10}, 1e-4f, "origin");
    ExpectNear(cam->WorldToScreenPoint({-32, 32, 5}), {0, 64, 15}, 1e-3f, "top-left corner");
    ExpectNear(cam->ScreenToWorldPoint({64, 0, 10}), {32, -32, 0}, 1e-3f, "bottom-right");
    // +x of the world is to the right of the screen, as the camera sees it.
    EXPECT_GT(cam->WorldToScreenPoint({1, 0, 0}).x, 32.0f);

    cam->set_orthographic(false);
    cam->set_fieldOfView(90);
    // At distance d the half height is d * tan(45°) = d.
    ExpectNear(cam->WorldToScreenPoint({0, 10, 0}), {32, 64, 10}, 1e-3f, "perspective top edge");
    const Ray centre = cam->ScreenPointToRay({32, 32, 0});
    ExpectNear(centre.direction(), {0, 0, 1}, 1e-4f, "centre ray");
    // The near plane is 0.3 ahead of the camera, which puts the origin at z = -9.7.
    ExpectNear(centre.origin(), {0, 0, -10 + 0.3f}, 1e-4f, "ray starts on the near plane");

    // Viewport rect: the right half gets the whole view.
    cam->set_rect({0.5f, 0, 0.5f, 1});
    // The rect is in fractions of the target: x = 0.5 * 64 = 32 and width 32, giving an aspect of
    // 32 / 64 and a centre at 32 + 16 = 48.
    EXPECT_EQ(cam->pixelRect(), Rect(32, 0, 32, 64));
    EXPECT_EQ(cam->pixelWidth(), 32);
    EXPECT_FLOAT_EQ(cam->aspect(), 0.5f);
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {48, 32, 10}, 1e-3f, "centre of the right half");
}

TEST_F(CameraTest, MatricesFollowTheConventions) {
    Camera* cam = MakeCamera();
    cam->transform()->set_position({1, 2, 3});
    cam->transform()->set_localScale({2, 2, 2});  // scale never reaches the view
    // The point is 5 units ahead of the camera. Had the scale of 2 leaked into the view, the
    // result would be -2.5.
    const Vector3 ahead = cam->worldToCameraMatrix().MultiplyPoint3x4({1, 2, 8});
    ExpectNear(ahead, {0, 0, -5}, 1e-5f, "view space looks down -z");
    const Vector3 back = cam->cameraToWorldMatrix().MultiplyPoint3x4({0, 0, -5});
    ExpectNear(back, {1, 2, 8}, 1e-5f, "inverse");
    // A set matrix wins until reset.
    cam->set_projectionMatrix(Matrix4x4::identity());
    EXPECT_TRUE(cam->projectionMatrix().isIdentity());
    cam->ResetProjectionMatrix();
    EXPECT_FALSE(cam->projectionMatrix().isIdentity());
    // The square target gives 1 by itself, so 2 can only come from the setter.
    cam->set_aspect(2);
    EXPECT_FLOAT_EQ(cam->aspect(), 2);
    cam->ResetAspect();
    EXPECT_FLOAT_EQ(cam->aspect(), 1);
}

TEST_F(CameraTest, MainAllAndCurrent) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    // Two enabled cameras are not enough: main needs the MainCamera tag.
    EXPECT_EQ(Camera::main(), nullptr);
    b->gameObject()->set_tag("MainCamera");
    EXPECT_EQ(Camera::main(), b);
    EXPECT_EQ(Camera::allCamerasCount(), 2);
    a->set_enabled(false);
    EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{b});
    // With a already disabled, deactivating b's object empties the list, and main drops b although
    // its tag remains.
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 0);
    EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(CameraTest, ClearFlagsInDocumentsByNameOrDeclaredNumber) {
    DocumentOptions options;
    options.fileName = "Scenes/Cameras.scene";
    auto roots = ObjectDocument::Load(DocumentOf({ObjectDraft("ByName").With("Camera", {{"clearFlags", "Depth"}}),
                                                  ObjectDraft("ByNumber").With("Camera", {{"clearFlags", 4}}),
                                                  ObjectDraft("Bad").With("Camera", {{"clearFlags", 9}})}),
                                      nullptr, nullptr, options);
    // The lookups below index roots, so a wrong count must stop the test. It also shows that a bad
    // field value doesn't cost the object.
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0]->GetComponent<Camera>()->clearFlags(), CameraClearFlags::Depth);
    EXPECT_EQ(roots[1]->GetComponent<Camera>()->clearFlags(), CameraClearFlags::Nothing);
    EXPECT_EQ(roots[2]->GetComponent<Camera>()->clearFlags(), CameraClearFlags::Skybox) << "kept its default";
    // Exactly one error means that the name and the number 4 were accepted without complaint. The
    // message starts with options.fileName, so the two must change together.
    EXPECT_EQ(log().ErrorCount(), 1) << log().Dump();
    EXPECT_TRUE(log().Contains("Scenes/Cameras.scene: object 'Bad' component 'Camera' field 'clearFlags': 9 is not a "
                               "CameraClearFlags value"))
        << log().Dump();
}

}  // namespace
}  // namespace engine
