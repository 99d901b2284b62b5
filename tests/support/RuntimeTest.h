#pragma once
// Fixture: a fresh runtime per test, in its own temporary folder, with a
// manual clock and a log capture.
#include <gtest/gtest.h>

#include <memory>

#include "engine/log/LogCapture.h"
#include "engine/host/TestRuntime.h"

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt_ = std::make_unique<engine::TestRuntime>();
        log_ = std::make_unique<engine::LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        rt_.reset();
    }

    engine::TestRuntime& rt() { return *rt_; }
    engine::LogCapture& log() { return *log_; }
    void Step(int frames = 1) { rt_->StepFrames(frames); }
    void Restart() {
        log_.reset();
        rt_->Restart();
        log_ = std::make_unique<engine::LogCapture>();
    }

private:
    std::unique_ptr<engine::TestRuntime> rt_;
    std::unique_ptr<engine::LogCapture> log_;
};
