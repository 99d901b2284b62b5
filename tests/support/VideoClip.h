/*
 * Encodes a small synthetic clip and muxes it into an MP4. WriteClip sets up the container, the
 * video encoder and, if asked, an AAC encoder, writes the header, and then goes frame by frame:
 * fill the RGBA buffer, convert it to YUV 4:2:0, encode it, drain the packets, and add sound up to
 * the same moment. After the last frame both encoders are flushed and the trailer is written. The
 * FFmpeg objects hang off one detail::Writer, whose destructor releases them on each early return,
 * so a failure needs no more than its error text.
 */
#pragma once
// Writes small MP4 clips with FFmpeg's encoders, so video tests and
// benchmarks make the files they play: every frame's pixels come from a
// fill function (RGBA, top row first), the optional sound is a sine tone.
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "engine/math/Color32.h"

namespace videotest {

// The clip lasts frames / fps seconds, 12 / 10 = 1.2 with the defaults, and the sound is cut to
// the same length.
struct ClipSpec {
    int width = 64;
    int height = 48;
    int fps = 10;
    int frames = 12;
    // Fills frame `index`: width * height RGBA texels, top row first.
    std::function<void(int index, std::uint8_t* rgba)> fill;
    bool audio = false;
    double toneHz = 1000;
    float amplitude = 0.5f;
    // "mpeg4" (always there) or "libx264" when the library has it.
    std::string encoder = "mpeg4";
    // Key frame distance in frames. The default equals the default frame count, so only the first
    // frame has to be a key frame.
    int gop = 12;
};

// Fills the whole frame with one colour.
inline std::function<void(int, std::uint8_t*)> SolidFrames(int width, int height,
                                                           std::function<engine::Color32(int)> colour) {
    // Captured by copy, so the function may outlive the arguments. Width and height must equal the
    // ClipSpec's: the loop writes 4 * width * height bytes into a buffer that WriteClip sizes from
    // the spec.
    return [=](int index, std::uint8_t* rgba) {
        const engine::Color32 c = colour(index);
        for (int i = 0; i < width * height; ++i) {
            rgba[4 * i] = c.r;
            rgba[4 * i + 1] = c.g;
            rgba[4 * i + 2] = c.b;
            rgba[4 * i + 3] = 255;
        }
    };
}

namespace detail {

// Owns what WriteClip allocates. The pointers start null and the free functions accept that, so it
// can be destroyed half set up. The two streams belong to oc and go with it.
struct Writer {
    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;

    ~Writer() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (oc) {
            // Freeing the context does not close the file, and pb is a field of the context, so
            // the close comes first.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    // Writes out the packets the encoder has ready, after each avcodec_send_frame. EAGAIN (wants
    // more input) and EOF (fully flushed) are the normal ends; other errors and failed writes give
    // false.
    bool Drain(AVCodecContext* c, AVStream* st) {
        for (;;) {
            const int r = avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // Every video frame lasts one tick: without it the muxer's edit
            // list ends at the last frame's start and drops that frame.
            if (packet->duration <= 0 && c->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
            // The muxer may have changed the stream's time base when the header was written, so it
            // is read here. From 1/10 to 1/10240, for instance, frame 3 becomes 3072.
            av_packet_rescale_ts(packet, c->time_base, st->time_base);
            packet->stream_index = st->index;
            if (av_interleaved_write_frame(oc, packet) < 0) return false;
        }
    }
};

}  // namespace detail

// Writes the clip to `path` (an .mp4); empty on success, else what failed.
inline std::string WriteClip(const std::string& path, const ClipSpec& spec) {
    // Holds for the whole process and stays set after the return.
    av_log_set_level(AV_LOG_FATAL);
    detail::Writer w;
    if (avformat_alloc_output_context2(&w.oc, nullptr, "mp4", path.c_str()) < 0) return "no mp4 muxer";
    const AVCodec* vc = avcodec_find_encoder_by_name(spec.encoder.c_str());
    if (!vc) return "no encoder " + spec.encoder;
    w.video = avcodec_alloc_context3(vc);
    w.video->width = spec.width;
    w.video->height = spec.height;
    // One tick per frame, so a frame's pts is simply its index.
    w.video->time_base = AVRational{1, spec.fps};
    w.video->framerate = AVRational{spec.fps, 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    w.video->gop_size = spec.gop;
    w.video->max_b_frames = 0;
    if (spec.encoder == "mpeg4") {
        // Fine quantiser: flat test colours come back within a few steps.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        // Quantiser 2 in lambda units. The flag above makes the encoder take the quality from each
        // frame, which is why the frame loop copies this value into it.
        w.video->global_quality = FF_QP2LAMBDA * 2;
    } else {
        av_opt_set(w.video->priv_data, "preset", "veryfast", 0);
        av_opt_set(w.video->priv_data, "crf", "20", 0);
    }
    // MP4 keeps the codec setup data in its own header. The flag must be set before the encoder
    // opens, and the stream parameters are copied after that, so that they include this data.
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, vc, nullptr) < 0) return "cannot open " + spec.encoder;
    w.vs = avformat_new_stream(w.oc, nullptr);
    avcodec_parameters_from_context(w.vs->codecpar, w.video);
    w.vs->time_base = w.video->time_base;

