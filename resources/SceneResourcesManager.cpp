#include "resources/SceneResourcesManager.h"

#include "engine/core/Runtime.h"

namespace AssetBundleBrowser::AssetBundlePacker {

std::shared_ptr<ILoadPattern> SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
                               }),
                               true);
}  // namespace

}  // namespace AssetBundleBrowser::AssetBundlePacker
