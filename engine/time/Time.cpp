/*
 * Answers the static Time queries from the current runtime's TimeState, and from an idle one when
 * there is no runtime. The runtime moves the values; the code here only reads them, apart from
 * three setters that clamp their input. While inFixedTimeStep is set, the delta and time getters
 * switch to the fixed step's values, so the same script code works in both kinds of update.
 */
#include "engine/time/Time.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"

namespace engine {

namespace {
TimeState& T() {
    // Shared by all calls made without a runtime: a setter then writes here, and the getters read
    // it back.
    static TimeState idle;  // answers before a runtime exists
    Runtime* rt = Runtime::Current();
    return rt ? rt->time() : idle;
}
}  // namespace

int FixedStepsPerFrame(const TimeState& t) {
    // The small subtraction keeps rounding noise from adding a step: 5.0000000001 gives 5. The
    // defaults, 1/3 over 0.02, give 16.67 and so 17.
    const double steps = std::ceil(t.maximumDeltaTime / t.fixedDeltaTime - 1e-9);
    if (!(steps >= 1)) return 1;
    // Compared as a double first, since casting a huge ratio to int would be undefined.
    return steps >= kMaxFixedStepsPerFrame ? kMaxFixedStepsPerFrame : static_cast<int>(steps);
}

float Time::deltaTime() {
    const TimeState& t = T();
    return static_cast<float>(t.inFixedTimeStep ? t.fixedDeltaTime * t.timeScale : t.deltaTime);
}
float Time::unscaledDeltaTime() {
    const TimeState& t = T();
    return static_cast<float>(t.inFixedTimeStep ? t.fixedDeltaTime : t.unscaledDeltaTime);
}
float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() {
    const TimeState& t = T();
    return t.inFixedTimeStep ? t.fixedTime : t.time;
}
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::timeScale() { return static_cast<float>(T().timeScale); }
void Time::set_timeScale(float scale) {
    T().timeScale = scale > 0 ? std::min(static_cast<double>(scale), kMaxTimeScale) : 0.0;  // NaN too
}
float Time::fixedDeltaTime() { return static_cast<float>(T().fixedDeltaTime); }
void Time::set_fixedDeltaTime(float step) {
    if (!std::isnan(step)) T().fixedDeltaTime = std::max(0.0001f, step);
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
float Time::fixedUnscaledTime() { return static_cast<float>(T().fixedUnscaledTime); }
float Time::maximumDeltaTime() { return static_cast<float>(T().maximumDeltaTime); }
void Time::set_maximumDeltaTime(float seconds) {
    if (!std::isnan(seconds)) T().maximumDeltaTime = std::max(seconds, 0.0001f);
}
int Time::frameCount() { return T().frameCount; }
float Time::timeSinceLevelLoad() {
    const TimeState& t = T();
    // Subtracted as doubles before narrowing, to keep precision in long sessions.
    return static_cast<float>(timeAsDouble() - t.levelLoadTime);
}
float Time::smoothDeltaTime() { return static_cast<float>(T().smoothDeltaTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
    Runtime* rt = Runtime::Current();
    // Asks the runtime directly and doesn't use the realtimeSinceStartup field of TimeState.
    return rt ? rt->RealtimeSinceStartup() : 0.0;
}
bool Time::inFixedTimeStep() { return T().inFixedTimeStep; }

}  // namespace engine
