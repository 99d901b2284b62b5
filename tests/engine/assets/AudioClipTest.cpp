/*
 * Tests audio clips against sound files built in memory, so no binary fixtures are needed. MakeWav
 * writes WAV files of many shapes from a known signal, and EncodeOgg compresses a sine through the
 * Vorbis encoder; the decoded clips are then compared with the input. WAV samples must match
 * within a rounding tolerance, whereas lossy Ogg output is judged by correlation. Damaged copies
 * of good files must each give a null clip and exactly one logged error. The remaining tests cover
 * wrap-around reads and writes, refused shapes and destruction.
 */
#include "engine/assets/AudioClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class AssetAudioClip : public RuntimeTest {};

using Bytes = std::vector<std::uint8_t>;

// Format codes from the WAV fmt chunk. The extensible code means that the real encoding is given
// further on, in the subformat field.
constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// Writes the low byte first, as RIFF requires, and drops everything above 16 bits: 0xFFFE becomes
// FE FF. Put32 builds on it by writing the low half before the high half.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies exactly four characters without a terminator, so shorter tags need padding, as in "fmt ".
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The test signal: a different slow wave per channel, within -0.9..0.9.
float Signal(int frame, int channel) {
    // The phase offset of 1.3 per channel makes swapped channels visible. Staying within 0.9 keeps
    // the integer encodings in range: at 8 bits the peak is 115 + 128 = 243.
    return 0.9f * std::sin(0.37f * static_cast<float>(frame) + 1.3f * static_cast<float>(channel));
}

// The tests fill this by position, so the order of the fields matters: {kPcm, 0, 16, 1, 11025, 33,
// true} is 33 mono frames at 11025 Hz with the extra chunk.
struct WavShape {
    std::uint16_t format;  // kPcm, kFloat or kExtensible
    std::uint16_t subFormat;  // for kExtensible
    int bits;
    int channels;
    int rate = 22050;
    int frames = 64;
    bool oddChunkFirst = false;  // an odd-sized chunk (with its pad byte) before the data
};

Bytes EncodeSample(float v, int bits, bool isFloat) {
    Bytes out;
    if (isFloat && bits == 32) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        Put32(out, raw);
    } else if (isFloat) {
        const double d = v;
        std::uint64_t raw;
        std::memcpy(&raw, &d, 8);
        Put32(out, static_cast<std::uint32_t>(raw));
        Put32(out, static_cast<std::uint32_t>(raw >> 32));
    } else if (bits == 8) {
        out.push_back(static_cast<std::uint8_t>(std::lround(v * 128.0f) + 128));
    } else {
        // Double arithmetic keeps the scale and the product exact even at 32 bits, where a float
        // could not hold every step. The cast to unsigned before shifting yields the two's
        // complement bytes of negative samples.
        const double scale = std::ldexp(1.0, bits - 1);
        const std::int64_t s = std::llround(v * scale);
        for (int i = 0; i < bits / 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(s) >> (8 * i)));
    }
    return out;
}

