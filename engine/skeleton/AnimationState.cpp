/*
 * Moves animation entries through tracks and poses a skeleton from them. Set and add calls only
 * change a track's slot or the chain of waiting entries. Update then advances the clocks, promotes
 * waiting entries and finishes mixes, and Apply samples what is playing. Callbacks are not raised
 * where they arise but gathered in queue_, which Drain empties at the end of Update, Apply,
 * ClearTrack and ClearTracks. Animations that end with their pose to be undone wait in
 * pendingReset_ until the next Apply, since only Apply has a skeleton at hand.
 */
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Debug.h"
#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

namespace {
// Bounds how far Track() can grow tracks_: one call with a huge index would otherwise allocate
// every slot below it.
constexpr int kMaxTracks = 1024;
}

// ---------------------------------------------------------------- mix data

bool AnimationStateData::SetMix(std::string_view fromName, std::string_view toName, float duration) {
    // Without skeleton data both lookups give null, so the call reports false and stores nothing.
    auto from = skeletonData_ ? skeletonData_->FindAnimation(fromName) : nullptr;
    auto to = skeletonData_ ? skeletonData_->FindAnimation(toName) : nullptr;
    if (!from || !to) return false;
    SetMix(*from, *to, duration);
    return true;
}

// The pair is ordered: a mix set for A to B says nothing about B to A. Setting a pair again
// overwrites its duration. The key holds bare addresses, so the map does not keep the animations
// alive.
void AnimationStateData::SetMix(const Animation& from, const Animation& to, float duration) {
    mixes_[{&from, &to}] = duration;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    const auto it = mixes_.find({from, to});
    return it == mixes_.end() ? DefaultMix : it->second;
}

// ---------------------------------------------------------------- entry

float TrackEntry::AnimationTime() const {
    // With a stretch from 1 to 3 and TrackTime 5, a looping entry gives 1 + fmod(5, 2) = 2, while
    // one that does not loop is held at 3. The duration > 0 test keeps fmod from dividing by zero.
    // A TrackTime of exactly one duration maps back to AnimationStart when looping.
    const float duration = AnimationEnd - AnimationStart;
    if (Loop && duration > 0) return AnimationStart + std::fmod(TrackTime, duration);
    return std::min(AnimationStart + TrackTime, AnimationEnd);
}

// Looping is ignored here, so this stays true after the first cycle while TrackTime keeps growing.
// An entry of zero length is complete from the start.
bool TrackEntry::IsComplete() const { return TrackTime >= AnimationEnd - AnimationStart; }

// ---------------------------------------------------------------- state

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : data_(std::move(data)) {}

// Being one shared object, it also has one fixed address, so it can be used as a key in the mix
// table like any other animation.
const std::shared_ptr<Animation>& AnimationState::EmptyAnimation() {
    // Immutable and without timelines, so one serves every state.
    static const std::shared_ptr<Animation> empty =
        std::make_shared<Animation>("<empty>", std::vector<std::unique_ptr<Timeline>>{}, 0.0f);
    return empty;
}

// Needs an index >= 0, which callers check first. The returned reference is good only until the
// next resize of tracks_.
std::shared_ptr<TrackEntry>& AnimationState::Track(int index) {
    if (index >= static_cast<int>(tracks_.size())) tracks_.resize(static_cast<std::size_t>(index) + 1);
    return tracks_[static_cast<std::size_t>(index)];
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int trackIndex) const {
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks_.size())) return nullptr;
    return tracks_[static_cast<std::size_t>(trackIndex)];
}

// With no previous entry there is nothing to mix from, so MixDuration is 0. The duration and the
// mix lookup must be read before the animation is moved into the entry.
std::shared_ptr<TrackEntry> AnimationState::NewEntry(int trackIndex, std::shared_ptr<Animation> animation, bool loop,
                                                     const TrackEntry* last) {
    auto e = std::make_shared<TrackEntry>();
    e->trackIndex_ = trackIndex;
    e->Loop = loop;
    e->AnimationStart = 0;
    e->AnimationEnd = animation->duration();
    e->MixDuration = last ? data_->GetMix(last->animation_.get(), animation.get()) : 0.0f;
    e->animation_ = std::move(animation);
    return e;
}

