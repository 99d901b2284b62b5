// Object documents from outside: the bytes are read as a template and as a
// scene, the template is copied (once into its own tree), and a frame runs,
// in a fresh runtime per input.
#include <string_view>

#include "engine/app/Screen.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/log/LogCapture.h"
#include "fuzz/FuzzTarget.h"

VELOR_FUZZ_TARGET(document) {
    engine::TestRuntime rt;
    engine::LogCapture quiet;
    engine::Screen::SetResolution(64, 48, false);  // frames draw, but cheaply
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::DocumentOptions options;
    options.fileName = "fuzz.prefab";
    if (engine::Ref<engine::GameObjectTemplate> tpl = engine::GameObjectTemplate::FromText(text, "fuzz", options)) {
        if (engine::GameObject* copy = tpl->Instantiate()) engine::GameObject::Instantiate(copy, copy->transform());
        rt.StepFrame();
        engine::Object::Destroy(tpl.get());
    }
    options.fileName = "fuzz.scene";
    if (auto doc = engine::ObjectDocument::Parse(text, options.fileName)) {
        engine::ObjectDocument::Load(*doc, nullptr, nullptr, options);
        rt.StepFrame();
    }
}