Bytes MakeWav(const WavShape& w) {
    const bool isFloat = w.format == kFloat || (w.format == kExtensible && w.subFormat == kFloat);
    Bytes data;
    for (int f = 0; f < w.frames; ++f)
        for (int c = 0; c < w.channels; ++c) {
            const Bytes s = EncodeSample(Signal(f, c), w.bits, isFloat);
            data.insert(data.end(), s.begin(), s.end());
        }
    Bytes fmt;
    // Bytes per frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4.
    const int block = w.channels * w.bits / 8;
    Put16(fmt, w.format);
    Put16(fmt, static_cast<std::uint32_t>(w.channels));
    Put32(fmt, static_cast<std::uint32_t>(w.rate));
    Put32(fmt, static_cast<std::uint32_t>(w.rate * block));
    Put16(fmt, static_cast<std::uint32_t>(block));
    Put16(fmt, static_cast<std::uint32_t>(w.bits));
    if (w.format == kExtensible) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and a 16-byte GUID
        // whose first two bytes carry the subformat code.
        Put16(fmt, 22);
        Put16(fmt, static_cast<std::uint32_t>(w.bits));
        Put32(fmt, 0);
        Put16(fmt, w.subFormat);
        const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guidTail, guidTail + 14);
    }
    Bytes body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    // RIFF chunks start at even offsets, but the pad byte isn't counted in the declared size of 3.
    // A reader that skips only 3 bytes would look for the data tag one byte too early.
    if (w.oddChunkFirst) {
        PutTag(body, "LIST");
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    PutTag(body, "data");
    Put32(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    Bytes file;
    PutTag(file, "RIFF");
    // The RIFF size counts everything after this field, which is why "WAVE" is part of body.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Encodes interleaved samples with libvorbisenc.
Bytes EncodeOgg(const std::vector<float>& samples, int channels, int rate) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Quality-based variable bitrate. The function returns a value, so a failure can be recorded
    // here but can't end the test.
    EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.6f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);

    Bytes out;
    ogg_page page;
    // The page points into memory owned by the stream, so its bytes are copied out before the next
    // call can reuse them.
    const auto emit = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet id, comments, codebooks;
    // Vorbis requires these three header packets first and in this order. Flushing after them
    // closes the page, so that the audio begins on a fresh one.
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page)) emit();

    const long frames = static_cast<long>(samples.size()) / channels;
    long pos = 0;
    // Feeds up to 1024 frames per pass and drains whatever the encoder has ready. The final pass
    // has n = 0, which tells the encoder that the input has ended, so the check for leaving must
    // come after the draining. For 22050 frames that means 21 full passes, one of 546 and one of
    // 0.
    for (;;) {
        const long n = std::min<long>(1024, frames - pos);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = samples[static_cast<std::size_t>((pos + f) * channels + c)];
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        pos += n;
        // A chunk may complete no block or several. Each block goes through the bitrate stage to
        // become packets, and pageout releases only full pages; the flush after the loop writes
        // the remainder.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) emit();
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) emit();
    // Cleared in reverse order of dependence: the block uses the dsp state, which uses info, so
    // info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Channel 0 carries 440 Hz and channel 1 carries 660 Hz, so mixed-up channels would not correlate.
std::vector<float> Sine(int frames, int channels, int rate) {
    std::vector<float> s;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.push_back(0.5f * std::sin(2.0f * 3.14159265f * (440.0f + 220.0f * c) * f / static_cast<float>(rate)));
    return s;
}

