#include "engine/promise/Promise.h"

#include "engine/core/Coroutine.h"

namespace engine {

Promise<void> PromiseFromOperation(std::shared_ptr<AsyncOperation> operation) {
    if (!operation) {
        return Promise<void>::Rejected(
            std::make_exception_ptr(std::invalid_argument("PromiseFromOperation: null operation")));
    }
    auto state = PromiseState::Create();
    // The operation keeps the state alive until it completes, not the other
    // way round: dropping the promise does not keep an operation around.
    operation->OnCompleted([state](AsyncOperation&) { state->Resolve(std::any()); });
    return Promise<void>::FromState(std::move(state));
}

}  // namespace engine
