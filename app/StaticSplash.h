#pragma once
// A full-screen static picture drawn by a camera of its own over every
// other camera, read from the shipped data folder and faded out on request.
//
//   VESKO.StaticSplash.Show("Splash")   -- one at a time
//   VESKO.StaticSplash.Hide()           -- fades out, then removes itself
//
// The picture is <streaming assets>/<splashPath>/Default-Landscape.png on a
// screen wider than tall, else Default-Portrait.png, scaled so that it
// covers the whole screen (cut at the edges when the shapes differ). A
// missing picture is no error: the quad shows its material's colour. A
// path with "://" is fetched by a web request for at most 3 s of real time,
// without holding up the frame: the quad shows the colour until it comes.
// A splash path that climbs out of the data folder ("..", absolute) is
// refused with an error and shows no picture.
#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace engine {
class Camera;
class Material;
class Texture2D;
}  // namespace engine

namespace VESKO {

class StaticSplash : public engine::Behaviour {
public:
    static inline engine::Handle<StaticSplash> sLastStaticSplash;
    static inline std::string sLastSplashPath;

    // The quad that shows the picture.
    engine::Handle<engine::GameObject> mSplashQuad;

    static void Show(const std::string& splashPath);
    static void Hide();

    void Awake() override;
    void OnDestroy() override;

    // What the splash shows (tests and scripts).
    engine::Texture2D* picture() const { return picture_.get(); }
    engine::Material* material() const { return material_.get(); }
    // The visible size at distance 1 (W, H).
    engine::Vector2 visibleSize() const { return visible_; }
    // The picture file for the current screen: the data folder's
    // `splashPath`/Default-Landscape.png or Default-Portrait.png; empty when
    // the path is refused.
    static std::string PicturePath(const std::string& splashPath);

    static void ResetStatics();

private:
    void ApplyPicture(const std::vector<std::uint8_t>* bytes);
    void FitQuad();
    engine::Routine Fetch(std::string url);
    engine::Routine FadeOut();

    engine::Ref<engine::Material> material_;
    engine::Ref<engine::Texture2D> picture_;
    engine::Vector2 visible_;
    bool hiding_ = false;
};

}  // namespace VESKO
