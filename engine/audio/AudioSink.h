#pragma once
// Where the mixed output goes: blocks of interleaved stereo float frames at
// the mixer's rate, one block a frame, written on the main thread.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

class AudioSink {
public:
    AudioSink() = default;
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;
    virtual ~AudioSink() = default;

    // `frames` holds left/right pairs; it may be empty (a frame too short
    // for one output frame).
    virtual void Write(std::span<const float> frames) = 0;
    virtual std::string_view name() const = 0;
};

// Plays nothing: keeps the last block and counts what went through, for
// tests and headless runs to read.
class SilentAudioSink final : public AudioSink {
public:
    void Write(std::span<const float> frames) override;
    std::string_view name() const override { return "silent"; }

    // The last block written, interleaved left/right.
    std::span<const float> lastBlock() const { return last_; }
    std::int64_t framesMixed() const { return frames_; }
    std::int64_t blocksWritten() const { return blocks_; }
    // The largest absolute sample of the last block, and of every block so far.
    float lastPeak() const { return lastPeak_; }
    float peak() const { return peak_; }
    void ResetPeak() { peak_ = 0; }

private:
    std::vector<float> last_;
    std::int64_t frames_ = 0;
    std::int64_t blocks_ = 0;
    float lastPeak_ = 0;
    float peak_ = 0;
};

}  // namespace engine
