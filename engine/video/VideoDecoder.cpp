/*
 * Runs a video file through FFmpeg on a worker thread and passes the results to the owner through
 * members guarded by one mutex. The worker opens the file, converts the whole sound track if
 * wanted, then loops over packets, turning each decoded picture into RGBA and queueing it. The
 * owner pops frames by time and gives pixel buffers back, which the worker reuses. A restart
 * raises the epoch and sets a flag; the worker does the seek itself, so the picture's FFmpeg
 * objects are touched by the worker alone. Conversion runs outside the lock, so the worker checks
 * for a restart again before it queues a frame.
 */
#include "engine/video/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace engine::video {

namespace {

// Containers a player is asked to open; FFmpeg's other demuxers (playlists,
// image sequences, concatenation lists) would open further files by names
// taken from inside the file.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,ogg,mpeg,mpegts,flv,m4v,h264,hevc";

// av_strerror writes a generic text even for a code it does not know, so the result can be put
// into a message without checking its return value.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg polls this during blocking input work, and a nonzero answer aborts the operation. That
// lets the destructor end a slow open or read by setting the stop flag.
int Interrupted(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

// Opens `path` for reading with the limits above; null and `error` set on failure.
AVFormatContext* OpenInput(const std::string& path, std::atomic<bool>& stop, std::string& error) {
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        error = "out of memory";
        return nullptr;
    }
    // Set before the file is opened so that the opening itself can be interrupted. The context
    // keeps the address of `stop`, which therefore has to outlive it.
    fmt->interrupt_callback.callback = &Interrupted;
    fmt->interrupt_callback.opaque = &stop;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", kFormats, 0);
    // "file:" keeps a colon in the name from reading as a protocol.
    const int r = avformat_open_input(&fmt, ("file:" + path).c_str(), nullptr, &opts);
    // FFmpeg leaves the options it did not consume in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&opts);
    if (r < 0) {
        error = "cannot open '" + path + "': " + AvError(r);
        return nullptr;  // avformat_open_input freed it
    }
    // Some containers do not describe their streams fully in the header; this reads ahead into the
    // packets to fill in what is missing. Here the context is already open, so a failure has to
    // close it.
    const int info = avformat_find_stream_info(fmt, nullptr);
    if (info < 0) {
        error = "cannot read '" + path + "': " + AvError(info);
        avformat_close_input(&fmt);
        return nullptr;
    }
    return fmt;
}

// Returns an opened decoder that the caller must free, or null with `error` set. The message
// leaves out the path, since the callers put their own prefix in front. A thread count of 0 leaves
// the choice to FFmpeg.
AVCodecContext* OpenDecoder(AVFormatContext* fmt, int stream, int threads, std::string& error) {
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        error = std::string("no decoder for ") + avcodec_get_name(par->codec_id);
        return nullptr;
    }
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, par) < 0) {
        avcodec_free_context(&dec);
        error = "cannot set up the decoder";
        return nullptr;
    }
    dec->thread_count = threads;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const int r = avcodec_open2(dec, codec, nullptr);
    if (r < 0) {
        avcodec_free_context(&dec);
        // codec->name is still valid after the context is freed, because the codec description is
        // a static object of the library.
        error = std::string("cannot open the ") + codec->name + " decoder: " + AvError(r);
        return nullptr;
    }
    return dec;
}

double StartSeconds(const AVStream* st) {
    return st->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(st->start_time) * av_q2d(st->time_base);
}

}  // namespace

// What the worker holds while it decodes the picture.
struct VideoDecoder::Codec {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double timeBase = 0;
    double start = 0;  // seconds of the stream's first timestamp
    double frameRate = 0;
    // Time of the last decoded frame, from which a frame without a timestamp gets its own; -1
    // means none since the start or the last seek.
    double lastTime = -1;
    double skipBefore = 0;  // after a seek: frames before it are not handed out
    // The epoch the worker is decoding for. It begins equal to epoch_ and is refreshed on every
    // pass of the decoding loop.
    std::uint64_t epoch = 1;

