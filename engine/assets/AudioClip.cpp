/*
 * Turns WAV or Ogg Vorbis bytes held in memory into clips of interleaved float samples, and reads
 * or writes those samples by frame. An importer registered at start-up hands file bytes to
 * FromBytes, which looks at the signature and passes them to the WAV or Ogg decoder. A decoder
 * validates the stream first, then builds one float vector and moves it into a new clip. Failures
 * go through one helper that logs the reason and gives null, so a caller gets either a complete
 * clip or nothing.
 */
#include "engine/assets/AudioClip.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The header's static callback tables would be unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

// Builds the number by shifts, so it works at odd addresses and on a host of either byte order.
// The bytes 0x44 0xAC give 0xAC44, which is 44100. The caller must have checked that the bytes are
// there.
std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

// The array type accepts only four-character literals (plus their terminator), so a tag of the
// wrong length does not compile. The terminator is not compared.
bool Tag(const std::uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

// Returns null so that a decoder can log and leave in one statement.
AudioClip* Fail(const std::string& name, const char* kind, const std::string& why) {
    Debug::LogError("AudioClip '" + name + "': " + kind + ": " + why);
    return nullptr;
}

constexpr std::uint32_t kWavePcm = 1;
constexpr std::uint32_t kWaveFloat = 3;
// The real encoding then stands in the sub-format field further on in the fmt chunk.
constexpr std::uint32_t kWaveExtensible = 0xFFFE;

// ---- Ogg Vorbis through memory callbacks ------------------------------------

struct OggMemory {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Follows fread: the result counts whole items, not bytes, and 0 means the end. With size 1, count
// 4096 and 100 bytes left it copies 100 and returns 100. The subtraction cannot wrap because pos
// stays within 0..size, a rule OggSeek keeps too.
std::size_t OggRead(void* ptr, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<OggMemory*>(source);
    if (size == 0 || count == 0) return 0;
    const std::size_t items = std::min(count, (m->size - m->pos) / size);
    if (items == 0) return 0;
    std::memcpy(ptr, m->data + m->pos, items * size);
    m->pos += items * size;
    return items;
}

// Follows fseek: 0 on success, -1 on failure with the position unchanged. A target equal to the
// size is allowed, since the library seeks to the end to learn how long the stream is. One step
// further would break OggRead's subtraction.
int OggSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<OggMemory*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<ogg_int64_t>(m->pos);
            break;
        case SEEK_END:
            base = static_cast<ogg_int64_t>(m->size);
            break;
        default:
            return -1;
    }
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size)) return -1;
    m->pos = static_cast<std::size_t>(target);
    return 0;
}

// Nothing to release: the bytes belong to the caller of FromOgg.
int OggClose(void*) { return 0; }

// Together with a seek to the end this tells the library the stream's size.
long OggTell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

// Serves both the open call and the read loop, whose negative results come from the same set of
// library codes.
std::string OggErrorText(long code) {
    switch (code) {
        case OV_EREAD:
            return "read error";
        case OV_ENOTVORBIS:
            return "not Vorbis data";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "damaged Vorbis header";
        case OV_EFAULT:
            return "decoder fault";
        case OV_HOLE:
            return "damaged data (a gap in the stream)";
        case OV_EBADLINK:
            return "damaged link in a chained stream";
        case OV_EINVAL:
            return "invalid stream";
        default:
            return "error " + std::to_string(code);
    }
}

}  // namespace

// The buffer holds samples times channels zeros, which is silence. The stream flag changes the
// reported load type, while the buffer is allocated in full either way. Create has already checked
// the ranges.
AudioClip::AudioClip(std::string name, int samples, int channels, int frequency, bool stream)
    : Asset(std::move(name)),
      data_(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels), 0.0f),
      samples_(samples),
      channels_(channels),
      frequency_(frequency),
      stream_(stream),
      loadType_(stream ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad) {}

// The frame count is taken from data_, not from the parameter, which has been moved from by then.
// This relies on data_ being declared before samples_ in the class. channels must be at least 1,
// or the division fails; the decoders check that first.
AudioClip::AudioClip(std::string name, std::vector<float> data, int channels, int frequency)
    : Asset(std::move(name)),
      data_(std::move(data)),
      samples_(static_cast<int>(data_.size() / static_cast<std::size_t>(channels))),
      channels_(channels),
      frequency_(frequency) {}

// clear alone would keep the capacity, so shrink_to_fit asks for the memory back. samples_ keeps
// its old value, which is why CheckOffset tests data_ as well.
void AudioClip::OnDestroyAsset() {
    data_.clear();
    data_.shrink_to_fit();
    loadState_ = AudioDataLoadState::Unloaded;
}