// Normalised correlation of one channel over frames from..to-1: 1 for the same wave at any volume,
// lower when the waves differ or are shifted in time. Both buffers must be interleaved and reach
// past the last frame, and neither may be silent there, or the division is 0 / 0.
double Correlation(const std::vector<float>& a, std::span<const float> b, int channels, int channel, int from, int to) {
    double ab = 0, aa = 0, bb = 0;
    for (int f = from; f < to; ++f) {
        const double x = a[static_cast<std::size_t>(f * channels + channel)];
        const double y = b[static_cast<std::size_t>(f * channels + channel)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt(aa * bb);
}

TEST_F(AssetAudioClip, WavEncodingsDecodeToTheSameSignal) {
    const std::vector<WavShape> cases = {
        {kPcm, 0, 8, 1},        {kPcm, 0, 16, 2},         {kPcm, 0, 24, 2, 48000}, {kPcm, 0, 32, 1, 8000},
        {kFloat, 0, 32, 3},     {kFloat, 0, 64, 2},       {kExtensible, kPcm, 16, 6},
        {kExtensible, kFloat, 32, 2}, {kPcm, 0, 16, 1, 11025, 33, true},
    };
    for (const WavShape& w : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << w.format << " bits " << w.bits << " channels " << w.channels);
        AudioClip* clip = AudioClip::FromWav(MakeWav(w), "tone");
        ASSERT_NE(clip, nullptr) << log().Dump();
        EXPECT_EQ(clip->GetTypeName(), "AudioClip");
        EXPECT_EQ(clip->name(), "tone");
        EXPECT_EQ(clip->channels(), w.channels);
        EXPECT_EQ(clip->frequency(), w.rate);
        EXPECT_EQ(clip->samples(), w.frames);
        EXPECT_FLOAT_EQ(clip->length(), static_cast<float>(w.frames) / static_cast<float>(w.rate));
        EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
        std::vector<float> out(static_cast<std::size_t>(w.frames * w.channels));
        ASSERT_TRUE(clip->GetData(out, 0));
        const bool isFloat = w.format == kFloat || w.subFormat == kFloat;
        // Allows one and a half integer steps, for example 1.5 / 32768 at 16 bits. The cap at 23
        // reflects the precision of a float and keeps the shift within an int for 32-bit samples.
        const float tolerance = isFloat ? 1e-6f : 1.5f / static_cast<float>(1 << std::min(w.bits - 1, 23));
        for (int f = 0; f < w.frames; ++f)
            for (int c = 0; c < w.channels; ++c)
                ASSERT_NEAR(out[static_cast<std::size_t>(f * w.channels + c)], Signal(f, c), tolerance)
                    << "frame " << f << " channel " << c;
    }
    EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(AssetAudioClip, EightBitAndSixteenBitFullScale) {
    // The extremes of the integer encodings map onto -1..1.
    WavShape w{kPcm, 0, 8, 1, 8000, 1};
    Bytes wav = MakeWav(w);
    // With a single mono frame the last byte of the file is the sample itself. The lowest 8-bit
    // value, 0, means (0 - 128) / 128 = -1.
    wav.back() = 0;
    EXPECT_FLOAT_EQ(AudioClip::FromWav(wav, "low")->data()[0], -1.0f);
    w.bits = 16;
    wav = MakeWav(w);
    // The bytes 00 80 are 0x8000 in little-endian order, which is -32768 and so also decodes to
    // -1.
    wav[wav.size() - 2] = 0x00;
    wav[wav.size() - 1] = 0x80;
    EXPECT_FLOAT_EQ(AudioClip::FromWav(wav, "low16")->data()[0], -1.0f);
}

TEST_F(AssetAudioClip, BadWavDataGivesNullAndAnError) {
    const Bytes good = MakeWav({kPcm, 0, 16, 2});
    // Returns a copy of the good file with some bytes overwritten. The length never changes, so
    // the range must fit inside the file.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // fmt starts at 20 (tag, channels, rate, byte rate, block align, bits).
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // The first 12 bytes hold only the RIFF header, and a cut at 30 falls inside the 16-byte fmt
    // contents. A block align of 1 is too small because 16-bit stereo needs 4. The data tag sits
    // at 36, right after fmt, so renaming it hides the samples without moving anything.
    const std::vector<Case> cases = {
        {"empty", {}, "not a RIFF/WAVE"},
        {"not riff", patched(0, {'R', 'I', 'F', 'X'}), "not a RIFF/WAVE"},
        {"data cut off", Bytes(good.begin(), good.end() - 10), "cut off"},
        {"header only", Bytes(good.begin(), good.begin() + 12), "no fmt"},
        {"fmt cut off", Bytes(good.begin(), good.begin() + 30), "cut off"},
        {"adpcm", patched(20, {2, 0}), "unsupported encoding"},
        {"12-bit", patched(34, {12, 0}), "unsupported encoding"},
        {"float 16-bit", patched(20, {3, 0}), "unsupported encoding"},
        {"no channels", patched(22, {0, 0}), "channel count"},
        {"zero rate", patched(24, {0, 0, 0, 0}), "sample rate"},
        {"tiny block align", patched(32, {1, 0}), "block align"},
        {"no data chunk", patched(36, {'j', 'u', 'n', 'k'}), "no data"},
        {"empty data", [] {
             WavShape w{kPcm, 0, 16, 2};
             w.frames = 0;
             return MakeWav(w);
         }(), "no samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes the error count below belong to this case alone.
        log().Clear();
        EXPECT_EQ(AudioClip::FromWav(c.bytes, "broken"), nullptr);
        EXPECT_EQ(log().ErrorCount(), 1);
        EXPECT_TRUE(log().Contains(LogType::Error, c.message)) << log().Dump();
        EXPECT_TRUE(log().Contains(LogType::Error, "'broken'")) << log().Dump();
    }
}

TEST_F(AssetAudioClip, GetAndSetDataWrapAroundTheClip) {
    AudioClip* clip = AudioClip::Create("buffer", 4, 2, 8000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 4);
    EXPECT_FLOAT_EQ(clip->length(), 0.0005f);
    // Frame n holds the values 2n and 2n + 1, so results can be read back as frame numbers.
    const std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(clip->SetData(values, 0));

    std::vector<float> out(6);
    ASSERT_TRUE(clip->GetData(out, 3));  // frame 3, then frames 0 and 1
    EXPECT_EQ(out, (std::vector<float>{6, 7, 0, 1, 2, 3}));
    // Sixteen floats are eight frames, twice the clip's length, so the read must go round the clip
    // two times.
    std::vector<float> twice(16);
    ASSERT_TRUE(clip->GetData(twice.data(), twice.size(), 0));
    EXPECT_EQ(twice[8], 0.0f);
    EXPECT_EQ(twice[15], 7.0f);

    // The offset counts frames, not floats: 10 and 11 land in frame 3, then 12 and 13 wrap round
    // to frame 0.
    ASSERT_TRUE(clip->SetData(std::vector<float>{10, 11, 12, 13}, 3));
    ASSERT_TRUE(clip->GetData(out, 0));
    EXPECT_EQ(out, (std::vector<float>{12, 13, 2, 3, 4, 5}));

    // With 4 frames the last valid offset is 3. An offset outside the clip is refused with an
    // error instead of being wrapped.
    EXPECT_FALSE(clip->GetData(out, 4));
    EXPECT_FALSE(clip->SetData(values, -1));
    EXPECT_EQ(log().ErrorCount(), 2);
}

TEST_F(AssetAudioClip, CreateRefusesBadShapes) {
    EXPECT_EQ(AudioClip::Create("a", 0, 1, 44100), nullptr);
    EXPECT_EQ(AudioClip::Create("b", 10, 0, 44100), nullptr);
    EXPECT_EQ(AudioClip::Create("c", 10, 1, 0), nullptr);
    // One above the limit, so this pins the upper bound for channels; the three calls before it
    // each pass a single zero.
    EXPECT_EQ(AudioClip::Create("d", 10, AudioClip::kMaxChannels + 1, 44100), nullptr);
    EXPECT_EQ(log().ErrorCount(), 4);
    AudioClip* stream = AudioClip::Create("e", 10, 1, 44100, true);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isStream());
    EXPECT_EQ(stream->loadType(), AudioClipLoadType::Streaming);
}

TEST_F(AssetAudioClip, OggRoundTripKeepsShapeAndSignal) {
    struct Case {
        int channels;
        int rate;
        int frames;
    };
    // The second case has 7777 frames, not a multiple of the encoder's 1024-frame chunks, so the
    // length check would notice a clip rounded up to whole chunks.
    for (const Case& c : {Case{2, 44100, 22050}, Case{1, 22050, 7777}}) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels at " << c.rate);
        const std::vector<float> input = Sine(c.frames, c.channels, c.rate);
        const Bytes ogg = EncodeOgg(input, c.channels, c.rate);
        ASSERT_GT(ogg.size(), 100u);
        AudioClip* clip = AudioClip::FromOgg(ogg, "sine");
        ASSERT_NE(clip, nullptr) << log().Dump();
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_NEAR(clip->samples(), c.frames, 1);
        EXPECT_NEAR(clip->length(), static_cast<float>(c.frames) / static_cast<float>(c.rate), 1.0f / c.rate);
        // The decoded length may differ by one frame, so the shorter one bounds the comparison.
        // The correlation also leaves out 100 frames at each end.
        const int frames = std::min(clip->samples(), c.frames);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_GT(Correlation(input, clip->data(), c.channels, ch, 100, frames - 100), 0.98) << "channel " << ch;

        AudioClip* detected = AudioClip::FromBytes(ogg, "detected");
        ASSERT_NE(detected, nullptr);
        EXPECT_EQ(detected->samples(), clip->samples());
    }
}

TEST_F(AssetAudioClip, DamagedOggGivesNullAndAnError) {
    // Four seconds make several audio pages; half a second fits in one or two.
    const Bytes longOgg = EncodeOgg(Sine(4 * 44100, 2, 44100), 2, 44100);
    const Bytes shortOgg = EncodeOgg(Sine(22050, 2, 44100), 2, 44100);
    // Past the setup header, which takes the first few kilobytes.
    const auto damageAudio = [](Bytes b) {
        // XOR with a nonzero value changes every one of the 64 bytes, so the checksum of the Ogg
        // page they fall in no longer matches. The input must have at least 256 bytes for the
        // range to fit.
        const std::size_t at = b.size() * 3 / 4;
        for (std::size_t i = at; i < at + 64; ++i) b[i] ^= 0xA5;
        return b;
    };
    Bytes badHeader = longOgg;
    badHeader[40] ^= 0xFF;  // inside the identification header page
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Losing a page between others is reported as damage, whereas losing the only audio page
    // leaves a stream without usable samples, so the two expect different messages.
    const std::vector<Case> cases = {
        {"empty", {}, "not Vorbis"},
        {"signature only", {'O', 'g', 'g', 'S'}, "not Vorbis"},
        {"headers cut off", Bytes(longOgg.begin(), longOgg.begin() + 100), "not Vorbis"},
        {"header damaged", badHeader, "not Vorbis"},
        {"not ogg", Bytes(200, 0x42), "not Vorbis"},
        {"page lost mid-stream", damageAudio(longOgg), "damaged"},
        {"only audio page damaged", damageAudio(shortOgg), "samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().Clear();
        EXPECT_EQ(AudioClip::FromOgg(c.bytes, "bad"), nullptr);
        EXPECT_EQ(log().ErrorCount(), 1);
        EXPECT_TRUE(log().Contains(LogType::Error, "Ogg Vorbis")) << log().Dump();
        EXPECT_TRUE(log().Contains(LogType::Error, c.message)) << log().Dump();
    }
}

TEST_F(AssetAudioClip, FromBytesPicksTheDecoderBySignature) {
    AudioClip* wav = AudioClip::FromBytes(MakeWav({kPcm, 0, 16, 1}), "w");
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->samples(), 64);
    // "ID3" opens the tag found at the start of many MP3 files. It matches neither known
    // signature, so no decoder is chosen.
    EXPECT_EQ(AudioClip::FromBytes(Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0}, "mp3"), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "neither a WAV nor an Ogg"));
}

TEST_F(AssetAudioClip, DestroyFreesTheSamples) {
    AudioClip* clip = AudioClip::Create("big", 48000, 2, 48000);
    Ref<AudioClip> ref = clip;
    Object::Destroy(clip);
    // The Ref reports null once the object is destroyed, yet raw() still reaches it, which lets
    // the test see that the 96000 floats were released by Destroy and not just when the last Ref
    // goes away.
    EXPECT_TRUE(ref.IsNull());
    EXPECT_TRUE(ref.raw()->data().empty());
}

}  // namespace