    // Runs on whichever path Run leaves by, including a half-finished Open. These calls accept
    // members that are still null, so no step needs its own cleanup.
    ~Codec() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

VideoDecoder::VideoDecoder(Options options) : options_(std::move(options)) {
    // FFmpeg's own lines would go to stderr behind the log's back; what
    // matters reaches the owner as error() or warning().
    static std::once_flag quiet;
    // The log level is global to the process, so it is set once however many decoders are created.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    outWidth_ = std::max(0, options_.outWidth);
    outHeight_ = std::max(0, options_.outHeight);
    // Started last, in the body: worker_ is declared before the mutex and the queue, so starting
    // it in the initializer list would let Run use members not yet constructed.
    worker_ = std::thread([this] { Run(); });
}

VideoDecoder::~VideoDecoder() {
    {
        // stop_ is atomic, yet it is set under the mutex: otherwise the worker could test its wait
        // condition, miss the change and go to sleep after the notification had passed.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string VideoDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::string VideoDecoder::warning() const {
    std::lock_guard lock(mutex_);
    return warning_;
}

VideoInfo VideoDecoder::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::vector<float> VideoDecoder::TakeAudio() {
    std::lock_guard lock(mutex_);
    // Moves the samples out instead of copying them, which keeps the time under the lock short for
    // a long track.
    return std::exchange(audio_, {});
}

std::uint64_t VideoDecoder::epoch() const {
    std::lock_guard lock(mutex_);
    return epoch_;
}

// Each side is handled alone: (640, 0) gives a width of 640 with the video's own height. Frames
// already queued keep their old size, so a consumer should read the size from each frame.
void VideoDecoder::SetOutputSize(int width, int height) {
    std::lock_guard lock(mutex_);
    outWidth_ = std::max(0, width);
    outHeight_ = std::max(0, height);
}

// With frames at 0.00, 0.04 and 0.08 and a time of 0.05, the first two are popped, 0.04 is
// returned and nextTime is 0.08. With all = false the call returns 0.00 and reports 0.04 as next.
// The end marker is not compared with the time, so `ended` can arrive in the same result as the
// last frame.
VideoDecoder::Due VideoDecoder::PopDue(std::uint64_t epoch, double time, bool all) {
    Due due;
    bool popped = false;
    {
        std::lock_guard lock(mutex_);
        while (!queue_.empty()) {
            VideoFrame& f = queue_.front();
            if (f.epoch != epoch) {  // left from before a restart
                if (!f.end()) spare_.push_back(std::move(f.rgba));
            } else if (f.end()) {
                // Tested before the time, because a marker carries no meaningful time of its own.
                due.ended = true;
            } else if (f.time > time + 1e-6 || (!all && due.frame.index >= 0)) {
                due.nextKnown = true;
                due.nextTime = f.time;
                break;
            } else {
                // A frame overtaken by a later due one is never shown, so its buffer goes straight
                // back to the spares.
                if (due.frame.index >= 0) spare_.push_back(std::move(due.frame.rgba));
                due.frame = std::move(f);
            }
            queue_.pop_front();
            popped = true;
            if (due.ended) break;
        }
    }
    // Popping made room, and the worker may be asleep on a full queue. The notification comes
    // after the lock is released, so the worker does not wake only to wait for the mutex.
    if (popped) wake_.notify_all();
    return due;
}

void VideoDecoder::Recycle(std::vector<std::uint8_t>&& pixels) {
    if (pixels.capacity() == 0) return;
    std::lock_guard lock(mutex_);
    // The limit keeps returned buffers from piling up: with the default of 4 queued frames, a
    // buffer is released instead of kept once 6 are spare.
    if (spare_.size() < static_cast<std::size_t>(options_.queueFrames) + 2) spare_.push_back(std::move(pixels));
}

// Returns at once; the worker seeks when it next looks at restart_. Calls made before then
// collapse into the last target, though each one raises the epoch. Negative and non-finite times
// become 0. The caller has to pass the returned epoch to PopDue, which drops frames of any other.
std::uint64_t VideoDecoder::Restart(double seconds) {
    std::uint64_t epoch;
    {
        std::lock_guard lock(mutex_);
        epoch = ++epoch_;
        restart_ = true;
        restartAt_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        for (VideoFrame& f : queue_)
            if (!f.end()) spare_.push_back(std::move(f.rgba));
        queue_.clear();
    }
    wake_.notify_all();
    return epoch;
}

void VideoDecoder::Fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    // The first failure is kept, so a later one cannot hide its cause.
    if (state_ == State::Failed) return;
    state_ = State::Failed;
    error_ = message;
}

void VideoDecoder::SetWarning(const std::string& message) {
    std::lock_guard lock(mutex_);
    warning_ = message;
}

void VideoDecoder::Run() {
    // Lives on the worker's stack, so the FFmpeg objects are freed on the worker before the
    // destructor's join returns.
    Codec c;
    if (!Open(c)) return;
    // The sound comes before the picture because the first queued frame switches the state to
    // Ready, and by then the samples must be in place. A sound failure only sets a warning, and
    // the picture goes on.
    if (options_.decodeAudio && info().hasAudio) DecodeAudio();
    if (stop_) return;
    DecodeVideo(c);
}

// Fills `c` and publishes info_, or calls Fail and returns false. Objects created before a failure
// stay in `c`, whose destructor frees them. The state stays Opening on success; Deliver changes
// it.
bool VideoDecoder::Open(Codec& c) {
    std::string error;
    c.fmt = OpenInput(options_.path, stop_, error);
    if (!c.fmt) {
        Fail(error);
        return false;
    }
    const AVCodec* codec = nullptr;
    c.stream = av_find_best_stream(c.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (c.stream < 0) {
        Fail("'" + options_.path + "' holds no picture");
        return false;
    }
    c.dec = OpenDecoder(c.fmt, c.stream, options_.threads, error);
    if (!c.dec) {
        Fail("'" + options_.path + "': " + error);
        return false;
    }
    if (c.dec->width <= 0 || c.dec->height <= 0) {
        Fail("'" + options_.path + "': the picture has no size");
        return false;
    }
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.packet || !c.frame) {
        Fail("out of memory");
        return false;
    }
    const AVStream* st = c.fmt->streams[c.stream];
    c.timeBase = av_q2d(st->time_base);
    c.start = StartSeconds(st);
    const double rate = av_q2d(av_guess_frame_rate(c.fmt, const_cast<AVStream*>(st), nullptr));
    // An unknown rate would break the divisions by it further on, so 30 stands in for zero or a
    // non-finite value.
    c.frameRate = std::isfinite(rate) && rate > 0 ? rate : 30.0;

    VideoInfo info;
    info.width = c.dec->width;
    info.height = c.dec->height;
    info.frameRate = c.frameRate;
    if (st->nb_frames > 0) {
        info.frameCount = st->nb_frames;
    } else {
        // Without a stored frame count it is estimated from the duration, the stream's own before
        // the container's: 10 seconds at 25 frames per second give 250. With neither known, count
        // and length are 0.
        double seconds = 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) seconds = static_cast<double>(st->duration) * c.timeBase;
        else if (c.fmt->duration != AV_NOPTS_VALUE && c.fmt->duration > 0)
            seconds = static_cast<double>(c.fmt->duration) / AV_TIME_BASE;
        info.frameCount = std::max<std::int64_t>(0, std::llround(seconds * c.frameRate));
    }
    info.length = static_cast<double>(info.frameCount) / c.frameRate;
    info.hasAudio = av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    std::lock_guard lock(mutex_);
    info_ = info;
    return true;
}

