#pragma once
// Fixture: a fresh runtime (RuntimeTest) with a Width x Height screen
// installed for the test and taken away after it, so that canvases, the
// immediate-mode GUI and the screen target all see that size.
#include "engine/app/Screen.h"
#include "support/RuntimeTest.h"

template <int Width, int Height>
class ScreenTest : public RuntimeTest {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

    void SetUp() override {
        RuntimeTest::SetUp();
        screen_.SetResolution(kWidth, kHeight, false);
        engine::Screen::Install(&screen_);
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        engine::Screen::Install(nullptr);
    }

    engine::ScreenState screen_;
};
