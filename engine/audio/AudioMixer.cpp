/*
 * Keeps the playing voices and sums them into each output block. Voices sit in reusable slots, a
 * list names the live ones, and a fresh generation number for each start tells an old id from the
 * slot's next voice. Mix walks the live list, turns the block's game time into clip frames for
 * each voice and hands the run to a resampler picked by channel count. Ending a voice reorders the
 * live list, so a loop that ends voices must allow for it.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Game time sums frame deltas that are not exact in binary; a voice this
// close to its clip's end has played it.
constexpr double kEndEpsilon = 1e-6;

// Layout 1: mono to both sides; 2: stereo; 0: the first two of more channels.
template <int Layout>
void Resample(const float* data, int channels, std::int64_t frames, bool loop, float* out, int count, double pos,
              double step, float gain) {
    const double size = static_cast<double>(frames);
    const std::int64_t last = frames - 1;
    double p = pos;
    for (int i = 0; i < count; ++i, p += step) {
        // A looping clip of 1000 frames wraps p = 1000.25 to 0.25. Without looping p holds at the
        // last frame, so rounding in the summed steps cannot read past the data.
        if (p >= size) p = loop ? std::fmod(p, size) : static_cast<double>(last);
        const std::int64_t i0 = static_cast<std::int64_t>(p);
        const float t = static_cast<float>(p - static_cast<double>(i0));
        std::int64_t i1 = i0 + 1;
        // Past the last frame a loop blends toward frame 0, which joins the seam; otherwise the
        // last frame blends with itself.
        if (i1 > last) i1 = loop ? 0 : last;
        const float* a = data + i0 * channels;
        const float* b = data + i1 * channels;
        const float l = a[0] + (b[0] - a[0]) * t;
        const float r = Layout == 1 ? l : a[1] + (b[1] - a[1]) * t;
        // Adds rather than assigns, since voices share the block; Mix zeroes it first.
        out[2 * i] += l * gain;
        out[2 * i + 1] += r * gain;
    }
}

}  // namespace

VoiceId AudioMixer::Play(Ref<AudioClip> clip, const VoiceSettings& settings, const Start& start) {
    const AudioClip* c = clip.get();
    if (!c || c->samples() <= 0 || c->data().empty()) return {};
    if (active_.size() >= static_cast<std::size_t>(kMaxVoices)) {
        // The least important voice makes room; of equals, the one last in
        // the list, which is most often among the latest started.
        std::uint32_t victim = active_.front();
        for (const std::uint32_t s : active_)
            if (slots_[s].settings.priority >= slots_[victim].settings.priority) victim = s;
        // A larger number matters less: against a victim of 128 a new 200 is dropped, while a new
        // 128 takes its place.
        if (slots_[victim].settings.priority < settings.priority) return {};
        End(victim);
    }
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    // Taken only after emplace_back, which can move the slots and leave earlier references
    // dangling.
    Voice& v = slots_[slot];
    v.clip = std::move(clip);
    v.settings = settings;
    v.volumeScale = start.volumeScale;
    v.position = std::clamp(start.position, 0.0, static_cast<double>(c->samples()));
    v.delay = std::max(0.0, start.delaySeconds);
    v.atFrame = start.atFrame;
    v.paused = false;
    // Zero marks a free slot and a null id, so the counter skips it when it wraps.
    if (nextGeneration_ == 0) nextGeneration_ = 1;
    v.generation = nextGeneration_++;
    v.activeIndex = static_cast<std::uint32_t>(active_.size());
    active_.push_back(slot);
    return {slot, v.generation};
}

AudioMixer::Voice* AudioMixer::Find(VoiceId id) {
    // The null id is refused first, as its generation 0 would match a free slot.
    if (!id || id.slot >= slots_.size()) return nullptr;
    Voice& v = slots_[id.slot];
    return v.generation == id.generation ? &v : nullptr;
}

const AudioMixer::Voice* AudioMixer::Find(VoiceId id) const { return const_cast<AudioMixer*>(this)->Find(id); }

// Removes by swapping: ending slot 4 in [4, 7, 9] leaves [9, 7] and gives slot 9 index 0. Zeroing
// the generation makes ids held outside read as gone.
void AudioMixer::End(std::uint32_t slot) {
    Voice& v = slots_[slot];
    const std::uint32_t at = v.activeIndex;
    active_[at] = active_.back();
    slots_[active_[at]].activeIndex = at;
    active_.pop_back();
    v.generation = 0;
    v.clip = nullptr;
    free_.push_back(slot);
}

void AudioMixer::Stop(VoiceId id) {
    if (Find(id)) End(id.slot);
}

void AudioMixer::StopAll() {
    while (!active_.empty()) End(active_.back());
}

void AudioMixer::SetPaused(VoiceId id, bool paused) {
    if (Voice* v = Find(id)) v->paused = paused;
}

bool AudioMixer::IsPaused(VoiceId id) const {
    const Voice* v = Find(id);
    return v && v->paused;
}

bool AudioMixer::IsWaiting(VoiceId id) const {
    const Voice* v = Find(id);
    return v && (v->delay > 0 || v->atFrame > outputFrames_);
}

void AudioMixer::SetSettings(VoiceId id, const VoiceSettings& settings) {
    if (Voice* v = Find(id)) v->settings = settings;
}

double AudioMixer::Position(VoiceId id) const {
    const Voice* v = Find(id);
    return v ? v->position : 0.0;
}

void AudioMixer::Seek(VoiceId id, double position) {
    Voice* v = Find(id);
    if (!v || !v->clip.get()) return;
    v->position = std::clamp(position, 0.0, static_cast<double>(v->clip.get()->samples()));
}

void AudioMixer::MixRun(const Voice& v, float* out, int first, int count, double pos, double step, float gain) {
    // A muted voice costs no resampling, yet Mix still moves its position.
    if (count <= 0 || gain == 0.0f) return;
    const AudioClip& clip = *v.clip.get();
    const float* data = clip.data().data();
    const int channels = clip.channels();
    float* to = out + static_cast<std::ptrdiff_t>(first) * kChannels;
    const bool loop = v.settings.loop;
    if (channels == 1) Resample<1>(data, channels, clip.samples(), loop, to, count, pos, step, gain);
    else if (channels == 2) Resample<2>(data, channels, clip.samples(), loop, to, count, pos, step, gain);
    else Resample<0>(data, channels, clip.samples(), loop, to, count, pos, step, gain);
}

void AudioMixer::Mix(std::span<float> out, double gameSeconds, float gain) {
    std::fill(out.begin(), out.end(), 0.0f);
    const int n = static_cast<int>(out.size() / kChannels);
    const std::int64_t blockStart = outputFrames_;
    outputFrames_ += n;
    const double g = std::isfinite(gameSeconds) ? std::max(0.0, gameSeconds) : 0.0;
    // Backwards: a voice that ends swaps the last one, already mixed, into
    // its place.
    for (std::size_t i = active_.size(); i-- > 0;) {
        const std::uint32_t slot = active_[i];
        Voice& v = slots_[slot];
        const AudioClip* clip = v.clip.get();
        const std::int64_t frames = clip ? clip->samples() : 0;
        if (!clip || frames <= 0 ||
            clip->data().size() < static_cast<std::size_t>(frames) * static_cast<std::size_t>(clip->channels())) {
            End(slot);
            continue;
        }
        const double rate = static_cast<double>(clip->frequency()) * std::clamp(static_cast<double>(v.settings.pitch), 0.0, 3.0);
        // Leaves before the delay is counted, so a pause, stopped game time or pitch 0 holds the
        // delay too. A scheduled frame that passes meanwhile lets the voice start at the head of
        // the next block that moves it.
        if (v.paused || g <= 0 || rate <= 0) continue;

        // Where in this block the voice begins, in game seconds.
        double begin = 0;
        if (v.atFrame > blockStart) {
            // With n = 0 a voice scheduled ahead leaves here, before the division by n.
            if (v.atFrame >= blockStart + n) continue;
            begin = g * static_cast<double>(v.atFrame - blockStart) / n;
        }
        // With blocks of 0.02 s and 960 frames, a delay of 0.05 drops to 0.03, then 0.01; the
        // third block begins the voice at 0.01 s, which is output frame 480.
        if (v.delay > 0) {
            if (v.delay >= g - begin) {
                v.delay -= g - begin;
                continue;
            }
            begin += v.delay;
            v.delay = 0;
        }
        v.atFrame = -1;
        const int first = std::min(n, static_cast<int>(std::llround(begin / g * n)));
        const int count = n - first;
        const double advance = (g - begin) * rate;
        // Spreads the advance over the frames left, so pitch and time scale need no other
        // handling: 0.02 s of a 44100 Hz clip is 882 clip frames, over 960 output frames a step of
        // 0.91875.
        const double step = count > 0 ? advance / count : 0.0;
        const double end = v.position + advance;
        const float voiceGain = v.settings.mute ? 0.0f : v.settings.volume * v.volumeScale * gain;
        const double size = static_cast<double>(frames);
        if (!v.settings.loop && end >= size - kEndEpsilon) {
            // Ends in this block: sound up to the clip's end only.
            const int left =
                step > 0 ? std::min(count, static_cast<int>(std::ceil((size - v.position) / step - kEndEpsilon))) : 0;
            MixRun(v, out.data(), first, left, v.position, step, voiceGain);
            End(slot);
            continue;
        }
        MixRun(v, out.data(), first, count, v.position, step, voiceGain);
        v.position = v.settings.loop ? std::fmod(end, size) : end;
    }
}

}  // namespace engine