void VideoDecoder::DecodeAudio() {
    std::string error;
    // A second, separate input: reading the sound to its end through the picture's context would
    // move that one's read position.
    AVFormatContext* fmt = OpenInput(options_.path, stop_, error);
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> samples;
    // Counted in floats, not in sample pairs: 600 s * 48000 * 2 = 57,600,000.
    const std::size_t cap = static_cast<std::size_t>(kMaxAudioSeconds * kAudioRate) * kAudioChannels;
    bool cut = false;

    // Shared by every exit. The calls accept null and reset the pointers, so it works however far
    // the setup got.
    auto finish = [&] {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    };
    if (!fmt || !packet || !frame) {
        SetWarning("sound track: " + (error.empty() ? std::string("out of memory") : error));
        finish();
        return;
    }
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream >= 0) dec = OpenDecoder(fmt, stream, 1, error);
    if (!dec) {
        SetWarning("sound track: " + error);
        finish();
        return;
    }
    AVChannelLayout in{};
    // The converter needs a definite layout. When the track names only a channel count, the
    // default layout for that count is used, and stereo when even the count is missing.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, dec->ch_layout.nb_channels > 0 ? dec->ch_layout.nb_channels : 2);
    else
        av_channel_layout_copy(&in, &dec->ch_layout);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, kAudioRate, &in, dec->sample_fmt, dec->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0) {
        av_channel_layout_uninit(&in);
        SetWarning("sound track: cannot convert its samples");
        finish();
        return;
    }
    av_channel_layout_uninit(&in);

    // The sound is laid against the picture's clock: a track that starts
    // later gets silence before it, one that starts earlier loses its head.
    const double offset = StartSeconds(fmt->streams[stream]) -
                          StartSeconds(fmt->streams[av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)]);
    std::int64_t dropFrames = 0;
    // Sound starting 0.5 s after the picture gets 24000 silent frames, which is 48000 floats.
    // Sound starting 0.1 s before it sets 4800 frames to drop, which convert() removes as they
    // arrive.
    if (offset > 0) samples.assign(static_cast<std::size_t>(std::llround(offset * kAudioRate)) * kAudioChannels, 0.0f);
    else dropFrames = std::llround(-offset * kAudioRate);

    auto convert = [&](const std::uint8_t** data, int count) {
        // An upper bound that includes samples the resampler still holds; the vector grows by it
        // and is then trimmed to what was really written.
        const int room = swr_get_out_samples(swr, count);
        if (room <= 0) return;
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(room) * kAudioChannels);
        std::uint8_t* to = reinterpret_cast<std::uint8_t*>(samples.data() + at);
        const int got = swr_convert(swr, &to, room, data, count);
        samples.resize(at + static_cast<std::size_t>(std::max(0, got)) * kAudioChannels);
        if (dropFrames > 0) {
            // Dropping can span several blocks: with 4800 frames to drop and blocks of 1024, four
            // vanish whole and the fifth loses 704 and keeps 320. The front of the vector is the
            // right place, since everything before was dropped too.
            const std::int64_t n = std::min<std::int64_t>(dropFrames, static_cast<std::int64_t>(samples.size() / kAudioChannels));
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n * kAudioChannels));
            dropFrames -= n;
        }
        if (samples.size() > cap) {
            samples.resize(cap);
            cut = true;
        }
    };
    auto drain = [&] {
        // One packet can yield several frames or none, so the decoder is read until it has nothing
        // ready.
        while (avcodec_receive_frame(dec, frame) == 0) {
            convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
        }
    };
    while (!stop_ && !cut) {
        const int r = av_read_frame(fmt, packet);
        if (r < 0) break;  // the end, or a damaged tail: keep what was read
        if (packet->stream_index == stream && avcodec_send_packet(dec, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    if (!cut) {
        // The null packet tells the decoder that no more input follows, which releases the frames
        // it held back; the empty convert() then does the same for the resampler. After a cut
        // these samples would not be kept, so the step is skipped.
        avcodec_send_packet(dec, nullptr);
        drain();
        convert(nullptr, 0);
    }
    if (cut) SetWarning("sound track: cut after " + std::to_string(static_cast<int>(kMaxAudioSeconds)) + " s");
    finish();
    std::lock_guard lock(mutex_);
    audio_ = std::move(samples);
}

// Converts the frame in `c` and queues it under c.epoch. False means a stop, a restart or a failed
// conversion, which the caller tells apart by the state. The index comes from the time: 0.08 s at
// 25 frames per second is frame 2.
bool VideoDecoder::Deliver(Codec& c, double time) {
    const std::int64_t index = std::max<std::int64_t>(0, std::llround(time * c.frameRate));
    std::vector<std::uint8_t> pixels;
    int ow, oh;
    {
        std::unique_lock lock(mutex_);
        // This wait keeps the worker from running ahead. Stop and restart must end it too, since a
        // full queue might otherwise never be emptied.
        wake_.wait(lock, [&] {
            return stop_ || restart_ || queue_.size() < static_cast<std::size_t>(std::max(1, options_.queueFrames));
        });
        if (stop_ || restart_) return false;
        if (!spare_.empty()) {
            pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        // The size is read under the lock and kept in locals, so a SetOutputSize during the
        // conversion affects the next frame, not this buffer.
        ow = outWidth_ > 0 ? outWidth_ : c.frame->width;
        oh = outHeight_ > 0 ? outHeight_ : c.frame->height;
    }
    // Keeps the existing converter while the parameters match and replaces it when the frame or
    // output size changes, so the returned pointer must be stored back.
    c.sws = sws_getCachedContext(c.sws, c.frame->width, c.frame->height, static_cast<AVPixelFormat>(c.frame->format),
                                 ow, oh, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!c.sws) {
        Fail("'" + options_.path + "': cannot convert its pictures");
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(ow) * 4;
    pixels.resize(row * static_cast<std::size_t>(oh));
    // Written from the last row up: textures keep their bottom row first.
    std::uint8_t* dst[4] = {pixels.data() + row * static_cast<std::size_t>(oh - 1), nullptr, nullptr, nullptr};
    // A negative stride walks backwards: for 4 by 3 pixels a row is 16 bytes, writing starts at
    // byte 32 and ends with the row at byte 0.
    int dstStride[4] = {-static_cast<int>(row), 0, 0, 0};
    sws_scale(c.sws, c.frame->data, c.frame->linesize, 0, c.frame->height, dst, dstStride);

    std::lock_guard lock(mutex_);
    // The lock was free during the conversion, so a restart may have cleared the queue meanwhile;
    // pushing now would add a picture from before the seek. The buffer is kept for reuse.
    if (stop_ || restart_ || epoch_ != c.epoch) {
        spare_.push_back(std::move(pixels));
        return false;
    }
    VideoFrame f;
    f.epoch = c.epoch;
    f.index = index;
    f.time = time;
    f.width = ow;
    f.height = oh;
    f.rgba = std::move(pixels);
    queue_.push_back(std::move(f));
    // Changed under the same lock as the push, so an owner that sees Ready after opening knows a
    // first frame was queued.
    if (state_ == State::Opening) state_ = State::Ready;
    return true;
}

// Each pass applies a pending restart, feeds at most one packet and drains every frame it yields.
// The loop outlives the end of the file: the worker then sleeps until a stop or a restart, which
// is why a clip can be restarted after its last frame.
bool VideoDecoder::DecodeVideo(Codec& c) {
    bool atEnd = false;     // the demuxer has nothing more
    bool delivered = false;  // a frame reached the queue in this run
    const double halfFrame = 0.5 / c.frameRate;
    while (!stop_) {
        {
            std::lock_guard lock(mutex_);
            if (restart_) {
                restart_ = false;
                c.epoch = epoch_;
                c.skipBefore = restartAt_;
                c.lastTime = -1;
                atEnd = false;
                // Restart times count from the clip's start, while the container's timestamps may
                // begin elsewhere. With a start of 0.5 s and a time base of 1/90000, a restart at
                // 2 s aims at about 225000.
                const double at = c.start + restartAt_;
                const auto ts = static_cast<std::int64_t>(std::floor(at / c.timeBase));
                if (av_seek_frame(c.fmt, c.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
                    av_seek_frame(c.fmt, c.stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
                // Drops pictures buffered from before the seek. It also ends the draining begun by
                // a null packet, without which the decoder would take no more input after the end.
                avcodec_flush_buffers(c.dec);
            } else {
                c.epoch = epoch_;
            }
        }
        if (!atEnd) {
            const int r = av_read_frame(c.fmt, c.packet);
            if (r == AVERROR(EAGAIN)) continue;
            if (r < 0) {
                // The end, or a damaged tail: what was read is shown.
                atEnd = true;
                avcodec_send_packet(c.dec, nullptr);
            } else {
                if (c.packet->stream_index == c.stream) avcodec_send_packet(c.dec, c.packet);  // bad packets are skipped
                av_packet_unref(c.packet);
            }
        }
        // Tells a refused delivery apart from a decoder that simply has no frame ready.
        bool interrupted = false;
        int r;
        while ((r = avcodec_receive_frame(c.dec, c.frame)) == 0) {
            const std::int64_t ts = c.frame->best_effort_timestamp;
            // A frame without a timestamp is placed one frame after the previous one: after 0.08
            // at 25 frames per second it gets 0.12. The first one gets 0.
            double time = ts == AV_NOPTS_VALUE ? (c.lastTime < 0 ? 0.0 : c.lastTime + 1.0 / c.frameRate)
                                               : static_cast<double>(ts) * c.timeBase - c.start;
            time = std::max(0.0, time);
            c.lastTime = time;
            // The seek lands on a key frame at or before the target, and the frames from there
            // must be decoded but not shown. Half a frame of tolerance absorbs rounding: at 25
            // frames per second and a target of 1.0, the frame at 0.96 is skipped and the one at
            // 1.00 is kept.
            if (time + halfFrame < c.skipBefore) {
                av_frame_unref(c.frame);
                continue;
            }
            const bool ok = Deliver(c, time);
            av_frame_unref(c.frame);
            if (!ok) {
                interrupted = true;
                break;
            }
            delivered = true;
        }
        if (interrupted) {
            // Only a failure ends the worker here. After a stop or a restart the top of the loop
            // takes over.
            if (state() == State::Failed) return false;
            continue;
        }
        // Every packet is drained as it goes in, so once the demuxer is
        // done and the decoder gives nothing more, this epoch has ended.
        if (r == AVERROR_EOF || atEnd) {
            std::unique_lock lock(mutex_);
            if (!delivered && state_ == State::Opening) {
                // Fail takes the same mutex, which is not recursive, so it must be released first.
                lock.unlock();
                Fail("'" + options_.path + "' holds no picture that can be decoded");
                return false;
            }
            // A restart may have come in since the last frame; a marker for the old epoch would
            // then be pointless. The marker does not wait for room, so the queue can hold one
            // entry more than its limit.
            if (epoch_ == c.epoch && !restart_) {
                VideoFrame end;
                end.epoch = c.epoch;
                queue_.push_back(std::move(end));
            }
            // The flag is left set, so the next pass at the top of the loop performs the seek.
            wake_.wait(lock, [&] { return stop_ || restart_; });
        }
    }
    return false;
}

}  // namespace engine::video
