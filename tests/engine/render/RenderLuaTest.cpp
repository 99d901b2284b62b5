// Scripts drawing through the render bindings.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Screen.h"
#include "engine/lua/LuaState.h"
#include "engine/render/RenderTexture.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// Both bases feed the tests here: the runtime behind the bindings, and the helpers that run Lua
// chunks against it.
class RenderCoreLua : public RuntimeTest, public LuaScripts {};

// The steps build on one another, so they share one script. The texture is made active first,
// which sends the clear, the quad and ReadPixels to it. Blend ints 1 and 0 replace the blue
// instead of mixing with it, so channels can be compared exactly. The pixel matrix counts y from
// the top, so the quad from (0, 0) to (2, 2) covers texture rows 2 and 3: GetPixel(0, 3) is red
// and GetPixel(0, 0) stays blue.
TEST_F(RenderCoreLua, TexturesMaterialsAndImmediateDrawing) {
    Script(R"lua(
        local rt = RenderTexture(4, 4, 24)
        assert(rt.width == 4 and rt.depth == 24 and not rt:IsCreated())
        assert(rt:Create() and rt:IsCreated())
        RenderTexture.active = rt
        assert(RenderTexture.active == rt)
        GL.Clear(true, true, Color(0, 0, 1, 1))

        local shader = Shader.Find("VKShader/Color")
        assert(shader ~= nil and shader.renderQueue == 3000 and shader.passCount == 1)
        local mat = Material(shader)
        assert(mat.shader == shader and mat.passCount == 1 and mat.renderQueue == 3000)
        mat:SetInt("_BlendSrc", 1)
        mat:SetInt(Shader.PropertyToID("_BlendDst"), 0)
        assert(mat:GetInt("_BlendDst") == 0 and mat:HasProperty("_BlendSrc"))
        mat.color = Color(1, 0, 0, 1)
        local copy = Material(mat)
        assert(copy:GetInt("_BlendSrc") == 1 and copy ~= mat)

        GL.PushMatrix()
        GL.LoadPixelMatrix(0, 4, 4, 0)
        assert(mat:SetPass(0) and not mat:SetPass(3))
        GL.Begin(GL.QUADS)
        GL.Vertex3(0, 0, 0); GL.Vertex3(2, 0, 0); GL.Vertex3(2, 2, 0); GL.Vertex3(0, 2, 0)
        GL.End()
        GL.PopMatrix()

        -- read back: the top-left quarter is red (y = 0 is the top row above)
        local tex = Texture2D(4, 4, TextureFormat.RGBA32, false)
        tex:ReadPixels(Rect(0, 0, 4, 4), 0, 0)
        tex:Apply()
        local top = tex:GetPixel(0, 3)
        assert(top.r == 1 and top.b == 0, tostring(top))
        local bottom = tex:GetPixel(0, 0)
        assert(bottom.b == 1 and bottom.r == 0, tostring(bottom))
        assert(#tex:GetPixels() == 16 and #tex:GetPixels(0, 0, 2, 2) == 4)

        local png = tex:EncodeToPNG()
        assert(type(png) == "string" and png:sub(2, 4) == "PNG")
        local back = Texture2D(1, 1)
        assert(back:LoadImage(png) and back.width == 4)
        back.filterMode = FilterMode.Point
        back.wrapMode = TextureWrapMode.Clamp
        assert(back.filterMode == FilterMode.Point and back.wrapModeV == TextureWrapMode.Clamp)

        -- blit into a temporary and back out
        local tmp = RenderTexture.GetTemporary(4, 4)
        Graphics.Blit(back, tmp)
        assert(RenderTexture.active == rt)
        RenderTexture.ReleaseTemporary(tmp)
        assert(RenderTexture.GetTemporary(4, 4) == tmp)
        RenderTexture.active = nil
        assert(RenderTexture.active == nil)
        mat.mainTexture = back
        assert(mat.mainTexture == back)
    )lua");
    // The constructor took a shader and another material above. A number is neither, and the error
    // has to name the type it wanted.
    EXPECT_NE(Fail("Material(42)").find("Shader"), std::string::npos);
}

TEST_F(RenderCoreLua, SizesFromScriptsHaveLimits) {
    // These stay global because each case below runs as a chunk of its own, where a local from
    // this one would be out of reach.
    Script(R"lua(
        line = GameObject.Create("Line"):AddComponent(LineRenderer)
        mesh = Mesh()
        ps = GameObject.Create("Sparks"):AddComponent(ParticleSystem)
    )lua");
    struct Case {
        const char* code;
        const char* error;  // "" when it must work
    };
    // Limits are tried at the edge and one past it, such as 65536 and 65537, and 2^31 - 1 tries
    // the largest signed 32-bit value. The cases share the three objects and run in order: the
    // accepted sizes come before the refused ones, and the check after the loop relies on that.
    const Case cases[] = {
        {"line.positionCount = 65536 assert(line.positionCount == 65536)", ""},
        {"line.positionCount = 65537", "more than the limit of 65536"},
        {"line.positionCount = 2^31 - 1", "more than the limit of 65536"},
        {"local p = {} for i = 1, 65537 do p[i] = Vector3.zero end line:SetPositions(p)", "more than the limit of 65536"},
        {"mesh.subMeshCount = 1024 assert(mesh.subMeshCount == 1024)", ""},
        {"mesh.subMeshCount = 1025", "more than the limit of 1024"},
        {"mesh.subMeshCount = 2^31 - 1", "more than the limit of 1024"},
        {"ps:Emit(10000) assert(ps.particleCount == ps.main.maxParticles)", ""},
        {"ps:Emit(10001)", "more than the limit of 10000"},
        {"ps:Emit(2^31 - 1)", "more than the limit of 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The empty text picks the path: Script for code that must run, Fail for code that must
        // raise an error, whose message is then searched for the fragment.
        if (*c.error == '\0') {
            Script(c.code);
        } else {
            EXPECT_NE(Fail(c.code).find(c.error), std::string::npos) << lua.lastError().message;
        }
    }
    // A refused size leaves the old one.
    Script("assert(line.positionCount == 65536 and mesh.subMeshCount == 1024)");
}

}  // namespace
}  // namespace engine
