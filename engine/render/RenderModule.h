#pragma once
// Rendering's per-runtime state: the enabled renderers and cameras, the
// render loop's overlay passes, immediate-mode GL state, the screen target,
// the render-texture pool and active target, the built-in materials, the
// sorting layers and the loaded fallback fonts. Each runtime starts with a
// fresh set. The module draws every frame at the Render stage and frees
// temporaries left unused at the end of the frame.
//
// The shader programs (ShaderProgram.h) are not here: they are C++ code
// registered once per process, and each runtime binds them to its own
// Shader assets on first use.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/Material.h"
#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Runtime.h"
#include "engine/render/Draw.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/raster/Target.h"

namespace engine {

class Camera;
class Renderer;
namespace render {
class CameraDrawable;
}

// Renderer.cpp: enabled renderers, unordered (a disabled one swaps with the
// last).
struct RendererList {
    std::vector<Renderer*> items;
    std::uint64_t nextSerial = 1;
};

// Camera.cpp
struct CameraList {
    std::vector<Camera*> live;  // enable order
    Camera* current = nullptr;  // the camera rendering now
    std::vector<render::CameraDrawable*> drawables;  // CameraDrawable.h, order added
};

// RenderLoop.cpp
struct RenderLoopState {
    struct OverlayPass {
        EventToken token;
        int order;
        std::function<void()> pass;
    };
    std::uint64_t frame = 0;
    std::vector<OverlayPass> preRender;
    std::vector<OverlayPass> preRenderRunning;  // RenderFrame's copy, kept for its storage
    std::vector<OverlayPass> overlays;
    EventToken lastToken = 0;
    bool screenDrawn = false;  // the screen holds a picture from a past frame
};

// GL.cpp: immediate-mode drawing.
struct GLState {
    struct Matrices {
        Matrix4x4 modelview = Matrix4x4::identity();
        Matrix4x4 projection = Matrix4x4::identity();
        bool loaded = false;
    };
    Matrices m;
    std::vector<Matrices> stack;
    bool invertCulling = false;
    std::optional<Rect> viewport;
    const raster::Target* viewportTarget = nullptr;

    int mode = -1;
    bool inBegin = false;
    Vector2 uv;
    engine::Color color = engine::Color::white();
    std::vector<render::MeshVertex> vertices;

    Ref<Material> material;
    int pass = 0;
    Ref<Material> fallback;
};

// RenderTexture.cpp
struct RenderTexturePool {
    struct Entry {
        Ref<RenderTexture> texture;
        bool inUse = false;
        int releasedFrame = 0;
    };
    Ref<RenderTexture> active;
    std::vector<Entry> pool;
    // Which texture owns a target, for OwnerOf.
    std::unordered_map<const raster::Target*, RenderTexture*> owners;
};

// SortingLayer.cpp
struct SortingLayerTable {
    std::vector<SortingLayer> layers{SortingLayer(0, "Default", 0)};

    const SortingLayer* ById(int id) const;
    const SortingLayer* ByName(std::string_view name) const;
    // Entries as (name, id or -1 for hashed).
    void Set(const std::vector<std::pair<std::string, std::int64_t>>& entries);
    // app.json "sortingLayers": ["Background", "Default", {"name": "UI", "id": 7}].
    void LoadFromPackage(const std::filesystem::path& package);
};

// text/FontFallback.cpp
struct LoadedFonts {
    bool defaultTried = false;
    Ref<Font> defaultFont;
    // One slot per fallback name; a name that failed to load stays null and
    // is not tried again this runtime.
    std::map<std::string, Ref<Font>> fallbacks;
};

class RenderModule final : public Module {
public:
    static RenderModule& Get() { return Runtime::Get().module<RenderModule>(); }
    // Null when there is no runtime, or while its modules are being deleted:
    // for code that only unregisters.
    static RenderModule* Find() {
        Runtime* rt = Runtime::Current();
        return rt ? rt->findModule<RenderModule>() : nullptr;
    }

    RenderModule();
    void Start(Runtime& runtime) override;
    void OnFrameStage(FrameStage stage) override;

    RendererList renderers;
    CameraList cameras;
    SortingLayerTable sortingLayers;
    RenderLoopState loop;
    std::unique_ptr<raster::Target> screen;
    RenderTexturePool textures;
    GLState gl;
    std::map<std::string, Ref<Material>, std::less<>> builtinMaterials;
    LoadedFonts fonts;
};

}  // namespace engine