AudioClip* AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency, bool stream) {
    // The positive checks come first, so the casts below cannot turn a negative number into a huge
    // one. The product is formed in 64 bits and must fit an int: with 2 channels the longest clip
    // is 1073741823 frames.
    if (lengthSamples <= 0 || channels <= 0 || channels > kMaxChannels || frequency <= 0 ||
        frequency > kMaxFrequency ||
        static_cast<std::uint64_t>(lengthSamples) * static_cast<std::uint64_t>(channels) > INT_MAX) {
        Debug::LogError("AudioClip::Create '" + name + "': bad length " + std::to_string(lengthSamples) +
                        ", channels " + std::to_string(channels) + " or frequency " + std::to_string(frequency));
        return nullptr;
    }
    return Asset::Create<AudioClip>(std::move(name), lengthSamples, channels, frequency, stream);
}

bool AudioClip::CheckOffset(const char* what, int offsetSamples) const {
    // An emptied clip must fail here even for an offset below samples_. Without data the copy
    // loops in GetData and SetData would advance by zero and not end.
    if (data_.empty() || offsetSamples < 0 || offsetSamples >= samples_) {
        Debug::LogError("AudioClip '" + name() + "': " + what + " offset " + std::to_string(offsetSamples) +
                            " is outside 0.." + std::to_string(samples_ - 1),
                        this);
        return false;
    }
    return true;
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
    if (!CheckOffset("GetData", offsetSamples)) return false;
    // Offsets count frames while the buffer counts values: frame 3 of a stereo clip starts at
    // value 6.
    std::size_t from = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    std::size_t done = 0;
    while (done < out.size()) {
        // Copies up to the end of the clip, then goes on from its start. For a mono clip of 4
        // frames, offset 3 and room for 6 values, the rounds copy 1, 4 and 1.
        const std::size_t n = std::min(out.size() - done, data_.size() - from);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(from), n, out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
        from = 0;
    }
    return true;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (!CheckOffset("SetData", offsetSamples)) return false;
    std::size_t to = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    // More than a whole clip: only the last clip-length of values would survive.
    std::size_t done = data.size() > data_.size() ? data.size() - data_.size() : 0;
    // Moves the start by the skipped values, so the rest lands where a full write would have left
    // it. With 4 values in the clip, 10 given and a start at 1, 6 are skipped and writing begins
    // at (1 + 6) % 4 = 3.
    if (done > 0) to = (to + done) % data_.size();
    while (done < data.size()) {
        const std::size_t n = std::min(data.size() - done, data_.size() - to);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n, data_.begin() + static_cast<std::ptrdiff_t>(to));
        done += n;
        to = 0;
    }
    return true;
}

// ---- WAV ----------------------------------------------------------------------

