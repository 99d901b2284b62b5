#pragma once
// Plays a local video file: the picture into a texture, the sound through
// the runtime's mixer. Decoding runs on a worker thread (VideoDecoder.h);
// the component takes the frames that are due on the main thread in its
// Update, on the runtime's clock (game time times playbackSpeed), so a
// paused game or a time scale of 0 holds the video where it is, and the
// sound, which runs on the same game time, stays with it.
//
// - url names the file: a path, or "file://" and a path. With pathBase
//   PersistentDataPath or StreamingAssetsPath it is a path below that
//   folder (no "..", not absolute). Other addresses (http...) are refused.
// - Prepare opens the file in the background; prepareCompleted is raised
//   from Update once the facts (size, frameCount, frameRate, length) are
//   known and the first frame is in the target. Play prepares when needed
//   and starts once prepared (started); Pause holds; Stop goes back to the
//   start and stays prepared.
// - Time moves from the frame after playback started. Each Update shows the
//   latest frame due at `time` (frames decoded late are skipped, never shown
//   out of order). When the last frame has been shown and `time` has reached
//   `length`, loopPointReached is raised: a looping player goes on from the
//   start, any other has stopped (before its handlers run, so they may Play
//   it again) with the last frame in its target.
// - A missing, unreadable or damaged file raises errorReceived(message)
//   (and logs it) from Update and leaves the player unprepared.
// - renderMode RenderTexture writes into targetTexture (scaled to its
//   size); RawImage gives targetRawImage the player's own texture; APIOnly
//   only fills `texture`. The player's own texture is an RGBA32 Texture2D of
//   the video's size.
// - Sound (audioOutputMode Direct) is the first track of the file, decoded
//   whole while preparing; SetDirectAudioMute / Volume act at once. Beyond
//   a playbackSpeed of 3 the sound is silent.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

enum class VideoRenderMode { RenderTexture = 0, RawImage = 1, APIOnly = 2 };
VELOR_ENUM_NAMES(VideoRenderMode, "VideoRenderMode", {"RenderTexture", VideoRenderMode::RenderTexture},
                 {"RawImage", VideoRenderMode::RawImage}, {"APIOnly", VideoRenderMode::APIOnly})

enum class VideoAudioOutputMode { None = 0, Direct = 1 };
VELOR_ENUM_NAMES(VideoAudioOutputMode, "VideoAudioOutputMode", {"None", VideoAudioOutputMode::None},
                 {"Direct", VideoAudioOutputMode::Direct})

// What a relative url is relative to.
enum class VideoPathBase { Absolute = 0, PersistentDataPath = 1, StreamingAssetsPath = 2 };
VELOR_ENUM_NAMES(VideoPathBase, "VideoPathBase", {"Absolute", VideoPathBase::Absolute},
                 {"PersistentDataPath", VideoPathBase::PersistentDataPath},
                 {"StreamingAssetsPath", VideoPathBase::StreamingAssetsPath})

class VideoPlayer : public Behaviour {
public:
    static constexpr float kMaxPlaybackSpeed = 10;

    VideoPlayer();
    ~VideoPlayer() override;

    using EventHandler = Event<VideoPlayer*>;
    using ErrorEventHandler = Event<VideoPlayer*, std::string>;
    using FrameReadyEventHandler = Event<VideoPlayer*, std::int64_t>;

    EventHandler prepareCompleted;
    EventHandler started;
    EventHandler loopPointReached;
    ErrorEventHandler errorReceived;
    // Raised for every frame put in the target while sendFrameReadyEvents is set.
    FrameReadyEventHandler frameReady;

    // Setting another url (or base) drops what was prepared.
    const std::string& url() const { return url_; }
    void set_url(std::string url);
    VideoPathBase pathBase() const { return pathBase_; }
    void set_pathBase(VideoPathBase base);
    bool playOnAwake() const { return playOnAwake_; }
    void set_playOnAwake(bool v) { playOnAwake_ = v; }
    bool isLooping() const { return isLooping_; }
    void set_isLooping(bool v) { isLooping_ = v; }
    // 0..kMaxPlaybackSpeed; 0 holds the video.
    float playbackSpeed() const { return playbackSpeed_; }
    void set_playbackSpeed(float speed);
    VideoRenderMode renderMode() const { return renderMode_; }
    void set_renderMode(VideoRenderMode mode);
    RenderTexture* targetTexture() const { return targetTexture_.get(); }
    void set_targetTexture(Ref<RenderTexture> texture);
    RawImage* targetRawImage() const;
    void set_targetRawImage(Handle<RawImage> image);
    VideoAudioOutputMode audioOutputMode() const { return audioOutputMode_; }
    void set_audioOutputMode(VideoAudioOutputMode mode);
    bool sendFrameReadyEvents() const { return sendFrameReadyEvents_; }
    void set_sendFrameReadyEvents(bool v) { sendFrameReadyEvents_ = v; }
    // On (the default), frames the decoder delivers too late for their time
    // are skipped and the video keeps to the clock. Off, every frame is
    // shown, at most one per Update, and the video's time waits for the
    // decoder (the sound goes on).
    bool skipOnDrop() const { return skipOnDrop_; }
    void set_skipOnDrop(bool v) { skipOnDrop_ = v; }

