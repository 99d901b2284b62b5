// Text layout and drawing of a 200-character paragraph in DejaVu Sans 16 px,
// wrapped into 300 px, with the glyphs already in the atlas (the steady
// state of a UI label that changes its text every frame).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/host/TestRuntime.h"
#include "engine/render/raster/Target.h"
#include "engine/render/text/TextGenerator.h"
#include "engine/render/text/TextRenderer.h"

using namespace engine;

namespace {

// Times text layout alone, then layout followed by drawing into a small target, with the same text
// and font size. Each benchmark reuses one generator for an untimed first Populate and for the
// timed loop, and gives up with an error if the font is missing.
const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly. "
    "Pack my box with five dozen liquor jugs; how vexingly quick daft zebras jump! "
    "Sphinx of black quartz, judge my vow now.";

TextGenerationSettings Settings(Font* font, bool rich) {
    TextGenerationSettings s;
    s.font = font;
    s.fontSize = 16;
    s.generationExtents = {300.0f, 200.0f};
    s.pivot = {0.0f, 0.0f};
    s.richText = rich;
    return s;
}

void BM_TextLayout(benchmark::State& state) {
    TestRuntime rt;
    Font* font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
    // Returning here keeps a null font out of the settings and the layout calls.
    if (!font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const TextGenerationSettings s = Settings(font, state.range(0) != 0);
    TextGenerator gen;
    gen.Populate(kParagraph, s);  // fills the atlas
    for (auto _ : state) {
        gen.Populate(kParagraph, s);
        benchmark::DoNotOptimize(gen.verts().data());
    }
    // The text is plain ASCII, so its size in bytes is its character count and the rate reads as
    // characters per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kParagraph.size()));
}
// The paragraph holds no tags, so the second run shows what rich-text mode costs on text that
// makes no use of it.
BENCHMARK(BM_TextLayout)->Arg(0)->Arg(1)->ArgName("rich");

void BM_TextLayoutAndDraw(benchmark::State& state) {
    TestRuntime rt;
    Font* font = Font::CreateDynamicFontFromOSFont("DejaVu Sans", 16);
    if (!font) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const TextGenerationSettings s = Settings(font, true);
    // Leaves room for the 300x200 layout box shifted by (10, 20), which needs 310 by 220. The view
    // is built from this target's address, so the target must outlive the draws.
    raster::Target target(320, 240);
    const render::ViewState view = TextRenderer::PixelView(&target);
    const Matrix4x4 model = Matrix4x4::Translate({10.0f, 20.0f, 0.0f});
    TextGenerator gen;
    gen.Populate(kParagraph, s);
    for (auto _ : state) {
        gen.Populate(kParagraph, s);
        TextRenderer::Draw(gen, model, view);
        benchmark::DoNotOptimize(target.colors().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kParagraph.size()));
}
BENCHMARK(BM_TextLayoutAndDraw);

}  // namespace
