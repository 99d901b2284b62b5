/*
 * The setter goes through the virtual lookup, so a class that overrides only the lookup redirects
 * the texture.
 */
#include "resources/SetTextureScript.h"

#include "engine/core/FieldTable.h"

VELOR_COMPONENT(SetTextureScript)

engine::Material* SetTextureScript::GetMaterial(int /*index*/) { return nullptr; }

void SetTextureScript::SetTexture(engine::Texture* texture, int index) {
    if (engine::Material* material = GetMaterial(index)) material->SetTexture("_MainTex", texture);
}
