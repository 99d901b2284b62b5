#pragma once
// Base of plain (non-component) singletons: created with the parameterless
// constructor on first request, then Init. Release forgets the instance
// without calling Dispose; whoever still holds the old one keeps it alive.
#include <memory>

#include "engine/core/Runtime.h"

template <typename T>
class Singleton {
public:
    virtual ~Singleton() = default;

    static T* Instance() {
        if (!m_instance) {
            RegisterReset();
            m_instance = std::make_shared<T>();
            m_instance->Init();
        }
        return m_instance.get();
    }
    // The instance as a shared owner, for holders that outlive a Release.
    static std::shared_ptr<T> SharedInstance() {
        Instance();
        return m_instance;
    }
    static void Release() { m_instance.reset(); }

    virtual void Init() {}
    virtual void Dispose() = 0;

private:
    static void RegisterReset() {
        if (resetRegistered) return;
        resetRegistered = true;
        engine::Runtime::RegisterStaticReset([] { m_instance.reset(); });
    }
    static inline std::shared_ptr<T> m_instance;
    static inline bool resetRegistered = false;
};
