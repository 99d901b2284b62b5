/*
 * Sets up the launch screen for the current language and moves the loading figure along with the
 * progress bar. StartRoutine picks one language's elements, then records the loading word, the
 * figure's start position and the bar's width. ProgressTo and UpdateText work from those recorded
 * values, so they need the setup to have run first.
 */
#include "app/LaunchSceneScript.h"

#include <algorithm>

#include "app/G.h"
#include "app/I18N.h"
#include "app/SettingReader.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

VELOR_COMPONENT(LaunchSceneScript)

using engine::Routine;

namespace {

// The byte length of the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead) {
    // The leading bits of the first byte give the length: 0xE4 shifted right by 4 is 0xE, so that
    // sequence has 3 bytes.
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // a stray byte counts as one character
}

void ShowObject(engine::Component* c, bool show) {
    if (c) c->gameObject()->SetActive(show);
}

}  // namespace

int LaunchSceneScript::CharacterCount(const std::string& text) {
    int n = 0;
    for (std::size_t i = 0; i < text.size(); i += SequenceLength(static_cast<unsigned char>(text[i]))) ++n;
    return n;
}

std::string LaunchSceneScript::FirstCharacters(const std::string& text, int length) {
    std::size_t i = 0;
    for (int n = 0; n < length && i < text.size(); ++n)
        i += SequenceLength(static_cast<unsigned char>(text[i]));
    // A sequence cut off at the end of the text can push i past the size, hence the min.
    return text.substr(0, std::min(i, text.size()));
}

void LaunchSceneScript::Start() { StartCoroutine(StartRoutine()); }

Routine LaunchSceneScript::StartRoutine() {
    SettingAsset* settings = SettingReader::ScriptableObject();
    if (engine::Text* health = HealthText.get())
        health->gameObject()->SetActive(settings && settings->showHealthNotice);

    const bool chinese = I18N::isChinese();
    // The language's elements must be chosen before the code below uses LoadingText, Loading and
    // ProgressBar.
    Loading = chinese ? Loading_CN : Loading_EN;
    ProgressBar = chinese ? ProgressBar_CN : ProgressBar_EN;
    LoadingText = chinese ? LoadingText_CN : LoadingText_EN;
    ShowObject(Panel_CN.get(), chinese);
    ShowObject(Panel_EN.get(), !chinese);

    loadingStr = I18N::Get("LOADING");
    if (engine::Text* t = LoadingText.get()) t->set_font(I18N::Font(true));
    loadingStrLength = CharacterCount(loadingStr);

    if (engine::Text* copyRight = CopyRightText.get()) {
        const bool show = settings && settings->showVeskoGameCode && chinese;
        copyRight->set_text(show ? settings->GetCopyRightString() : std::string());
    }

    // This is the figure's position at bar value 0; ProgressTo adds its offset to it.
    if (engine::SkeletonGraphic* figure = Loading.get()) sourcePos = figure->rectTransform()->anchoredPosition();
    if (engine::Slider* bar = ProgressBar.get())
        if (auto* rt = bar->gameObject()->GetComponent<engine::RectTransform>()) progressBarWidth = rt->rect().width;
    co_yield nullptr;
}

void LaunchSceneScript::ProgressTo(float p) {
    engine::Slider* bar = ProgressBar.get();
    if (!bar) return;
    // The tween can outlive this component, so the callback holds a handle and checks it on each
    // step instead of capturing this.
    engine::Handle<LaunchSceneScript> self(this);
    engine::Tween::Value(bar, p, 0.3f).OnUpdate([self] {
        LaunchSceneScript* me = self.get();
        if (!me) return;
        engine::Slider* b = me->ProgressBar.get();
        engine::SkeletonGraphic* figure = me->Loading.get();
        if (!b || !figure) return;
        // With a start x of -200 and a width of 400, a bar value of 0.5 puts the figure at x = 0;
        // y stays fixed.
        figure->rectTransform()->set_anchoredPosition(
            {me->sourcePos.x + b->value() * me->progressBarWidth, me->sourcePos.y});
    });
}

// For a 10-character word the lengths run 7, 8, 9, 10 and then start over. The loop ends once the
// component is inactive or disabled.
Routine LaunchSceneScript::UpdateText() {
    while (isActiveAndEnabled()) {
        // Clamped: a word shorter than three characters (a missing key
        // reads as "") would otherwise ask for a negative length.
        const int length = std::max(0, loadingStrLength + (updateCount % 4) - 3);
        if (engine::Text* t = LoadingText.get()) t->set_text(FirstCharacters(loadingStr, length));
        ++updateCount;
        co_yield G::HalfSeconds;
    }
}

void LaunchSceneScript::OnDestroy() {
    // The tween targets the bar, so it is stopped through the bar.
    if (engine::Slider* bar = ProgressBar.get()) engine::Tweens::KillTarget(bar);
}
