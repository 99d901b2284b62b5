/*
 * Runs whole frames with Step and checks where callbacks registered with RenderLoop and UIModule
 * land in them. Each callback leaves a mark in the shared Journal, a local vector or a counter,
 * and the test compares the marks once the frames are done. The Journal outlives a single callback
 * list, so the test that uses it clears it before registering anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderLoop.h"
#include "engine/render/RenderModule.h"
#include "engine/ui/UIModule.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class UIModuleTest : public RuntimeTest {};

// Journals the camera's OnPreRender, sent by name before it draws.
class CameraJournal : public Behaviour {
public:
    static void DeclareMessages(MessageTable& t) { t.Add("OnPreRender", &CameraJournal::OnPreRender); }
    void OnPreRender() { Journal::Add("camera"); }
};

TEST_F(UIModuleTest, WillRenderCanvasesIsRaisedOncePerFrameBeforeAnyCameraDraws) {
    Journal::Clear();
    GameObject* eye = GameObject::Create("Eye");
    eye->AddComponent<Camera>();
    eye->AddComponent<CameraJournal>();
    UIModule& ui = UIModule::Get();
    ui.willRenderCanvases.Add([] { Journal::Add("canvases"); });
    RenderLoop::AddOverlayPass([] { Journal::Add("overlay"); });
    Step(2);
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"canvases", "camera", "overlay", "canvases", "camera", "overlay"}));
}

TEST_F(UIModuleTest, PreRenderPassesRunInOrderWithoutCamerasAndWithoutAScreen) {
    std::vector<std::string> runs;
    EventToken late = RenderLoop::AddPreRenderPass([&] { runs.push_back("late"); }, 10);
    // Registered second but with the lower number, so it runs first: -10, then the canvases event,
    // then 10.
    RenderLoop::AddPreRenderPass([&] { runs.push_back("early"); }, -10);
    UIModule::Get().willRenderCanvases.Add([&] {
        runs.push_back("canvases");
        // Added while the passes run: from the next frame on.
        UIModule::Get().willRenderCanvases.Add([&] { runs.push_back("added"); });
    });
    Step();
    EXPECT_EQ(runs, (std::vector<std::string>{"early", "canvases", "late"}));
    EXPECT_EQ(rt().runtime().module<RenderModule>().screen, nullptr) << "nothing drew: no screen target was made";

    runs.clear();
    RenderLoop::RemovePreRenderPass(late);
    Step();
    // The canvases callback adds another "added" listener in this frame too, but that one waits
    // for the next frame, so the name shows up once.
    EXPECT_EQ(runs, (std::vector<std::string>{"early", "canvases", "added"}));
}

TEST_F(UIModuleTest, AThrowingPassIsLoggedAndTheFrameGoesOn) {
    int after = 0;
    RenderLoop::AddPreRenderPass([] { throw std::runtime_error("broken pass"); }, -1);
    UIModule::Get().willRenderCanvases.Add([&] { ++after; });
    Step(2);
    // The counter reaches 2 only if the throw cut neither frame short.
    EXPECT_EQ(after, 2);
    EXPECT_EQ(log().CountContaining("broken pass"), 2);
}

}  // namespace