// Queues End and drops whatever waited behind the entry. Pass resetPose when the animation's
// continuous properties should return to setup; the reset itself happens at the start of the next
// Apply.
void AnimationState::EndEntry(const std::shared_ptr<TrackEntry>& entry, bool resetPose) {
    queue_.push_back({Kind::End, entry, nullptr});
    if (resetPose) pendingReset_.push_back(entry->animation_);
    DisposeNext(*entry);
}

void AnimationState::DisposeNext(TrackEntry& entry) { entry.next_.reset(); }

// Puts the entry in the track's slot and decides what becomes of the old one: kept as mixingFrom_
// while a mix runs, or ended at once when MixDuration is 0. Callbacks are queued as Interrupt for
// the old entry, End for whatever finishes here, then Start for the new one. Pass interrupt as
// false when the old entry has already had its Interrupt.
void AnimationState::SetCurrent(int index, std::shared_ptr<TrackEntry> entry, bool interrupt) {
    std::shared_ptr<TrackEntry>& slot = Track(index);
    std::shared_ptr<TrackEntry> from = std::move(slot);
    slot = entry;
    if (from) {
        if (interrupt) queue_.push_back({Kind::Interrupt, from, nullptr});
        // Mixes are one level deep: an entry still mixing out ends now.
        if (from->mixingFrom_) {
            EndEntry(from->mixingFrom_, true);
            from->mixingFrom_.reset();
        }
        // MixDuration is read only now, so callers that override it must do so before calling.
        if (entry->MixDuration > 0) {
            entry->mixingFrom_ = from;
            entry->MixTime = 0;
        } else {
            EndEntry(from, true);
        }
    }
    queue_.push_back({Kind::Start, entry, nullptr});
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int trackIndex, std::string_view animationName, bool loop) {
    auto animation = data_->skeletonData() ? data_->skeletonData()->FindAnimation(animationName) : nullptr;
    if (!animation) {
        Debug::LogError("Animation not found: " + std::string(animationName));
        return nullptr;
    }
    return SetAnimation(trackIndex, std::move(animation), loop);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int trackIndex, std::shared_ptr<Animation> animation,
                                                         bool loop) {
    if (!animation || trackIndex < 0 || trackIndex >= kMaxTracks) {
        Debug::LogError(!animation ? "SetAnimation: no animation" : "SetAnimation: track index out of range");
        return nullptr;
    }
    std::shared_ptr<TrackEntry> current = GetCurrent(trackIndex);
    bool interrupt = true;
    if (current) {
        DisposeNext(*current);
        // A negative trackLast_ means the entry has not been sampled yet. Its own pose never
        // reached the skeleton, so it gets Interrupt and End but no pose reset. Example: A is
        // mixing into B, and C is set before B is applied. A goes back into the slot, B ends, and
        // C mixes from A. Without this step SetCurrent would end A outright and mix from B, which
        // was never seen.
        if (current->trackLast_ < 0) {
            // Never applied: replaced outright, the mix comes from what it replaced.
            tracks_[static_cast<std::size_t>(trackIndex)] = current->mixingFrom_;
            queue_.push_back({Kind::Interrupt, current, nullptr});
            queue_.push_back({Kind::End, current, nullptr});
            current->mixingFrom_.reset();
            current = tracks_[static_cast<std::size_t>(trackIndex)];
            // The restored entry was already interrupted when the dropped one replaced it.
            interrupt = false;
        }
    }
    auto entry = NewEntry(trackIndex, std::move(animation), loop, current.get());
    SetCurrent(trackIndex, entry, interrupt);
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int trackIndex, std::string_view animationName, bool loop,
                                                         float delay) {
    auto animation = data_->skeletonData() ? data_->skeletonData()->FindAnimation(animationName) : nullptr;
    if (!animation) {
        Debug::LogError("Animation not found: " + std::string(animationName));
        return nullptr;
    }
    return AddAnimation(trackIndex, std::move(animation), loop, delay);
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int trackIndex, std::shared_ptr<Animation> animation,
                                                         bool loop, float delay) {
    if (!animation || trackIndex < 0 || trackIndex >= kMaxTracks) {
        Debug::LogError(!animation ? "AddAnimation: no animation" : "AddAnimation: track index out of range");
        return nullptr;
    }
    // An empty track has nothing to wait for, so the entry becomes current straight away and
    // counts down its own Delay. Otherwise it is chained to the last waiting entry, and its Delay
    // is compared with that entry's TrackTime in Update.
    std::shared_ptr<TrackEntry> last = GetCurrent(trackIndex);
    if (!last) {
        auto entry = NewEntry(trackIndex, std::move(animation), loop, nullptr);
        entry->Delay = std::max(0.0f, delay);
        SetCurrent(trackIndex, entry, true);
        return entry;
    }
    while (last->next_) last = last->next_;
    auto entry = NewEntry(trackIndex, std::move(animation), loop, last.get());
    // Turns a relative delay into a point on the previous entry's TrackTime. Example: a looping
    // current entry of duration 2 at TrackTime 4.5 gives ceil(2.25) = 3 cycles, so end is 6; with
    // delay 0 and a mix of 0.2 the new entry starts at 5.8. A delay of -0.5 would make that 5.3.
    // An entry still waiting has not played, so one duration is used.
    if (delay <= 0) {
        const float duration = last->AnimationEnd - last->AnimationStart;
        float end = duration;
        // A looping entry that is already playing completes at its next cycle.
        if (last == GetCurrent(trackIndex) && last->Loop && duration > 0)
            end = duration * std::max(1.0f, std::ceil(last->TrackTime / duration));
        delay = std::max(0.0f, end + delay - entry->MixDuration);
    }
    entry->Delay = delay;
    last->next_ = entry;
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::SetEmptyAnimation(int trackIndex, float mixDuration) {
    if (trackIndex < 0 || trackIndex >= kMaxTracks) return nullptr;
    std::shared_ptr<TrackEntry> current = GetCurrent(trackIndex);
    if (current) DisposeNext(*current);
    auto entry = NewEntry(trackIndex, EmptyAnimation(), false, current.get());
    entry->MixDuration = std::max(0.0f, mixDuration);
    // TrackEnd equals the mix length, so Update can clear the track once the mix out is over.
    entry->TrackEnd = entry->MixDuration;
    SetCurrent(trackIndex, entry, true);
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::AddEmptyAnimation(int trackIndex, float mixDuration, float delay) {
    auto entry = AddAnimation(trackIndex, EmptyAnimation(), false, delay);
    if (!entry) return nullptr;
    entry->MixDuration = std::max(0.0f, mixDuration);
    entry->TrackEnd = entry->MixDuration;
    return entry;
}

void AnimationState::SetEmptyAnimations(float mixDuration) {
    for (int i = 0; i < static_cast<int>(tracks_.size()); ++i)
        if (tracks_[static_cast<std::size_t>(i)]) SetEmptyAnimation(i, mixDuration);
}

// Unlike the set calls, this raises the callbacks before returning, unless a handler made the
// call. An index out of range finds no entry and does nothing.
void AnimationState::ClearTrack(int trackIndex) {
    std::shared_ptr<TrackEntry> current = GetCurrent(trackIndex);
    if (!current) return;
    tracks_[static_cast<std::size_t>(trackIndex)].reset();
    DisposeNext(*current);
    queue_.push_back({Kind::End, current, nullptr});
    if (current->mixingFrom_) {
        queue_.push_back({Kind::End, current->mixingFrom_, nullptr});
        current->mixingFrom_.reset();
    }
    Drain();
}

void AnimationState::ClearTracks() {
    for (int i = 0; i < static_cast<int>(tracks_.size()); ++i) {
        std::shared_ptr<TrackEntry> current = tracks_[static_cast<std::size_t>(i)];
        if (!current) continue;
        tracks_[static_cast<std::size_t>(i)].reset();
        DisposeNext(*current);
        queue_.push_back({Kind::End, current, nullptr});
        if (current->mixingFrom_) {
            queue_.push_back({Kind::End, current->mixingFrom_, nullptr});
            current->mixingFrom_.reset();
        }
    }
    // Emptied before Drain, so that animations set by an End handler are kept.
    tracks_.clear();
    Drain();
}

// Advances the outgoing entry by its own TimeScale, but the mix by the plain delta, so the
// incoming entry's TimeScale does not stretch the mix. The local copy keeps the outgoing entry
// alive after the member is reset.
bool AnimationState::UpdateMixingFrom(TrackEntry& to, float delta) {
    const std::shared_ptr<TrackEntry> from = to.mixingFrom_;
    if (!from) return false;
    from->TrackTime += delta * from->TimeScale;
    to.MixTime += delta;
    if (to.MixTime >= to.MixDuration) {
        EndEntry(from, true);
        to.mixingFrom_.reset();
        return true;
    }
    return false;
}

void AnimationState::Update(float delta) {
    delta *= TimeScale;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        std::shared_ptr<TrackEntry> current = tracks_[i];
        if (!current) continue;
        float currentDelta = delta * current->TimeScale;
        // Delay counts in the state's time, and the overshoot becomes playing time. Example: Delay
        // 0.1 and delta 0.25 leave -0.15, so the entry advances by 0.15 x TimeScale in this same
        // step.
        if (current->Delay > 0) {
            current->Delay -= delta;
            if (current->Delay > 0) continue;
            currentDelta = -current->Delay * current->TimeScale;
            current->Delay = 0;
        }
        if (std::shared_ptr<TrackEntry> next = current->next_) {
            // How far this step carries the current entry past the point where the next one is
            // due; zero or more means switch now.
            const float reached = current->TrackTime + currentDelta - next->Delay;
            if (reached >= 0) {
                current->TrackTime += currentDelta;
                current->next_.reset();
                next->Delay = 0;
                // Undoes the old entry's speed and applies the new one's, so no time is lost at
                // the switch. Example: 0.1 past the point at TimeScale 2 is 0.05 seconds, which
                // starts a next entry of TimeScale 1 at 0.05.
                next->TrackTime = current->TimeScale != 0 ? reached / current->TimeScale * next->TimeScale : 0.0f;
                SetCurrent(static_cast<int>(i), next, true);
                // The old entry may have ended outright: move the new one's mix on.
                UpdateMixingFrom(*next, reached);
                continue;
            }
        } else if (current->TrackTime >= current->TrackEnd && !current->mixingFrom_) {
            tracks_[i].reset();
            EndEntry(current, false);
            continue;
        }
        UpdateMixingFrom(*current, delta);
        current->TrackTime += currentDelta;
    }
    Drain();
}

// Poses one entry and, if fireEvents is set, queues its events and Complete. The time is already
// wrapped by AnimationTime, so the animation is sampled without looping and without an event list.
void AnimationState::ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha, MixBlend blend,
                                bool fireEvents) {
    const Animation& animation = *entry.animation_;
    const float duration = entry.AnimationEnd - entry.AnimationStart;
    const float time = entry.AnimationTime();
    const bool first = entry.trackLast_ < 0;
    // Events are collected after lastTime, exclusive, so the first sample starts just below
    // AnimationStart to include a key at time 0.
    const float lastTime = first ? entry.AnimationStart - 1e-6f : entry.animationLast_;
    animation.Apply(skeleton, lastTime, time, false, nullptr, alpha, blend);

    // A TrackTime that has not moved since the last Apply fires nothing again.
    if (fireEvents && entry.trackLast_ != entry.TrackTime) {
        events_.clear();
        bool wrapped = false;
        if (entry.Loop && duration > 0) {
            const float lastCycles = first ? 0.0f : std::floor(entry.trackLast_ / duration);
            // Comparing whole cycles detects the wrap. Example with duration 1: from 0.9 to 1.2
            // the count goes from 0 to 1, so events are taken from 0.9 to the end and then from
            // the start to 0.2. However many cycles one step spans, those two stretches are
            // collected once and Complete is queued once.
            wrapped = std::floor(entry.TrackTime / duration) > lastCycles;
        }
        if (wrapped) {
            animation.CollectEvents(lastTime, entry.AnimationEnd, events_);
            animation.CollectEvents(entry.AnimationStart - 1e-6f, time, events_);
        } else {
            animation.CollectEvents(lastTime, time, events_);
        }
        const auto self = entry.shared_from_this();
        for (auto& e : events_) queue_.push_back({Kind::Event, self, e});
        bool complete = false;
        if (entry.Loop && duration > 0) {
            complete = wrapped;
        } else if (!entry.completeRaised_ && entry.TrackTime >= duration) {
            complete = true;
            entry.completeRaised_ = true;
        }
        if (complete) queue_.push_back({Kind::Complete, self, nullptr});
    }
    // Recorded for outgoing entries too, and only after the comparisons above have used the old
    // values.
    entry.trackLast_ = entry.TrackTime;
    entry.animationLast_ = time;
}

