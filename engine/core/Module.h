#pragma once
// Engine modules: the per-runtime state of one engine folder (rendering,
// assets, input...), owned by the Runtime instead of hidden in statics.
//
// A module type registers once, in its own source file:
//     VELOR_MODULE(RenderModule, 300);
// The number is the module's rank. Every Runtime creates one instance of
// each registered module after its own services (time, log, preferences,
// application facts, scenes), in rising rank (equal ranks by name), then
// calls Start on each in that order. At shutdown, once the scenes are
// destroyed, it calls Stop in the reverse order; the destructor deletes the
// modules in the reverse order too. So a module may use every module of a
// lower rank from its constructor to its destructor: give a module a rank
// above the ranks of the modules it uses, and leave gaps for new ones.
//
// A module takes part in frame stages by naming them (UseStage in its
// constructor); the runtime calls OnFrameStage at each, in rank order and
// before the hooks added with Runtime::AddHook.
//
// Code reaches a module as runtime.module<RenderModule>(); static facades
// (Camera::main, Resources::Load) go through Runtime::Current(). The lookup
// is an index fixed at registration into the runtime's module table.
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Runtime;

enum class FrameStage { Input, FixedStep, PostUpdate, Render, PostRender, EndOfFrame, Count };

class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module() = default;

    // After every lower-ranked module has started.
    virtual void Start(Runtime&) {}
    // At shutdown, after the scenes are destroyed and before the assets are.
    virtual void Stop(Runtime&) {}
    // At each stage named with UseStage.
    virtual void OnFrameStage(FrameStage) {}

    bool usesStage(FrameStage stage) const { return (stages_ >> static_cast<unsigned>(stage)) & 1u; }

protected:
    void UseStage(FrameStage stage) { stages_ |= 1u << static_cast<unsigned>(stage); }

private:
    std::uint32_t stages_ = 0;
};

namespace detail {

struct ModuleEntry {
    std::string_view name;
    int rank = 0;
    std::unique_ptr<Module> (*create)() = nullptr;
    bool registered = false;
};

// Indexed by slot; a slot stays with its type once given.
std::vector<ModuleEntry>& ModuleEntries();
int AddModule(int slot, std::string_view name, int rank, std::unique_ptr<Module> (*create)());

template <typename T>
inline int moduleSlot = -1;

}  // namespace detail

template <typename T>
int RegisterModule(std::string_view name, int rank) {
    static_assert(std::is_base_of_v<Module, T>, "a module derives from engine::Module");
    detail::moduleSlot<T> = detail::AddModule(detail::moduleSlot<T>, name, rank,
                                              []() -> std::unique_ptr<Module> { return std::make_unique<T>(); });
    return detail::moduleSlot<T>;
}

// Runtimes created afterwards go without the module (tests register modules
// of their own for a while).
template <typename T>
void UnregisterModule() {
    if (detail::moduleSlot<T> >= 0) detail::ModuleEntries()[static_cast<std::size_t>(detail::moduleSlot<T>)].registered = false;
}

}  // namespace engine

#define VELOR_MODULE(T, rank) [[maybe_unused]] static const int velorModuleSlot_##T = ::engine::RegisterModule<T>(#T, rank)
