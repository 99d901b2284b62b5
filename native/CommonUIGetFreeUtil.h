#pragma once
// In the "AUDIT" channel only: hides the ad object and shows another sprite
// on the object's DynamicAsset (through its "spriteName" field, so this
// component does not depend on the texture cache's headers). Elsewhere it
// does nothing.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class CommonUIGetFreeUtil : public engine::Behaviour {
public:
    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("ad", &CommonUIGetFreeUtil::ad);
        f.Add("changedImageName", &CommonUIGetFreeUtil::changedImageName);
    }

    static constexpr const char* kAuditChannel = "AUDIT";

    void Start() override;

    engine::Handle<engine::GameObject> ad;
    std::string changedImageName;
};
