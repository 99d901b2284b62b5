#include "resources/SummaryModel.h"

#include "engine/core/Runtime.h"

namespace MainApp {

std::shared_ptr<SummaryModel> SummaryModel::Instance;
bool SummaryModel::isLoadFinish = false;

namespace {
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] {
                                   SummaryModel::Instance.reset();
                                   SummaryModel::isLoadFinish = false;
                               }),
                               true);
}  // namespace

}  // namespace MainApp
