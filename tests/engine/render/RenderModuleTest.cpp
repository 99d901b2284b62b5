/*
 * Fills one runtime's rendering state, restarts the runtime and checks that nothing carried over.
 * The asserts before the restart prove that the state was really there, so the checks after it
 * cannot pass on an empty start. Both halves go through the same static calls.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/RenderModule.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/SpriteRenderer.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class RenderModuleTest : public RuntimeTest {};

TEST_F(RenderModuleTest, NothingOfOneRuntimesRenderingReachesTheNext) {
    GameObject* eye = GameObject::Create("Eye");
    eye->set_tag("MainCamera");
    Camera* camera = eye->AddComponent<Camera>();
    GameObject::Create("Sprite")->AddComponent<SpriteRenderer>();
    ASSERT_EQ(Camera::main(), camera);
    ASSERT_EQ(Renderer::LiveRenderers().size(), 1u);

    // Two names give three layers because Default is there as well; after the restart it is the
    // one left.
    SortingLayer::Define({"Back", "Front"});
    ASSERT_EQ(SortingLayer::layers().size(), 3u);
    int overlayRuns = 0;
    RenderLoop::AddOverlayPass([&] { ++overlayRuns; });
    Step();
    ASSERT_EQ(overlayRuns, 1);
    ASSERT_GE(RenderLoop::frameId(), 1u);
    // The push has no pop before the restart, so there is an open matrix stack to lose.
    GL::PushMatrix();
    GL::LoadIdentity();
    RenderTexture::set_active(RenderTexture::GetTemporary(4, 4));
    const int materialId = render::BuiltinMaterial("Test Material", "UI/Default")->GetInstanceID();
    // Kept for comparing addresses only; it must not be dereferenced after Restart.
    RenderModule* first = &rt().runtime().module<RenderModule>();

    Restart();
    EXPECT_NE(&rt().runtime().module<RenderModule>(), first);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 0);
    EXPECT_TRUE(Renderer::LiveRenderers().empty());
    ASSERT_EQ(SortingLayer::layers().size(), 1u);
    EXPECT_EQ(SortingLayer::layers()[0].name(), "Default");
    EXPECT_EQ(RenderLoop::frameId(), 0u);
    EXPECT_FALSE(GL::matrixLoaded());
    EXPECT_EQ(RenderTexture::active(), nullptr);
    EXPECT_NE(render::BuiltinMaterial("Test Material", "UI/Default")->GetInstanceID(), materialId);
    // Popping is how the test sees the stack depth: a leftover push would make this succeed
    // silently.
    GL::PopMatrix();
    EXPECT_TRUE(log().Contains(LogType::Error, "GL.PopMatrix without a matching PushMatrix"))
        << "the matrix stack starts empty";
    Step();
    EXPECT_EQ(overlayRuns, 1) << "the last runtime's overlay pass is gone";
}

}  // namespace
