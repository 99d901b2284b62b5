/*
 * Drives one video::VideoDecoder from the main thread. Play and Prepare on an unprepared player
 * only record the wish and create the decoder; a later Update finds it ready or failed and goes on
 * from there. Each Seek restarts the decoder and stores the new epoch_, which ShowDue passes along
 * when it asks for frames. A frame goes from PopDue through Upload into the target, then its
 * buffer returns through Recycle. Event handlers run in the middle of OnPrepared, ShowDue and
 * Advance and may stop or release the player, so state is tested again after them.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/app/Application.h"
#include "engine/audio/AudioModule.h"
#include "engine/core/FieldTable.h"
#include "engine/log/Debug.h"
#include "engine/time/Time.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

VELOR_COMPONENT(VideoPlayer)

namespace fs = std::filesystem;

namespace {

// Audio pitch range of the mixer: faster playback is silent.
constexpr float kMaxAudioSpeed = 3;

AudioMixer& Mixer() { return AudioModule::Get().mixer(); }

// compare clips the count to the length of s, so a string shorter than the prefix simply differs.
bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::set_url(std::string url) {
    // Assigning the same url again must not release a video that is prepared or playing.
    if (url == url_) return;
    url_ = std::move(url);
    Release();
}

void VideoPlayer::set_pathBase(VideoPathBase base) {
    if (base == pathBase_) return;
    pathBase_ = base;
    Release();
}

void VideoPlayer::set_playbackSpeed(float speed) {
    // Infinite and NaN values keep the old speed; others are clamped, so 12 becomes 10 and -1
    // becomes 0.
    playbackSpeed_ = std::isfinite(speed) ? std::clamp(speed, 0.0f, kMaxPlaybackSpeed) : playbackSpeed_;
    PushVoiceSettings();
}

// Only an own texture that exists already is handed over here; otherwise OwnTexture does it when
// it makes one.
void VideoPlayer::set_renderMode(VideoRenderMode mode) {
    renderMode_ = mode;
    AttachRawImage();
}

void VideoPlayer::set_targetTexture(Ref<RenderTexture> texture) { targetTexture_ = std::move(texture); }

RawImage* VideoPlayer::targetRawImage() const { return targetRawImage_.get(); }

void VideoPlayer::set_targetRawImage(Handle<RawImage> image) {
    targetRawImage_ = image;
    AttachRawImage();
}

void VideoPlayer::set_audioOutputMode(VideoAudioOutputMode mode) {
    audioOutputMode_ = mode;
    // The clip in sound_ survives None, so going back to Direct during playback starts a new voice
    // at the current time_. Whether audio is decoded at all was settled in Prepare, and a change
    // of mode does not reopen the file.
    if (mode == VideoAudioOutputMode::None) StopVoice();
    else if (playing_ && !voice_) StartVoice();
}

std::uint64_t VideoPlayer::frameCount() const { return prepared_ ? frameCount_ : 0; }
float VideoPlayer::frameRate() const { return prepared_ ? frameRate_ : 0.0f; }
double VideoPlayer::length() const { return prepared_ ? length_ : 0.0; }
// Rounds to the nearest millisecond: a length of 2.0416 s gives 2042.
std::int64_t VideoPlayer::durationMs() const { return prepared_ ? std::llround(length_ * 1000.0) : 0; }
int VideoPlayer::width() const { return prepared_ ? width_ : 0; }
int VideoPlayer::height() const { return prepared_ ? height_ : 0; }
std::uint16_t VideoPlayer::audioTrackCount() const { return prepared_ && hasAudio_ ? 1 : 0; }

Texture* VideoPlayer::texture() const {
    if (renderMode_ == VideoRenderMode::RenderTexture) return targetTexture_.get();
    return ownTexture_.get();
}

bool VideoPlayer::GetDirectAudioMute(std::uint16_t track) const { return track == 0 ? directMute_ : true; }

void VideoPlayer::SetDirectAudioMute(std::uint16_t track, bool mute) {
    if (track != 0) return;
    directMute_ = mute;
    PushVoiceSettings();
}

float VideoPlayer::GetDirectAudioVolume(std::uint16_t track) const { return track == 0 ? directVolume_ : 0.0f; }

void VideoPlayer::SetDirectAudioVolume(std::uint16_t track, float volume) {
    if (track != 0 || !std::isfinite(volume)) return;
    directVolume_ = std::clamp(volume, 0.0f, 1.0f);
    PushVoiceSettings();
}

std::string VideoPlayer::ResolvePath(std::string& why) const {
    std::string path = url_;
    if (StartsWith(path, "file://")) path.erase(0, 7);
    if (path.empty()) {
        why = "no url set";
        return {};
    }
    if (path.find("://") != std::string::npos) {
        why = "only local files are played: '" + url_ + "'";
        return {};
    }
    if (pathBase_ == VideoPathBase::Absolute) return fs::absolute(fs::path(path)).lexically_normal().string();
    const fs::path rel(path);
    // On Windows "C:a.mp4" has a root name and "\a.mp4" a root directory though neither is
    // absolute, and joining either to the base with operator/ would discard part or all of the
    // base.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
        why = "a path below the folder is needed, not '" + url_ + "'";
        return {};
    }
    // Compares whole path components, so a file name like "a..b.mp4" passes.
    for (const auto& part : rel)
        if (part == "..") {
            why = "'..' is not allowed: '" + url_ + "'";
            return {};
        }
    const std::string base = pathBase_ == VideoPathBase::PersistentDataPath ? Application::persistentDataPath()
                                                                             : Application::streamingAssetsPath();
    if (base.empty()) {
        why = "no folder for a relative url";
        return {};
    }
    return (fs::path(base) / rel).lexically_normal().string();
}

void VideoPlayer::Prepare() {
    // A second call while a decoder exists changes nothing, and an error not yet reported blocks a
    // new attempt until Update has raised it.
    if (decoder_ || !pendingError_.empty()) return;
    std::string why;
    const std::string path = ResolvePath(why);
    if (path.empty()) {
        // Stored instead of raised, so that no errorReceived handler runs inside the caller's
        // Prepare or Play.
        pendingError_ = why;
        return;
    }
    video::VideoDecoder::Options o;
    o.path = path;
    o.decodeAudio = audioOutputMode_ != VideoAudioOutputMode::None;
    // Frames made in the target's own size let Upload copy them in one block instead of scaling.
    if (renderMode_ == VideoRenderMode::RenderTexture && targetTexture_.get()) {
        o.outWidth = targetTexture_->width();
        o.outHeight = targetTexture_->height();
    }
    decoder_ = std::make_unique<video::VideoDecoder>(std::move(o));
}

void VideoPlayer::Play() {
    if (playing_) return;
    // Set before Prepare, since OnPrepared reads it to decide whether playback begins. Pause and
    // Stop clear it, which cancels a Play that is still waiting.
    playRequested_ = true;
    if (!prepared_) {
        Prepare();
        return;
    }
    // A finished player starts over from 0. A looping one keeps its time, and Advance does the
    // wrap.
    if (ended_ && !isLooping_) Seek(0);
    BeginPlayback();
}

void VideoPlayer::Pause() {
    playRequested_ = false;
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
    // The voice is paused rather than stopped, so BeginPlayback can let it continue from its own
    // position.
    if (voice_) Mixer().SetPaused(voice_, true);
}

void VideoPlayer::Stop() {
    playRequested_ = false;
    playing_ = false;
    paused_ = false;
    StopVoice();
    if (!prepared_) return;
    // playing_ is false and the voice is gone by now, so Seek starts no sound. It leaves frame_
    // alone, hence the reset after it.
    Seek(0);
    frame_ = -1;
}

void VideoPlayer::set_time(double seconds) {
    if (!prepared_ || !std::isfinite(seconds)) return;
    Seek(std::clamp(seconds, 0.0, length_));
}

void VideoPlayer::set_frame(std::int64_t frame) {
    if (!prepared_ || frameRate_ <= 0) return;
    // The cast comes before the subtraction: an unsigned count of 0 would wrap around, while here
    // the last frame becomes 0. At 24 frames per second, frame 48 seeks to 2.0 s.
    const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(frameCount_) - 1);
    Seek(static_cast<double>(std::clamp<std::int64_t>(frame, 0, last)) / frameRate_);
}

// The picture in the target stays until a later ShowDue replaces it. shownTime_ of -1 tells
// Advance that no frame of the new epoch has been shown, so it waits at seekTime_.
void VideoPlayer::Seek(double seconds) {
    if (!decoder_) return;
    epoch_ = decoder_->Restart(seconds);
    time_ = seekTime_ = seconds;
    shownTime_ = -1;
    ended_ = false;
    if (voice_) {
        // A voice can be over before the video is, when the sound is shorter. Such a voice is
        // dropped, and a playing video gets a new one below.
        if (Mixer().IsAlive(voice_)) Mixer().Seek(voice_, seconds * video::VideoDecoder::kAudioRate);
        else voice_ = {};
    }
    if (playing_ && !voice_) StartVoice();
}

// Returns to the unprepared state but keeps the settings and the player's own texture, which
// OwnTexture can reuse for the next file of the same size.
void VideoPlayer::Release() {
    playing_ = playRequested_ = paused_ = prepared_ = ended_ = false;
    StopVoice();
    decoder_.reset();
    pendingError_.clear();
    time_ = 0;
    frame_ = -1;
    length_ = 0;
    frameCount_ = 0;
    frameRate_ = 0;
    width_ = height_ = 0;
    hasAudio_ = false;
    if (sound_.get()) Object::Destroy(sound_.get());
    sound_ = nullptr;
}

void VideoPlayer::Fail(const std::string& message) {
    // Released before the event, so a handler may set another url and Play again without that
    // being undone afterwards.
    Release();
    Debug::LogError("VideoPlayer: " + message, this);
    errorReceived.Invoke(this, message);
}

VoiceSettings VideoPlayer::Voice() const {
    VoiceSettings s;
    s.volume = directVolume_;
    // At speed 4 the voice gets pitch 3 and is muted; at 2 it gets pitch 2 and stays audible.
    s.pitch = std::min(playbackSpeed_, kMaxAudioSpeed);
    s.mute = directMute_ || playbackSpeed_ > kMaxAudioSpeed;
    return s;
}

void VideoPlayer::StartVoice() {
    if (audioOutputMode_ == VideoAudioOutputMode::None || !sound_.get()) return;
    AudioMixer::Start start;
    // Seconds times kAudioRate is a position in the clip, because OnPrepared creates the clip at
    // that rate.
    start.position = time_ * video::VideoDecoder::kAudioRate;
    if (start.position >= sound_->samples()) return;  // the sound is over
    voice_ = Mixer().Play(sound_, Voice(), start);
}

void VideoPlayer::StopVoice() {
    if (voice_) Mixer().Stop(voice_);
    voice_ = {};
}

void VideoPlayer::PushVoiceSettings() {
    // Without a voice nothing is lost: StartVoice builds its settings afresh from the same fields.
    if (voice_) Mixer().SetSettings(voice_, Voice());
}

// Mode, image and texture can arrive in any order, so whoever changes one of them calls this, and
// nothing happens until all three fit.
void VideoPlayer::AttachRawImage() {
    if (renderMode_ != VideoRenderMode::RawImage || !ownTexture_.get()) return;
    if (RawImage* image = targetRawImage_.get()) image->set_texture(Ref<Texture>(ownTexture_.get()));
}

Texture2D* VideoPlayer::OwnTexture(int width, int height) {
    Texture2D* own = ownTexture_.get();
    if (own && own->width() == width && own->height() == height) return own;
    if (own) Object::Destroy(own);
    own = Asset::Create<Texture2D>(width, height, TextureFormat::RGBA32, false);
    own->set_name(url_);
    ownTexture_ = own;
    // The image may still show the texture destroyed above, so it is given the new one right away.
    AttachRawImage();
    return own;
}

void VideoPlayer::OnPrepared() {
    const video::VideoInfo info = decoder_->info();
    width_ = info.width;
    height_ = info.height;
    frameRate_ = static_cast<float>(info.frameRate);
    frameCount_ = static_cast<std::uint64_t>(info.frameCount);
    length_ = info.length;
    epoch_ = decoder_->epoch();
    const std::string warning = decoder_->warning();
    if (!warning.empty()) Debug::LogWarning("VideoPlayer: " + url_ + ": " + warning, this);
    std::vector<float> samples = decoder_->TakeAudio();
    // The buffer counts every channel; with two channels, 96000 values would be 48000 frames.
    const int frames = static_cast<int>(samples.size() / video::VideoDecoder::kAudioChannels);
    hasAudio_ = frames > 0;
    if (hasAudio_) {
        sound_ = AudioClip::Create(url_, frames, video::VideoDecoder::kAudioChannels, video::VideoDecoder::kAudioRate);
        if (sound_.get()) sound_->SetData(samples, 0);
    }
    if (renderMode_ != VideoRenderMode::RenderTexture) OwnTexture(width_, height_);
    // Set only after the facts, the sound and the texture are in place, since the getters report
    // them from here on and handlers run below.
    prepared_ = true;
    seekTime_ = 0;
    shownTime_ = -1;
    ShowDue(time_);
    prepareCompleted.Invoke(this);
    // A prepareCompleted handler may have called Play already, cancelled it with Pause or Stop, or
    // released the video by setting another url. Each case is caught by one of these tests.
    if (playRequested_ && prepared_ && !playing_) BeginPlayback();
}

void VideoPlayer::BeginPlayback() {
    playing_ = true;
    const bool resume = paused_;
    paused_ = false;
    // Makes the next Advance add no time, so a frame delta that began before playback is not
    // counted.
    justStarted_ = true;
    if (resume && voice_ && Mixer().IsAlive(voice_)) Mixer().SetPaused(voice_, false);
    else StartVoice();
    started.Invoke(this);
}

void VideoPlayer::Upload(const video::VideoFrame& f) {
    const std::size_t bytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4;
    // A buffer too short for its stated size is ignored and the target keeps its picture.
    if (f.rgba.size() < bytes) return;
    if (renderMode_ == VideoRenderMode::RenderTexture) {
        RenderTexture* rt = targetTexture_.get();
        if (!rt) return;
        raster::Target& target = rt->target();
        const auto colors = target.colors();
        if (target.width() == f.width && target.height() == f.height) {
            std::memcpy(colors.data(), f.rgba.data(), bytes);
        } else {
            // The target changed size since the frame was made: nearest texels.
            const int tw = target.width(), th = target.height();
            for (int y = 0; y < th; ++y) {
                // Scaling 1080 rows to 540 takes source row 20 for y = 10. The 64-bit product
                // cannot overflow on large sizes.
                const int sy = static_cast<int>(static_cast<std::int64_t>(y) * f.height / th);
                for (int x = 0; x < tw; ++x) {
                    const int sx = static_cast<int>(static_cast<std::int64_t>(x) * f.width / tw);
                    const std::uint8_t* p = f.rgba.data() + (static_cast<std::size_t>(sy) * f.width + sx) * 4;
                    colors[static_cast<std::size_t>(y) * tw + x] = Color32(p[0], p[1], p[2], p[3]);
                }
            }
            // Asks the decoder for the new size, so that later frames can take the block copy
            // again.
            decoder_->SetOutputSize(tw, th);
        }
        rt->MarkChanged();
        return;
    }
    Texture2D* tex = OwnTexture(f.width, f.height);
    tex->LoadRawTextureData(std::span<const std::uint8_t>(f.rgba.data(), bytes));
    tex->Apply(false);
}

video::VideoDecoder::Due VideoPlayer::ShowDue(double time, bool all) {
    video::VideoDecoder::Due due = decoder_->PopDue(epoch_, time, all);
    if (due.ended) ended_ = true;
    video::VideoFrame& f = due.frame;
    // A negative index means no frame was due; the end marker may still have come with it.
    if (f.index < 0) return due;
    Upload(f);
    frame_ = f.index;
    shownTime_ = f.time;
    // Upload has copied the pixels by now. The buffer goes back before frameReady, whose handlers
    // may release the decoder.
    decoder_->Recycle(std::move(f.rgba));
    if (sendFrameReadyEvents_) frameReady.Invoke(this, frame_);
    return due;
}

void VideoPlayer::Advance(double seconds) {
    double target = time_;
    if (justStarted_) justStarted_ = false;
    else target += seconds * playbackSpeed_;
    if (skipOnDrop_) {
        // The clock leads here: time_ moves by the full step whether or not a frame was ready.
        time_ = target;
        ShowDue(time_);
    } else {
        const video::VideoDecoder::Due due = ShowDue(target, false);
        if (!decoder_) return;
        if (!ended_) {
            // Not past the next frame: the one queued, or the one expected
            // after the frame shown while the decoder is behind.
            const double next = due.nextKnown       ? due.nextTime
                                : shownTime_ >= 0   ? shownTime_ + 1.0 / std::max(1.0f, frameRate_)
                                                    : seekTime_;
            // With time_ 1.00, the next frame at 1.04 and a target of 1.10, time stops at 1.04.
            // The inner max keeps it from running backwards when next lies behind time_.
            target = std::min(target, std::max(time_, next));
        }
        time_ = target;
    }
    if (!decoder_ || !prepared_) return;  // a handler let go of the video
    // Both are needed: the end marker can arrive while the last frame still has time to run. The
    // small tolerance absorbs rounding in the summed steps.
    if (!ended_ || time_ + 1e-6 < length_) return;
    // The last frame is in the target and its time has passed. A player
    // that does not loop has stopped when its handlers run (they may Play
    // it again); a looping one goes on unless they stop it.
    auto halt = [this] {
        playing_ = false;
        StopVoice();
        time_ = length_;
    };
    // Copied because a loopPointReached handler may change isLooping_; the old value tells whether
    // halt has run already.
    const bool looping = isLooping_;
    if (!looping) halt();
    loopPointReached.Invoke(this);
    // ended_ is false here if a handler has sought elsewhere, and that position must be kept.
    if (!looping || !prepared_ || !playing_ || ended_ == false) return;
    if (!isLooping_) {
        halt();
        return;
    }
    // Carries the overshoot into the next round: length 10 and time 10.03 give 0.03, and time 25
    // gives 5. A time within the tolerance below length_ gives a negative rest, which the max
    // below turns into 0.
    const double over = length_ > 0 ? std::fmod(time_ - length_, length_) : 0.0;
    // With the voice gone and playing_ still set, Seek starts a fresh one at the new time.
    StopVoice();
    Seek(std::max(0.0, over));
    ShowDue(time_, skipOnDrop_);
}

void VideoPlayer::Start() {
    startedOnce_ = true;
    if (playOnAwake_ && !url_.empty()) Play();
}

void VideoPlayer::OnEnable() {
    // The first time, Start plays it: fields set just after the object was
    // made (the url) are in by then.
    if (startedOnce_ && playOnAwake_ && !url_.empty()) Play();
}

void VideoPlayer::Update() {
    if (!pendingError_.empty()) {
        // Moved out first, because Fail calls Release, which clears pendingError_.
        const std::string message = std::exchange(pendingError_, {});
        playRequested_ = false;
        Fail(message);
        return;
    }
    if (!decoder_) return;
    const video::VideoDecoder::State state = decoder_->state();
    // Tested before prepared_, so a decoder that fails during playback is reported as well.
    if (state == video::VideoDecoder::State::Failed) {
        Fail(decoder_->error());
        return;
    }
    if (!prepared_) {
        if (state == video::VideoDecoder::State::Ready) OnPrepared();
        // Playback that OnPrepared has begun first advances in the next Update.
        return;
    }
    if (playing_) Advance(Time::deltaTime());
    else ShowDue(time_);  // after a seek while paused
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnDestroy() {
    Release();
    // Release leaves this texture alive, so the component has to destroy it here at the end of its
    // life.
    if (ownTexture_.get()) Object::Destroy(ownTexture_.get());
    ownTexture_ = nullptr;
}

}  // namespace engine
