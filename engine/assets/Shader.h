#pragma once
// A shader as an asset reference: a name, looked up by Find, and the render
// queue its materials default to. What it draws comes with the renderer.
#include <string>
#include <string_view>

#include "engine/core/Asset.h"

namespace engine {

class Shader : public Asset {
public:
    static constexpr int kGeometryQueue = 2000;
    static constexpr int kTransparentQueue = 3000;

    // The registered shader of that name, or null. The registry starts empty
    // with each runtime; a name the program binder knows (the render layer's
    // shader programs) is registered on first Find.
    static Shader* Find(std::string_view name);
    using ProgramBinder = Shader* (*)(std::string_view name);
    static void SetProgramBinder(ProgramBinder binder);
    // Registers a shader under its name; returns the one already registered
    // when there is one.
    static Shader* Register(const std::string& name, int renderQueue = kGeometryQueue);

    // A process-wide number for a property name, stable for the whole run, so
    // hot code can skip the string lookup.
    static int PropertyToID(std::string_view name);
    static const std::string& PropertyName(int id);  // empty for an unknown id

    std::string_view GetTypeName() const override { return "Shader"; }

    bool isSupported() const { return true; }
    int renderQueue() const { return renderQueue_; }
    void set_renderQueue(int queue) { renderQueue_ = queue; }
    // Set by the program binder; 1 for a shader without a program.
    int passCount() const { return passCount_; }
    void set_passCount(int count) { passCount_ = count > 0 ? count : 1; }

private:
    friend class Asset;
    Shader(std::string name, int renderQueue) : Asset(std::move(name)), renderQueue_(renderQueue) {}

    int renderQueue_;
    int passCount_ = 1;
};

}  // namespace engine