AudioClip* AudioClip::FromWav(std::span<const std::uint8_t> bytes, std::string name) {
    const char* kind = "bad WAV data";
    if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE"))
        return Fail(name, kind, "not a RIFF/WAVE file");

    const std::uint8_t* fmt = nullptr;
    std::size_t fmtSize = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // The first chunk follows the 12 bytes of RIFF tag, size and WAVE tag. The RIFF size field is
    // not used; the span's length sets the limit.
    std::size_t pos = 12;
    // The two chunks may come in either order with others between them. The scan ends once both
    // are found, so whatever follows them is not looked at.
    while (pos + 8 <= bytes.size() && !(fmt && data)) {
        const std::uint8_t* header = bytes.data() + pos;
        const std::size_t size = Le32(header + 4);
        pos += 8;
        const std::size_t left = bytes.size() - pos;
        if (Tag(header, "fmt ")) {
            if (size > left) return Fail(name, kind, "the fmt chunk is cut off");
            fmt = bytes.data() + pos;
            fmtSize = size;
        } else if (Tag(header, "data")) {
            if (size > left)
                return Fail(name, kind,
                            "the data chunk is cut off (" + std::to_string(left) + " of " + std::to_string(size) +
                                " bytes present)");
            data = bytes.data() + pos;
            dataSize = size;
        }
        // A cut-off chunk of another kind ends the scan without an error of its own. If fmt or
        // data has not been seen by then, the checks below report it.
        if (size > left) break;
        // A chunk of 5 bytes is followed by one pad byte, so pos moves by 6.
        pos += size + (size & 1);  // chunks are padded to even sizes
    }
    if (!fmt) return Fail(name, kind, "no fmt chunk");
    if (!data) return Fail(name, kind, "no data chunk");
    // The fields read below reach up to byte 16.
    if (fmtSize < 16) return Fail(name, kind, "the fmt chunk is too short");

    std::uint32_t format = Le16(fmt);
    const int channels = static_cast<int>(Le16(fmt + 2));
    const std::uint32_t rate = Le32(fmt + 4);
    const std::size_t blockAlign = Le16(fmt + 12);
    const int bits = static_cast<int>(Le16(fmt + 14));
    if (format == kWaveExtensible) {
        // The sub-format GUID takes up bytes 24 to 39 of the chunk.
        if (fmtSize < 40) return Fail(name, kind, "the extensible fmt chunk is too short");
        format = Le16(fmt + 24);  // the first two bytes of the sub-format GUID
    }
    const bool pcm = format == kWavePcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kWaveFloat && (bits == 32 || bits == 64);
    if (!pcm && !flt)
        return Fail(name, kind,
                    "unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                        " bits); PCM 8/16/24/32-bit or 32/64-bit float is needed");
    if (channels < 1 || channels > kMaxChannels)
        return Fail(name, kind, "unsupported channel count " + std::to_string(channels));
    if (rate < 1 || rate > static_cast<std::uint32_t>(kMaxFrequency))
        return Fail(name, kind, "unsupported sample rate " + std::to_string(rate));
    const std::size_t sampleBytes = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels);
    // Also keeps the division below from dividing by zero, as frameBytes is at least 1 here. A
    // larger block align is accepted, and the extra bytes of a block are skipped.
    if (blockAlign < frameBytes)
        return Fail(name, kind, "block align " + std::to_string(blockAlign) + " is smaller than a frame");
    // With a block align of 4, 10 bytes of data give 2 frames.
    const std::size_t frames = dataSize / blockAlign;  // a partial last frame is dropped
    if (frames == 0) return Fail(name, kind, "no samples");
    // The clip keeps its counts as int, so a longer file has to be refused before the allocation.
    if (frames * static_cast<std::size_t>(channels) > static_cast<std::size_t>(INT_MAX))
        return Fail(name, kind, "too long");

    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    float* out = samples.data();
    for (std::size_t f = 0; f < frames; ++f) {
        // Steps by blockAlign rather than frameBytes, so padding after a frame's last channel is
        // not read as samples.
        const std::uint8_t* p = data + f * blockAlign;
        for (int c = 0; c < channels; ++c, p += sampleBytes) {
            float v = 0.0f;
            if (flt) {
                if (bits == 32) {
                    const std::uint32_t raw = Le32(p);
                    // memcpy carries the bit pattern over; a pointer cast would break the aliasing
                    // rules. Float samples are taken as stored, without scaling.
                    std::memcpy(&v, &raw, sizeof v);
                } else {
                    const std::uint64_t raw = Le64(p);
                    double d;
                    std::memcpy(&d, &raw, sizeof d);
                    v = static_cast<float>(d);
                }
            } else {
                switch (bits) {
                    case 8:  // unsigned, centred on 128
                        // 0 becomes -1.0, 128 becomes 0 and 255 becomes about 0.992.
                        v = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
                        break;
                    case 16:
                        // The cast to a signed 16-bit type restores the sign: 0x8000 is -32768 and
                        // gives -1.0.
                        v = static_cast<float>(static_cast<std::int16_t>(Le16(p))) / 32768.0f;
                        break;
                    case 24: {
                        std::int32_t s = static_cast<std::int32_t>(Le16(p) | (static_cast<std::uint32_t>(p[2]) << 16));
                        // Extends the sign from bit 23: 0xFFFFFF is 16777215, and taking off
                        // 16777216 leaves -1.
                        if (s & 0x800000) s -= 0x1000000;
                        v = static_cast<float>(s) / 8388608.0f;
                        break;
                    }
                    default:
                        // A double holds a 32-bit integer exactly, so rounding happens once, in
                        // the cast to float.
                        v = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(Le32(p))) / 2147483648.0);
                        break;
                }
            }
            *out++ = v;
        }
    }
    return Asset::Create<AudioClip>(std::move(name), std::move(samples), channels, static_cast<int>(rate));
}

// ---- Ogg Vorbis ---------------------------------------------------------------

