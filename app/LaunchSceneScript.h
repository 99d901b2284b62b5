#pragma once
// The launch screen: a Chinese or an English panel, each with a progress
// bar, a loading figure riding on it and a loading word, plus the health
// and publication notices. Scripts drive the bar with ProgressTo.
//
// The loading word's dots: UpdateText shows the word with zero to three of
// its last three characters (normally its dots), half a second each,
// starting without them. A word shorter than that shows as much of it as
// there is (never a negative length); the word is cut by characters, not
// bytes, so a Chinese word keeps whole characters.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace engine {
class RectTransform;
class Slider;
class SkeletonGraphic;
class Text;
}  // namespace engine

class LaunchSceneScript : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("Panel_EN", &LaunchSceneScript::Panel_EN);
        f.Add("Panel_CN", &LaunchSceneScript::Panel_CN);
        f.Add("ProgressBar_CN", &LaunchSceneScript::ProgressBar_CN);
        f.Add("ProgressBar_EN", &LaunchSceneScript::ProgressBar_EN);
        f.Add("Loading_CN", &LaunchSceneScript::Loading_CN);
        f.Add("Loading_EN", &LaunchSceneScript::Loading_EN);
        f.Add("LoadingText_CN", &LaunchSceneScript::LoadingText_CN);
        f.Add("LoadingText_EN", &LaunchSceneScript::LoadingText_EN);
        f.Add("HealthText", &LaunchSceneScript::HealthText);
        f.Add("CopyRightText", &LaunchSceneScript::CopyRightText);
    }

    // Set in the scene.
    engine::Handle<engine::RectTransform> Panel_EN;
    engine::Handle<engine::RectTransform> Panel_CN;
    engine::Handle<engine::Slider> ProgressBar_CN;
    engine::Handle<engine::Slider> ProgressBar_EN;
    engine::Handle<engine::SkeletonGraphic> Loading_CN;
    engine::Handle<engine::SkeletonGraphic> Loading_EN;
    engine::Handle<engine::Text> LoadingText_CN;
    engine::Handle<engine::Text> LoadingText_EN;
    engine::Handle<engine::Text> HealthText;
    engine::Handle<engine::Text> CopyRightText;

    // Set at start: the chosen language's elements and the figure's track.
    engine::Handle<engine::Slider> ProgressBar;
    engine::Handle<engine::SkeletonGraphic> Loading;
    engine::Handle<engine::Text> LoadingText;
    engine::Vector2 sourcePos;
    float progressBarWidth = 0;
    std::string loadingStr;
    int loadingStrLength = 0;  // in characters
    int updateCount = 0;

    void Start() override;
    void OnDestroy() override;

    // Tweens the bar to p over 0.3 s; the figure follows the value.
    void ProgressTo(float p);
    // The loading word's dot cycle (nothing starts it by itself).
    engine::Routine UpdateText();

    // The first `length` characters of a UTF-8 text (all of it when
    // shorter; none for a length below 1).
    static std::string FirstCharacters(const std::string& text, int length);
    static int CharacterCount(const std::string& text);

private:
    engine::Routine StartRoutine();
};