bool AnimationState::Apply(Skeleton& skeleton) {
    // Must run before any track is posed, or it would wipe what the tracks have just written. It
    // returns properties that only the ended animation keyed.
    for (const auto& a : pendingReset_) a->ResetToSetup(skeleton);
    pendingReset_.clear();
    bool applied = false;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const std::shared_ptr<TrackEntry> current = tracks_[i];
        if (!current || current->Delay > 0) continue;
        applied = true;
        const std::shared_ptr<TrackEntry> from = current->mixingFrom_;
        // The incoming entry's share, from 0 to 1. Only the current entry fires events; the one
        // mixing out is sampled silently.
        float mix = 1.0f;
        if (from) mix = current->MixDuration > 0 ? std::min(1.0f, current->MixTime / current->MixDuration) : 1.0f;
        if (i == 0) {
            // From the setup pose: the two animations blend linearly.
            current->animation_->ResetToSetup(skeleton);
            if (from) {
                from->animation_->ResetToSetup(skeleton);
                ApplyEntry(skeleton, *from, from->Alpha * (1.0f - mix), MixBlend::Add, false);
            }
            ApplyEntry(skeleton, *current, current->Alpha * mix, MixBlend::Add, true);
        } else {
            if (from) ApplyEntry(skeleton, *from, from->Alpha * (1.0f - mix), MixBlend::Replace, false);
            ApplyEntry(skeleton, *current, current->Alpha * mix, MixBlend::Replace, true);
        }
    }
    Drain();
    return applied;
}

