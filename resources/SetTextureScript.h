#pragma once
// The texture hook: a scene object says which material receives a texture
// that DynamicAsset (or anyone) hands it. The base names no material; scene
// objects derive from it and answer their own.
#include "engine/assets/Material.h"
#include "engine/core/Component.h"

class SetTextureScript : public engine::Behaviour {
public:
    // The material that receives the texture; none in the base.
    virtual engine::Material* GetMaterial(int index);
    // Sets `texture` as "_MainTex" of GetMaterial(index); nothing without one.
    virtual void SetTexture(engine::Texture* texture, int index);
};
