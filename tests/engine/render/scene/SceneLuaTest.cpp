// Scripts building and drawing a scene through the scene-render bindings.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/SortingLayer.h"
#include "support/LuaScripts.h"
#include "tests/engine/render/scene/SceneTestUtil.h"

namespace engine {
namespace {

// Joins the scene fixture, which gives Step and Pixel, with the script helper, which gives Script
// and Fail.
class SceneLuaTest : public scenetest::SceneFixture, public LuaScripts {};

TEST_F(SceneLuaTest, ScriptsBuildCamerasSpritesAndMeshes) {
    // The layers must exist before the script assigns one by name. Back gets value 0 and Default
    // value 1.
    SortingLayer::Define({"Back", "Default"});
    // An orthographic size of 32 is half the view height, so the origin projects to (32, 32) at
    // depth 10, and screen corner (64, 64) maps back to world (32, 32). Lua lists count from 1
    // while engine indices such as sub-meshes and line positions count from 0, so layers[2] is the
    // layer with value 1. Reading mr.material installs an instance, as in C++.
    Script(R"lua(
        local camGo = GameObject.Create("Main")
        camGo.tag = "MainCamera"
        camGo.transform.position = Vector3(0, 0, -10)
        local cam = camGo:AddComponent(Camera)
        cam.orthographic = true
        cam.orthographicSize = 32
        cam.clearFlags = CameraClearFlags.SolidColor
        cam.backgroundColor = Color(0, 0, 1, 1)
        assert(Camera.main == cam and Camera.allCamerasCount == 1)
        local p = cam:WorldToScreenPoint(Vector3(0, 0, 0))
        assert(p.x == 32 and p.y == 32 and math.abs(p.z - 10) < 1e-4, tostring(p))
        local w = cam:ScreenToWorldPoint(Vector3(64, 64, 10))
        assert(math.abs(w.x - 32) < 1e-3 and math.abs(w.y - 32) < 1e-3, tostring(w))
        local ray = cam:ScreenPointToRay(Vector3(10, 10, 0))
        assert(math.abs(ray.direction.z - 1) < 1e-5)

        local go = GameObject.Create("Quad")
        local mesh = Mesh("quad")
        mesh.vertices = { Vector3(-4, -4, 0), Vector3(4, -4, 0), Vector3(4, 4, 0), Vector3(-4, 4, 0) }
        mesh.subMeshCount = 1
        mesh:SetTriangles({ 0, 1, 2, 0, 2, 3 }, 0)
        assert(#mesh:GetTriangles(0) == 6 and mesh.vertexCount == 4)
        go:AddComponent(MeshFilter).sharedMesh = mesh
        local mr = go:AddComponent(MeshRenderer)
        local mat = Material(Shader.Find("Sprites/Default"))
        mat.color = Color(1, 0, 0, 1)
        mr.sharedMaterial = mat
        assert(mr.sharedMaterial == mat)
        local own = mr.material
        assert(own ~= mat and mr.sharedMaterial == own)
        mr.sortingLayerName = "Back"
        assert(mr.sortingLayerName == "Back" and mr.sortingLayerID == SortingLayer.NameToID("Back"))
        mr.sortingOrder = 4
        assert(mr.bounds.size.x == 8)

        local layers = SortingLayer.layers
        assert(#layers == 2 and layers[1].name == "Back" and layers[2].value == 1)

        local line = GameObject.Create("Line"):AddComponent(LineRenderer)
        line.positionCount = 2
        line:SetPosition(0, Vector3(-20, 20, 0))
        line:SetPosition(1, Vector3(20, 20, 0))
        line.startWidth = 2; line.endWidth = 2
        line.alignment = LineAlignment.View
        assert(#line:GetPositions() == 2 and line:GetPosition(1).x == 20)

        local trail = GameObject.Create("Trail"):AddComponent(TrailRenderer)
        trail.time = 2
        assert(trail.positionCount == 0 and trail.emitting)

        local sr = GameObject.Create("S"):AddComponent(SpriteRenderer)
        sr.drawMode = SpriteDrawMode.Sliced
        sr.size = Vector2(3, 4)
        assert(sr.drawMode == SpriteDrawMode.Sliced and sr.size.y == 4)
        sr.flipX = true
        assert(sr.flipX)
    )lua");
    // The script only builds the scene; the pixels below and isVisible in the second script depend
    // on this frame.
    Step();
    // The quad spans -4 to 4 around the origin, columns and rows 28 to 35, in its material's red.
    EXPECT_TRUE(scenetest::SameRGB(Pixel(32, 32), Color32(255, 0, 0, 255)));
    // The line lies at y = 20 with width 2 and so covers rows 51 and 52. The script gives it
    // neither a colour nor a material, and it comes out white.
    EXPECT_TRUE(scenetest::SameRGB(Pixel(32, 52), Color32(255, 255, 255, 255)));
    // Locals of the first script are out of reach here, so the quad is looked up by name. The
    // captured texture returns colours as fractions, so full red reads as 1 and not 255.
    Script(R"lua(
        local quad = GameObject.Find("Quad"):GetComponent(MeshRenderer)
        assert(quad.isVisible)
        local tex = ScreenCapture.CaptureScreenshotAsTexture()
        assert(tex.width == 64)
        local c = tex:GetPixel(32, 32)
        assert(c.r == 1 and c.b == 0, tostring(c))
    )lua");
    // 9 is not a value of the enum, so the assignment has to fail, and the error text must name
    // the enum to help the script's writer. Camera.main resolves through the MainCamera tag set in
    // the first script.
    EXPECT_NE(Fail("Camera.main.clearFlags = 9").find("CameraClearFlags"), std::string::npos);
}

}  // namespace
}  // namespace engine