void AnimationState::Drain() {
    // A handler may call back into methods that drain. The nested call returns at once, and what
    // it queued is raised by the loop already running, after the callbacks queued earlier.
    if (draining_) return;
    draining_ = true;
    struct Reset {
        AnimationState& s;
        ~Reset() {
            s.queue_.clear();
            s.draining_ = false;
        }
    } reset{*this};
    const auto self = weak_from_this().lock();  // a handler may drop the last outside reference
    // The size is read again on each pass, so callbacks queued by handlers are raised too.
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        // Copied, because a handler that queues more can make the vector reallocate; the copy also
        // holds the entry while its callbacks run.
        const Queued q = queue_[i];
        TrackEntry& e = *q.entry;
        switch (q.kind) {
            case Kind::Start:
                e.Start.Invoke(q.entry);
                Start.Invoke(q.entry);
                break;
            case Kind::Interrupt:
                e.Interrupt.Invoke(q.entry);
                Interrupt.Invoke(q.entry);
                break;
            case Kind::End:
                e.End.Invoke(q.entry);
                End.Invoke(q.entry);
                break;
            case Kind::Complete:
                e.Complete.Invoke(q.entry);
                Complete.Invoke(q.entry);
                break;
            case Kind::Event:
                e.Event.Invoke(q.entry, q.event);
                Event.Invoke(q.entry, q.event);
                break;
        }
    }
}

}  // namespace engine::skeleton
