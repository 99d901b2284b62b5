// The video decoder's worker against its owner, run under ThreadSanitizer:
// restarts, drains, size changes and destruction while the worker decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/TestRuntime.h"
#include "engine/video/VideoDecoder.h"
#include "support/VideoClip.h"

using namespace engine;
using engine::video::VideoDecoder;

namespace {

class VideoThreads : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder("velor-video");
        clip_ = (folder_ / "clip.mp4").string();
        videotest::ClipSpec spec;
        spec.frames = 30;
        spec.fps = 30;
        spec.gop = 5;
        spec.audio = true;
        spec.fill = videotest::SolidFrames(spec.width, spec.height, [](int i) {
            return Color32(static_cast<std::uint8_t>(8 * i), 100, 50, 255);
        });
        ASSERT_EQ(videotest::WriteClip(clip_, spec), "");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static bool WaitOpened(VideoDecoder& d) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (d.state() == VideoDecoder::State::Opening) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return d.state() == VideoDecoder::State::Ready;
    }

    std::filesystem::path folder_;
    std::string clip_;
};

// Restarts at many places while the worker fills a short queue: frames of
// an epoch come in order and never from an older epoch; the last epoch,
// read one frame at a time, holds every frame from its start to the end.
TEST_F(VideoThreads, RestartsWhileDecoding) {
    VideoDecoder::Options o;
    o.path = clip_;
    o.queueFrames = 2;
    VideoDecoder d(o);
    ASSERT_TRUE(WaitOpened(d)) << d.error();
    std::uint64_t epoch = d.epoch();
    for (int round = 0; round < 40; ++round) {
        double last = -1;
        for (int pops = 0; pops < round % 5; ++pops) {
            const VideoDecoder::Due due = d.PopDue(epoch, 10.0, false);
            if (due.frame.index >= 0) {
                EXPECT_EQ(due.frame.epoch, epoch);
                EXPECT_GT(due.frame.time, last);
                last = due.frame.time;
                d.Recycle(std::vector<std::uint8_t>(due.frame.rgba));
            }
            if (due.ended) break;
        }
        epoch = d.Restart((round * 7 % 30) / 30.0);
    }
    epoch = d.Restart(0.5);
    std::vector<std::int64_t> frames;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool ended = false; !ended && std::chrono::steady_clock::now() < end;) {
        VideoDecoder::Due due = d.PopDue(epoch, 10.0, false);
        ended = due.ended;
        if (due.frame.index >= 0) {
            EXPECT_EQ(due.frame.rgba.size(), 64u * 48u * 4u);
            frames.push_back(due.frame.index);
            d.Recycle(std::move(due.frame.rgba));
        } else if (!ended) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 15; i < 30; ++i) expected.push_back(i);
    EXPECT_EQ(frames, expected);
}

// Decoders dropped at every stage (opening, sound, a full queue, the end)
// stop and join; others keep going meanwhile.
TEST_F(VideoThreads, DestroyedAtEveryStage) {
    std::vector<std::unique_ptr<VideoDecoder>> decoders;
    for (int i = 0; i < 6; ++i) {
        VideoDecoder::Options o;
        o.path = clip_;
        o.queueFrames = 1 + i % 3;
        o.outWidth = i % 2 ? 32 : 0;
        o.outHeight = i % 2 ? 20 : 0;
        decoders.push_back(std::make_unique<VideoDecoder>(o));
    }
    decoders[0].reset();  // still opening, most likely
    for (std::size_t i = 1; i < decoders.size(); ++i) {
        VideoDecoder& d = *decoders[i];
        ASSERT_TRUE(WaitOpened(d)) << d.error();
        EXPECT_FALSE(d.TakeAudio().empty());
        for (std::size_t k = 0; k < i * 3; ++k) {
            VideoDecoder::Due due = d.PopDue(d.epoch(), 10.0, true);
            // The size asked at first, or once changed (frames made
            // before the change may still be queued) the new one.
            const int w = due.frame.width, h = due.frame.height;
            if (due.frame.index >= 0 && i % 2) {
                EXPECT_TRUE((w == 32 && h == 20) || (k > 4 && w == 16 && h == 16)) << w << "x" << h;
            }
            if (k == 4) d.SetOutputSize(16, 16);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // Frames made after the change have the new size.
        d.SetOutputSize(16, 16);
        const std::uint64_t epoch = d.Restart(0.2);
        VideoDecoder::Due next;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (next.frame.index < 0 && std::chrono::steady_clock::now() < end) {
            next = d.PopDue(epoch, 10.0, false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(next.frame.width, 16);
        EXPECT_EQ(next.frame.height, 16);
        if (i % 2 == 0) decoders[i].reset();
    }
    decoders.clear();
}

}  // namespace
