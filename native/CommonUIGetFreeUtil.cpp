#include "native/CommonUIGetFreeUtil.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "native/KQUtils.h"

VELOR_COMPONENT(CommonUIGetFreeUtil)

namespace {

// A field set by name through the component's field table, as a document
// would set it (the field's setter runs).
class NoContext : public engine::FieldContext {};

}  // namespace

void CommonUIGetFreeUtil::Start() {
    if (KQUtils::GetChannelName() != kAuditChannel) return;
    if (engine::GameObject* go = ad.get()) go->SetActive(false);
    if (changedImageName.empty()) return;
    engine::Component* dynamicAsset = gameObject()->GetComponent("DynamicAsset");
    if (!dynamicAsset) return;
    const engine::FieldInfo* field = dynamicAsset->type().fields().Find("spriteName");
    if (!field || !field->read) {
        engine::Debug::LogWarning("CommonUIGetFreeUtil: DynamicAsset has no field \"spriteName\"");
        return;
    }
    NoContext ctx;
    field->read(dynamicAsset, engine::Json(changedImageName), ctx);
}