AudioClip* AudioClip::FromOgg(std::span<const std::uint8_t> bytes, std::string name) {
    const char* kind = "bad Ogg Vorbis data";
    // The library keeps a pointer to this cursor, so it must live until ov_clear has run.
    OggMemory memory{bytes.data(), bytes.size(), 0};
    const ov_callbacks callbacks{OggRead, OggSeek, OggClose, OggTell};
    OggVorbis_File file;
    // On failure the library clears the file itself.
    if (const int r = ov_open_callbacks(&memory, &file, nullptr, 0, callbacks); r < 0)
        return Fail(name, kind, OggErrorText(r));
    // Created after the open has succeeded, so ov_clear runs on each later return, the error ones
    // included.
    struct Closer {
        OggVorbis_File* file;
        ~Closer() { ov_clear(file); }
    } closer{&file};

    // Link -1 asks for the current link, here the first one. Its format becomes the clip's, and
    // later links must match it.
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > kMaxChannels || info->rate < 1 || info->rate > kMaxFrequency)
        return Fail(name, kind, "unsupported channel count or sample rate");
    const int channels = info->channels;
    const long rate = info->rate;

    std::vector<float> samples;
    // The total covers all links of a chained stream. It is negative when the library cannot tell,
    // and then both the reservation and the final length check are skipped.
    const ogg_int64_t declared = ov_pcm_total(&file, -1);
    // The declared length only sizes the first allocation; a damaged header
    // must not reserve more than the file could plausibly hold.
    if (declared > 0) {
        // At most 64 values per input byte: a 1000-byte file reserves no more than 64000 floats,
        // whatever it declares. The vector can still grow past this while decoding.
        const std::uint64_t cap = static_cast<std::uint64_t>(bytes.size()) * 64;
        samples.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(declared) * static_cast<std::uint64_t>(channels), cap)));
    }
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        // Gives up to 4096 frames, fewer being normal, as one array per channel. The library owns
        // the arrays and reuses them, so they must be copied out before the next call.
        const long frames = ov_read_float(&file, &pcm, 4096, &link);
        if (frames == 0) break;
        // A gap, which the library could read past, is treated as damage too, so no clip with
        // missing audio comes out.
        if (frames < 0) return Fail(name, kind, OggErrorText(frames));
        const vorbis_info* linkInfo = ov_info(&file, link);
        // One clip has a single channel count and rate, so a link that differs cannot be appended.
        if (!linkInfo || linkInfo->channels != channels || linkInfo->rate != rate)
            return Fail(name, kind, "chained streams with different channel counts or rates");
        // Checked before the values are added, so the buffer stays within what the clip's int
        // counts can hold.
        if (samples.size() + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) >
            static_cast<std::size_t>(INT_MAX))
            return Fail(name, kind, "too long");
        // Interleaves the separate channel arrays; a stereo stream is stored as left 0, right 0,
        // left 1, right 1.
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) samples.push_back(pcm[c][f]);
    }
    if (samples.empty()) return Fail(name, kind, "no samples");
    // A clean stream decodes to exactly the length its pages declare; a
    // dropped page (bad checksum) shows up as a shortfall.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    if (declared > 0 && static_cast<ogg_int64_t>(frames) != declared)
        return Fail(name, kind,
                    "damaged data (" + std::to_string(frames) + " of " + std::to_string(declared) +
                        " samples decoded)");
    return Asset::Create<AudioClip>(std::move(name), std::move(samples), channels, static_cast<int>(rate));
}

// Size is tested before the tags, so short input is not read past its end. The name is moved only
// in the branch that returns, so Fail can still use it.
AudioClip* AudioClip::FromBytes(std::span<const std::uint8_t> bytes, std::string name) {
    if (bytes.size() >= 12 && Tag(bytes.data(), "RIFF") && Tag(bytes.data() + 8, "WAVE"))
        return FromWav(bytes, std::move(name));
    if (bytes.size() >= 4 && Tag(bytes.data(), "OggS")) return FromOgg(bytes, std::move(name));
    return Fail(name, "unknown audio data", "neither a WAV nor an Ogg Vorbis file");
}

namespace {

// The extension leads here, but FromBytes goes by content, so WAV data in a file named .ogg still
// decodes as WAV.
Ref<Asset> ImportClip(AssetImport& file) {
    std::vector<std::uint8_t>* bytes = file.bytes();
    if (!bytes || !AssetImporter::TypeMatches("AudioClip", file.type())) return nullptr;
    return AudioClip::FromBytes(*bytes, file.request().displayName);
}

// The constant exists for the side effect of its initialiser, which adds the importer to the table
// during static initialisation.
const bool kRegistered = AssetTypes::Register({"AudioClip", {"wav", "ogg"}, &ImportClip, {}});

}  // namespace

}  // namespace engine
