/*
 * Shows one full-screen picture through a camera of its own and fades it out on request. Show
 * records the folder and adds the component; Awake builds the camera, quad and material, then
 * loads the picture from disk at once or starts Fetch for a URL. Both ways end in ApplyPicture,
 * which swaps the texture and has FitQuad rescale the quad. Hide forgets the splash and starts
 * FadeOut, whose last step destroys the object; OnDestroy then destroys the material, mesh and
 * picture.
 */
#include "app/StaticSplash.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

VELOR_COMPONENT(VESKO::StaticSplash)

namespace VESKO {

namespace fs = std::filesystem;
using engine::Vector3;

namespace {

// Initialised before any function here runs, so the reset is registered ahead of the first Show;
// the comma expression only gives the constant a value.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { StaticSplash::ResetStatics(); }), true);

constexpr double kFetchSeconds = 3.0;

// A folder below the data folder: relative, no "..".
bool IsSafeFolder(const std::string& path) {
    const fs::path p(path);
    // On Windows "C:pics" has a root name and "\pics" a root directory without either being
    // absolute, so all three tests are needed.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const fs::path& part : p)
        if (part == "..") return false;
    return true;
}

}  // namespace

void StaticSplash::ResetStatics() {
    sLastStaticSplash = nullptr;
    sLastSplashPath.clear();
}

void StaticSplash::Show(const std::string& splashPath) {
    // The handle is empty after Hide or once the splash is destroyed, so only a live splash that
    // is not yet hidden blocks a new one.
    if (sLastStaticSplash.get()) {
        engine::Debug::LogError("仅能存在一个静态Splash!");
        return;
    }
    // Must be set before AddComponent, because Awake reads it to find the picture.
    sLastSplashPath = splashPath;
    engine::GameObject* go = engine::GameObject::Create("__StaticSplash__");
    sLastStaticSplash = go->AddComponent<StaticSplash>();
}

void StaticSplash::Hide() {
    StaticSplash* splash = sLastStaticSplash.get();
    if (!splash) {
        engine::Debug::LogError("需要先调用StaticSplash.Show");
        return;
    }
    splash->StartCoroutine(splash->FadeOut());
    // Cleared at once, not after the fade: a second Hide finds nothing to hide, and Show may start
    // a new splash while this one still fades.
    sLastStaticSplash = nullptr;
}

std::string StaticSplash::PicturePath(const std::string& splashPath) {
    const std::string name = engine::Screen::width() > engine::Screen::height() ? "Default-Landscape" : "Default-Portrait";
    const std::string data = engine::Application::streamingAssetsPath();
    if (data.find("://") == std::string::npos) {
        // A folder on disk: the splash path must stay inside it.
        if (!IsSafeFolder(splashPath)) return {};
        return (fs::path(data) / (splashPath + "/" + name + ".png")).lexically_normal().string();
    }
    if (!IsSafeFolder(splashPath)) return {};
    return data + "/" + splashPath + "/" + name + ".png";
}

void StaticSplash::Awake() {
    engine::Object::DontDestroyOnLoad(gameObject());
    transform()->set_position({1000, 1000, 1000});
    auto* camera = gameObject()->AddComponent<engine::Camera>();
    // Clearing only depth keeps what lower cameras drew, so the scene shows through as the quad's
    // alpha falls.
    camera->set_clearFlags(engine::CameraClearFlags::Depth);
    camera->set_depth(99);

    auto* mesh = engine::Asset::Create<engine::Mesh>();
    // One unit on a side and centred, so the local scale FitQuad sets is the quad's size itself.
    mesh->set_vertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    mesh->set_uv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->set_triangles({0, 1, 2, 0, 2, 3});
    mesh->RecalculateBounds();

    // The visible size at distance 1, in the camera's own space.
    const Vector3 corner = transform()->InverseTransformPoint(camera->ViewportToWorldPoint({1, 1, 1}));
    // The corner lies half the view from the centre, hence the doubling: a corner at (1.0, 0.6)
    // gives W = 2.0 and H = 1.2. The quad sits at the same distance of 1, so these sizes fit it.
    visible_ = {corner.x * 2, corner.y * 2};

    engine::GameObject* quad = engine::GameObject::Create("__splashQuad");
    quad->transform()->SetParent(transform(), false);
    quad->transform()->set_localPosition({0, 0, 1});
    quad->transform()->set_localRotation(engine::Quaternion::identity());
    quad->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
    material_ = engine::Asset::Create<engine::Material>(engine::Shader::Find("VKShader/Color"));
    material_->set_color(engine::Color::white());  // opaque until the fade
    quad->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material_);
    mSplashQuad = quad;