    if (spec.audio) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!ac) return "no aac encoder";
        w.audio = avcodec_alloc_context3(ac);
        w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        w.audio->sample_rate = 48000;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.audio->ch_layout, &stereo);
        w.audio->bit_rate = 128000;
        w.audio->time_base = AVRational{1, 48000};
        if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w.audio, ac, nullptr) < 0) return "cannot open aac";
        w.as = avformat_new_stream(w.oc, nullptr);
        avcodec_parameters_from_context(w.as->codecpar, w.audio);
        w.as->time_base = w.audio->time_base;
    }

    if (avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
    if (avformat_write_header(w.oc, nullptr) < 0) return "cannot write the header";

    w.packet = av_packet_alloc();
    w.frame = av_frame_alloc();
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = spec.width;
    w.frame->height = spec.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return "no frame buffer";
    w.sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(spec.width) * spec.height * 4);

    std::int64_t audioPts = 0;
    // Length of the sound in samples: 12 * 48000 / 10 = 57600 with the defaults.
    const std::int64_t audioTotal = static_cast<std::int64_t>(spec.frames) * 48000 / spec.fps;
    if (w.audio) {
        w.sound = av_frame_alloc();
        w.sound->format = AV_SAMPLE_FMT_FLTP;
        w.sound->sample_rate = 48000;
        av_channel_layout_copy(&w.sound->ch_layout, &w.audio->ch_layout);
        w.sound->nb_samples = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
        if (av_frame_get_buffer(w.sound, 0) < 0) return "no sound buffer";
    }
    // Encodes whole blocks until the sound reaches `until`, but not past the clip's end. With
    // blocks of 1024 samples a target of 4800 stops at 5120. Without sound it does nothing and
    // succeeds.
    auto encodeAudioUntil = [&](std::int64_t until) -> bool {
        while (w.audio && audioPts < std::min(until, audioTotal)) {
            // The encoder may still hold the previous block's buffer; this gives the frame a
            // buffer of its own before it is overwritten.
            if (av_frame_make_writable(w.sound) < 0) return false;
            // The last block may be short: 57600 samples are 56 blocks of 1024 and one of 256.
            const int n = static_cast<int>(std::min<std::int64_t>(w.audio->frame_size, audioTotal - audioPts));
            w.sound->nb_samples = n;
            for (int ch = 0; ch < 2; ++ch) {
                auto* p = reinterpret_cast<float*>(w.sound->data[ch]);
                // The phase comes from the sample's position in the clip, so the sine runs on
                // across block borders without a click.
                for (int i = 0; i < n; ++i)
                    p[i] = spec.amplitude *
                           static_cast<float>(std::sin(2 * std::numbers::pi * spec.toneHz * (audioPts + i) / 48000.0));
            }
            w.sound->pts = audioPts;
            audioPts += n;
            if (avcodec_send_frame(w.audio, w.sound) < 0 || !w.Drain(w.audio, w.as)) return false;
        }
        return true;
    };

    for (int i = 0; i < spec.frames; ++i) {
        // The buffer starts zeroed and is reused: without a fill the frames are black, and a fill
        // that skips texels leaves the previous frame's there.
        if (spec.fill) spec.fill(i, rgba.data());
        if (av_frame_make_writable(w.frame) < 0) return "frame not writable";
        const std::uint8_t* src[1] = {rgba.data()};
        const int srcStride[1] = {spec.width * 4};
        sws_scale(w.sws, src, srcStride, 0, spec.height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        w.frame->quality = w.video->global_quality;
        if (avcodec_send_frame(w.video, w.frame) < 0 || !w.Drain(w.video, w.vs)) return "video encoding failed";
        // Sound follows to the end of the picture just written (4800 samples after frame 0), which
        // keeps the two streams close together for the interleaving.
        if (!encodeAudioUntil(static_cast<std::int64_t>(i + 1) * 48000 / spec.fps)) return "audio encoding failed";
    }
    // A null frame starts the flush; Drain then runs to EOF and picks up what the encoder still
    // held back.
    if (avcodec_send_frame(w.video, nullptr) < 0 || !w.Drain(w.video, w.vs)) return "video flush failed";
    if (w.audio && (avcodec_send_frame(w.audio, nullptr) < 0 || !w.Drain(w.audio, w.as))) return "audio flush failed";
    // The MP4 index is written here; without it players cannot find the samples.
    if (av_write_trailer(w.oc) < 0) return "cannot write the trailer";
    return {};
}

}  // namespace videotest
