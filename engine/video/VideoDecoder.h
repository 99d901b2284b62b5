#pragma once
// Decodes one local video file on a worker thread of its own: the picture
// as RGBA8 frames (bottom row first, like textures) in a short queue, the
// first sound track whole as 48 kHz stereo samples. Shared between its
// owner (one thread, the main thread for the player) and its worker; every
// member may be called from the owner while the worker runs.
//
// - Opening runs on the worker: state() goes from Opening to Ready once the
//   facts are known, the sound track is decoded and the first frame is in
//   the queue, or to Failed with error() telling why (missing file, not a
//   video, no picture). A failure while decoding later also ends in Failed.
// - Frames come in order of time. Restart(seconds) drops what is queued,
//   seeks and hands back a new epoch: frames of an older epoch are never
//   handed out again. After the last frame of an epoch comes one end marker.
// - The worker stays at most `queueFrames` frames ahead and sleeps while
//   the queue is full; destruction stops and joins it, whatever it is doing.
// - Only local files are opened (FFmpeg's "file" protocol alone).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::video {

struct VideoInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0;
    std::int64_t frameCount = 0;
    double length = 0;  // seconds: frameCount / frameRate
    bool hasAudio = false;
};

struct VideoFrame {
    std::uint64_t epoch = 0;
    std::int64_t index = -1;  // -1: the end marker
    double time = 0;          // seconds from the clip's start
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, bottom row first
    bool end() const { return index < 0; }
};

class VideoDecoder {
public:
    static constexpr int kAudioRate = 48000;
    static constexpr int kAudioChannels = 2;
    // A longer sound track is cut there (with a note in warning()).
    static constexpr double kMaxAudioSeconds = 600;

    struct Options {
        std::string path;
        bool decodeAudio = true;
        int queueFrames = 4;
        int threads = 0;  // decoding threads; 0 lets FFmpeg choose
        // Size of the frames handed out; 0 keeps the video's own.
        int outWidth = 0;
        int outHeight = 0;
    };

    enum class State { Opening, Ready, Failed };

    explicit VideoDecoder(Options options);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    State state() const;
    std::string error() const;
    // A problem that did not stop the picture (the sound track could not be
    // decoded, or was cut); empty when none.
    std::string warning() const;
    // Valid once Ready.
    VideoInfo info() const;
    // The sound track, interleaved left/right; empty without one. Hands it
    // over once (later calls answer empty).
    std::vector<float> TakeAudio();

    struct Due {
        VideoFrame frame;        // index -1 when none was due
        bool ended = false;      // the end marker of the epoch was reached
        bool nextKnown = false;  // a later frame of the epoch is queued...
        double nextTime = 0;     // ...at this time
    };
    // Pops the queued frames of `epoch` due at `time` (all of them, or only
    // the first with all = false) and hands back the latest popped; older
    // epochs' frames are dropped.
    Due PopDue(std::uint64_t epoch, double time, bool all = true);
    // Hands a frame's pixels back for reuse.
    void Recycle(std::vector<std::uint8_t>&& pixels);
    // Drops the queue and goes on from the frame shown at `seconds`.
    std::uint64_t Restart(double seconds);
    std::uint64_t epoch() const;
    // Frames handed out from now on get this size (0: the video's own).
    void SetOutputSize(int width, int height);

private:
    struct Codec;
    void Run();
    bool Open(Codec& c);
    void DecodeAudio();
    // Decodes the current epoch to its end; false when told to stop.
    bool DecodeVideo(Codec& c);
    bool Deliver(Codec& c, double time);
    void Fail(const std::string& message);
    void SetWarning(const std::string& message);

    const Options options_;
    std::thread worker_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the worker waits on it
    State state_ = State::Opening;
    std::string error_;
    std::string warning_;
    VideoInfo info_;
    std::vector<float> audio_;
    std::deque<VideoFrame> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::uint64_t epoch_ = 1;
    bool restart_ = false;
    double restartAt_ = 0;
    int outWidth_ = 0;
    int outHeight_ = 0;
};

}  // namespace engine::video
