#pragma once
// Shared by the tween suites: a runtime whose frames may be long (so that a
// frame of 0.5 s is 0.5 s of tween time), fresh transforms, and a recorder
// of callback names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenModule.h"
#include "support/RuntimeTest.h"

namespace engine::tweentest {

class TweenFixture : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Time::set_maximumDeltaTime(10);
    }

    Transform* Make(const char* name = "t") { return GameObject::Create(name)->transform(); }
    void Frame(double seconds) { rt().StepFrame(seconds); }
    TweenModule& tweens() { return rt().runtime().module<TweenModule>(); }

    // A callback that appends `name` to calls.
    std::function<void()> Note(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
    std::vector<std::string> calls;

    // A float the generic tweens move.
    float value = 0;
    Tween Value(float end, float duration) {
        return Tween::To([this] { return value; }, [this](float v) { value = v; }, end, duration)
            .SetEase(Ease::Linear);
    }
};

inline void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace engine::tweentest
