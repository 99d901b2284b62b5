#pragma once
// Frame time. The runtime advances it from the injected clock once per frame;
// nothing here reads a real clock.
namespace engine {

struct TimeState {
    double time = 0;              // scaled seconds since start, at this frame
    double unscaledTime = 0;
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double fixedTime = 0;
    double fixedUnscaledTime = 0;
    double fixedDeltaTime = 0.02;
    double maximumDeltaTime = 1.0 / 3.0;
    double timeScale = 1;
    double realtimeSinceStartup = 0;
    double startRealtime = 0;       // clock reading when the runtime started
    double lastFrameRealtime = 0;   // clock reading at the last frame
    double fixedAccumulator = 0;
    int frameCount = 0;
    bool inFixedTimeStep = false;
    double smoothDeltaTime = 0;     // deltaTime smoothed over recent frames
    double levelLoadTime = 0;       // time when the last single scene load ended
};

// The most fixed steps one frame runs: maximumDeltaTime / fixedDeltaTime
// rounded up, at least 1 and at most kMaxFixedStepsPerFrame. A frame that
// owes more drops the rest, so a large time scale or a long stall slows the
// fixed clock down instead of stalling the frame.
inline constexpr double kMaxTimeScale = 100;
inline constexpr int kMaxFixedStepsPerFrame = 100;
int FixedStepsPerFrame(const TimeState& t);

class Time {
public:
    // Inside FixedUpdate these answer the fixed step's values.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static float timeScale();
    // Clamped to 0..kMaxTimeScale; not-a-number reads as 0.
    static void set_timeScale(float scale);
    static float fixedDeltaTime();
    static void set_fixedDeltaTime(float step);  // at least 0.0001; not-a-number is ignored
    static float fixedTime();
    static float fixedUnscaledTime();
    // Caps a frame's unscaled delta, and with it the fixed steps one frame
    // runs (FixedStepsPerFrame); at least 0.0001, not-a-number is ignored.
    static float maximumDeltaTime();
    static void set_maximumDeltaTime(float seconds);
    static int frameCount();
    // Scaled seconds since the last single scene load (since start before
    // the first one).
    static float timeSinceLevelLoad();
    // deltaTime smoothed over the recent frames (each frame moves it a
    // fifth of the way to the new delta; the first frame takes it whole).
    static float smoothDeltaTime();
    // Real seconds since the runtime started, read from the runtime's clock.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static bool inFixedTimeStep();
};

}  // namespace engine