    const std::string path = PicturePath(sLastSplashPath);
    if (path.empty()) {
        engine::Debug::LogError("StaticSplash: the splash folder \"" + sLastSplashPath +
                                "\" is not inside the data folder");
        ApplyPicture(nullptr);
    } else if (path.find("://") != std::string::npos) {
        ApplyPicture(nullptr);  // the colour until the picture comes
        StartCoroutine(Fetch(path));
    } else {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ApplyPicture(&bytes);
        } else {
            ApplyPicture(nullptr);
        }
    }
}

void StaticSplash::ApplyPicture(const std::vector<std::uint8_t>* bytes) {
    if (picture_) {
        engine::Object::Destroy(picture_.get());
        picture_ = nullptr;
    }
    if (bytes && !bytes->empty()) {
        auto* tex = engine::Asset::Create<engine::Texture2D>(2, 2, engine::TextureFormat::RGB24, false);
        // A picture that fails to decode is destroyed here, leaving picture_ null so the quad
        // falls back to the plain colour.
        if (tex->LoadImage(*bytes)) picture_ = tex;
        else engine::Object::Destroy(tex);
    }
    if (material_) material_->set_mainTexture(picture_.get());
    FitQuad();
}

void StaticSplash::FitQuad() {
    engine::GameObject* quad = mSplashQuad.get();
    if (!quad) return;
    const float W = visible_.x, H = visible_.y;
    if (!picture_ || picture_->width() <= 0 || picture_->height() <= 0) {
        quad->transform()->set_localScale({W, H, 1});
        return;
    }
    const float pw = static_cast<float>(picture_->width()), ph = static_cast<float>(picture_->height());
    // The larger ratio covers both sides. With W = 16, H = 9 and a 1000x1000 picture, s =
    // max(0.009, 0.016) = 0.016, so the quad is 16 by 16 and 7 units of its height fall outside
    // the view.
    const float s = std::max(H / ph, W / pw);
    quad->transform()->set_localScale({pw * s, ph * s, 1});
}

// Takes the URL by value: Awake's local string is gone while the coroutine still waits between
// frames.
engine::Routine StaticSplash::Fetch(std::string url) {
    auto request = engine::WebRequest::Get(url);
    auto op = request->SendWebRequest();
    const double start = engine::Time::realtimeSinceStartup();
    while (!request->isDone() && engine::Time::realtimeSinceStartup() - start < kFetchSeconds) co_yield nullptr;
    if (!request->isDone()) {
        request->Abort();
        co_return;
    }
    if (request->result() != engine::WebRequestResult::Success || !request->downloadHandler()) co_return;
    const std::vector<std::uint8_t> bytes = request->downloadHandler()->data();
    ApplyPicture(&bytes);
}

engine::Routine StaticSplash::FadeOut() {
    if (hiding_) co_return;
    hiding_ = true;
    co_yield engine::WaitForSeconds(0.15f);
    if (engine::Material* m = material_.get()) {
        // Starts from the current colour, so only alpha moves. With the wait above, the fade ends
        // about 0.45 s after Hide.
        engine::Color target = m->color();
        target.a = 0;
        co_yield engine::Tween::Color(m, target, 0.3f).SetEase(engine::Ease::Linear).WaitForCompletion();
    }
    if (picture_) {
        engine::Object::Destroy(picture_.get());
        picture_ = nullptr;
    }
    engine::Object::Destroy(gameObject());
}

void StaticSplash::OnDestroy() {
    // The material, mesh and picture are this splash's own.
    if (material_) engine::Object::Destroy(material_.get());
    if (picture_) engine::Object::Destroy(picture_.get());
    picture_ = nullptr;
    if (engine::GameObject* quad = mSplashQuad.get())
        if (auto* filter = quad->GetComponent<engine::MeshFilter>())
            if (engine::Mesh* mesh = filter->sharedMesh()) engine::Object::Destroy(mesh);
    // After Hide a newer splash may already be registered, so only this one's own entry is
    // cleared.
    if (sLastStaticSplash.get() == this) sLastStaticSplash = nullptr;
}

}  // namespace VESKO