    void Prepare();
    void Play();
    void Pause();
    void Stop();

    bool isPrepared() const { return prepared_; }
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return prepared_ && !playing_ && paused_; }
    // Seconds from the start; setting it (0..length) seeks.
    double time() const { return time_; }
    void set_time(double seconds);
    // The frame in the target (-1 before the first); setting it seeks.
    std::int64_t frame() const { return frame_; }
    void set_frame(std::int64_t frame);
    // Facts of the prepared file (0 before).
    std::uint64_t frameCount() const;
    float frameRate() const;
    double length() const;
    // length in whole milliseconds.
    std::int64_t durationMs() const;
    int width() const;
    int height() const;
    bool canSetTime() const { return prepared_; }
    std::uint16_t audioTrackCount() const;
    // Where the frames go: targetTexture in RenderTexture mode, else the
    // player's own texture (null before it is prepared).
    Texture* texture() const;

    // Only track 0 (the one track played) exists; other tracks read as
    // muted at volume 0 and ignore settings.
    bool GetDirectAudioMute(std::uint16_t track) const;
    void SetDirectAudioMute(std::uint16_t track, bool mute);
    float GetDirectAudioVolume(std::uint16_t track) const;
    void SetDirectAudioVolume(std::uint16_t track, float volume);

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("url", &VideoPlayer::url_, &VideoPlayer::set_url);
        f.Add("pathBase", &VideoPlayer::pathBase_, &VideoPlayer::set_pathBase);
        f.Add("playOnAwake", &VideoPlayer::playOnAwake_, &VideoPlayer::set_playOnAwake);
        f.Add("isLooping", &VideoPlayer::isLooping_, &VideoPlayer::set_isLooping);
        f.Add("playbackSpeed", &VideoPlayer::playbackSpeed_, &VideoPlayer::set_playbackSpeed);
        f.Add("renderMode", &VideoPlayer::renderMode_, &VideoPlayer::set_renderMode);
        f.Add("targetTexture", &VideoPlayer::targetTexture_, &VideoPlayer::set_targetTexture);
        f.Add("targetRawImage", &VideoPlayer::targetRawImage_, &VideoPlayer::set_targetRawImage);
        f.Add("audioOutputMode", &VideoPlayer::audioOutputMode_, &VideoPlayer::set_audioOutputMode);
        f.Add("sendFrameReadyEvents", &VideoPlayer::sendFrameReadyEvents_, &VideoPlayer::set_sendFrameReadyEvents);
        f.Add("skipOnDrop", &VideoPlayer::skipOnDrop_, &VideoPlayer::set_skipOnDrop);
    }

private:
    // The file to open, or empty with `why` set.
    std::string ResolvePath(std::string& why) const;
    void Release();
    void Fail(const std::string& message);
    void OnPrepared();
    void BeginPlayback();
    void Advance(double seconds);
    // Takes the frame due at `time` into the target (the latest of them,
    // or the next one only with all = false).
    video::VideoDecoder::Due ShowDue(double time, bool all = true);
    void Upload(const video::VideoFrame& frame);
    void Seek(double seconds);
    void StartVoice();
    void StopVoice();
    void PushVoiceSettings();
    VoiceSettings Voice() const;
    void AttachRawImage();
    // The player's own texture, made (again) at this size when needed.
    Texture2D* OwnTexture(int width, int height);

    std::string url_;
    VideoPathBase pathBase_ = VideoPathBase::Absolute;
    bool playOnAwake_ = true;
    bool isLooping_ = false;
    float playbackSpeed_ = 1;
    VideoRenderMode renderMode_ = VideoRenderMode::APIOnly;
    Ref<RenderTexture> targetTexture_;
    Handle<RawImage> targetRawImage_;
    VideoAudioOutputMode audioOutputMode_ = VideoAudioOutputMode::Direct;
    bool sendFrameReadyEvents_ = false;
    bool skipOnDrop_ = true;
    bool directMute_ = false;
    float directVolume_ = 1;

    std::unique_ptr<video::VideoDecoder> decoder_;
    std::string pendingError_;  // raised from the next Update
    bool prepared_ = false;
    bool playRequested_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool startedOnce_ = false;  // Start ran (playOnAwake)
    bool ended_ = false;        // the end marker of this epoch was reached
    bool justStarted_ = false;  // time moves from the next Update on
    std::uint64_t epoch_ = 0;
    double time_ = 0;
    std::int64_t frame_ = -1;
    double shownTime_ = -1;  // time of the frame shown, -1 before one of this epoch
    double seekTime_ = 0;    // where this epoch began
    double length_ = 0;
    std::uint64_t frameCount_ = 0;
    float frameRate_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool hasAudio_ = false;
    Ref<Texture2D> ownTexture_;
    Ref<AudioClip> sound_;
    VoiceId voice_;
};

}  // namespace engine
