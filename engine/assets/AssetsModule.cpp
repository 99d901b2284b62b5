#include "engine/assets/AssetsModule.h"

namespace engine {

// Above input; below rendering, which draws with shaders and textures.
VELOR_MODULE(AssetsModule, 200);

void AssetsModule::Start(Runtime& runtime) { ResourceState::AddBuildScenes(runtime.options().packagePath); }

}  // namespace engine
