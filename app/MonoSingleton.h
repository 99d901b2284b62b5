#pragma once
// Base of every manager component: one live instance per type, found in the
// loaded scenes or created on first request under the persistent object
// "Boot". Once the registered instance has been destroyed, no other is made
// for the rest of the run.
//
//   class GameManager : public MonoSingleton<GameManager> {
//   public:
//       void Init() override { ... }   // runs inside the creation step
//   };
//   GameManager::Instance()->StartGame("paint");
#include <string>

#include "engine/log/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

template <typename T>
class MonoSingleton : public engine::Behaviour {
public:
    static T* Instance() {
        RegisterReset();
        if (!mInstance.get() && !applicationIsQuitting) {
            if (T* found = engine::GameObject::FindObjectOfType<T>()) {
                mInstance = found;
            } else {
                auto* go = engine::GameObject::Create(engine::TypeOf<T>().shortName);
                T* created = go->template AddComponent<T>();  // its creation step registers it
                mInstance = created;
                if (!parent.get()) {
                    engine::GameObject* boot = engine::GameObject::Find("Boot");
                    parent = boot ? boot : engine::GameObject::Create("Boot");
                }
                engine::Object::DontDestroyOnLoad(parent.get());
                go->transform()->SetParent(parent->transform());
            }
        }
        return mInstance.get();
    }

    // Disposes the instance, forgets it and destroys its object. Like any end
    // of the registered instance this closes the type: from here on Instance
    // answers null. The object goes at the end of the frame, after the
    // instance is forgotten, so the type is closed here rather than left to
    // OnDestroy.
    void DestroySelf() {
        Dispose();
        if (mInstance.get() == static_cast<T*>(this)) applicationIsQuitting = true;
        mInstance = nullptr;
        engine::Object::Destroy(gameObject());
    }

    virtual void Init() {}
    virtual void Dispose() {}

    // The creation step: subclasses that override it call this first.
    void Awake() override {
        RegisterReset();
        T* self = static_cast<T*>(this);
        if (!mInstance.get()) mInstance = self;
        if (mInstance.get() != self) {
            engine::Transform* up = transform()->parent();
            engine::Debug::LogWarning("Destroy unused instances of " + engine::TypeOf<T>().name + "   Boot has/have " +
                                          std::to_string(up ? up->childCount() : 0) + " child(ren)",
                                      this);
            engine::Object::Destroy(gameObject());
            return;
        }
        if (engine::Transform* up = transform()->parent()) engine::Object::DontDestroyOnLoad(up->gameObject());
        Init();
    }

    // Only the registered instance's end closes the type for the run: a
    // removed duplicate does not.
    void OnDestroy() override {
        if (mInstance.get() == static_cast<T*>(this)) applicationIsQuitting = true;
    }

    static bool IsApplicationQuitting() { return applicationIsQuitting; }

protected:
    MonoSingleton() = default;

private:
    static void RegisterReset() {
        if (resetRegistered) return;
        resetRegistered = true;
        engine::Runtime::RegisterStaticReset([] {
            mInstance = nullptr;
            applicationIsQuitting = false;
            parent = nullptr;
        });
    }

    static inline engine::Handle<T> mInstance;
    static inline bool applicationIsQuitting = false;
    static inline engine::Handle<engine::GameObject> parent;
    static inline bool resetRegistered = false;
};
