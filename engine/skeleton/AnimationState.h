#pragma once
// Plays animations on numbered tracks and mixes from one to the next.
//
// Each track has a current entry, the entry it is mixing from, and a
// queue of entries to play next. Update(delta) moves time on (scaled by the
// state's and each entry's TimeScale); Apply(skeleton) poses the skeleton.
// Track 0 is posed from the setup pose each Apply (mixes blend linearly
// between the two animations), higher tracks are layered over the tracks
// below them.
//
// Callbacks (Start, Interrupt, End, Complete, Event) are raised on the entry
// and then on the state, after the Update or Apply that caused them, so a
// handler may set or clear animations.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/skeleton/Animation.h"

namespace engine::skeleton {

// Mix durations between pairs of animations (seconds), with a default.
class AnimationStateData {
public:
    explicit AnimationStateData(std::shared_ptr<SkeletonData> data) : skeletonData_(std::move(data)) {}

    const std::shared_ptr<SkeletonData>& skeletonData() const { return skeletonData_; }
    float DefaultMix = 0;

    // False when the data lacks one of the animations.
    bool SetMix(std::string_view fromName, std::string_view toName, float duration);
    void SetMix(const Animation& from, const Animation& to, float duration);
    // The pair's duration, else DefaultMix.
    float GetMix(const Animation* from, const Animation* to) const;

private:
    std::shared_ptr<SkeletonData> skeletonData_;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes_;
};

class AnimationState;

class TrackEntry : public std::enable_shared_from_this<TrackEntry> {
public:
    using EntryEvent = ::engine::Event<std::shared_ptr<TrackEntry>>;
    using EventEvent = ::engine::Event<std::shared_ptr<TrackEntry>, std::shared_ptr<skeleton::Event>>;

    const std::shared_ptr<Animation>& animation() const { return animation_; }
    int TrackIndex() const { return trackIndex_; }

    bool Loop = false;
    // Seconds before the entry starts (an entry added to a track's queue:
    // seconds after the previous entry started).
    float Delay = 0;
    // Seconds played (scaled by TimeScale).
    float TrackTime = 0;
    // When the entry ends on its own (infinity: it holds its last pose).
    float TrackEnd = 1e30f;
    float TimeScale = 1;
    float Alpha = 1;
    // The stretch of the animation played (defaults: 0 and its duration).
    float AnimationStart = 0;
    float AnimationEnd = 0;
    float MixDuration = 0;
    float MixTime = 0;

    // The time in the animation that TrackTime maps to.
    float AnimationTime() const;
    // One full play (AnimationEnd - AnimationStart) has been reached.
    bool IsComplete() const;
    const std::shared_ptr<TrackEntry>& mixingFrom() const { return mixingFrom_; }
    const std::shared_ptr<TrackEntry>& next() const { return next_; }

    EntryEvent Start;
    EntryEvent Interrupt;
    EntryEvent End;
    EntryEvent Complete;
    EventEvent Event;

private:
    friend class AnimationState;
    std::shared_ptr<Animation> animation_;
    int trackIndex_ = 0;
    float trackLast_ = -1;      // TrackTime at the last Apply (-1 before the first)
    float animationLast_ = -1;  // animation time at the last Apply
    bool completeRaised_ = false;
    std::shared_ptr<TrackEntry> mixingFrom_;
    std::shared_ptr<TrackEntry> next_;
};

class AnimationState : public std::enable_shared_from_this<AnimationState> {
public:
    explicit AnimationState(std::shared_ptr<AnimationStateData> data);
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    const std::shared_ptr<AnimationStateData>& Data() const { return data_; }
    float TimeScale = 1;

    // Replaces the track's current entry (mixing from it by the data's mix
    // duration) and drops its queue. Null for an unknown name, with an error.
    std::shared_ptr<TrackEntry> SetAnimation(int trackIndex, std::string_view animationName, bool loop);
    std::shared_ptr<TrackEntry> SetAnimation(int trackIndex, std::shared_ptr<Animation> animation, bool loop);
    // Queues an animation after the track's last entry. A delay <= 0 starts
    // it when the previous entry completes (minus the mix and the delay);
    // on an empty track it is the same as SetAnimation with that delay.
    std::shared_ptr<TrackEntry> AddAnimation(int trackIndex, std::string_view animationName, bool loop, float delay);
    std::shared_ptr<TrackEntry> AddAnimation(int trackIndex, std::shared_ptr<Animation> animation, bool loop,
                                             float delay);
    // Mixes the track out to the setup pose over mixDuration, then clears it.
    std::shared_ptr<TrackEntry> SetEmptyAnimation(int trackIndex, float mixDuration);
    std::shared_ptr<TrackEntry> AddEmptyAnimation(int trackIndex, float mixDuration, float delay);
    void SetEmptyAnimations(float mixDuration);
    // Ends the track's entries at once (the pose stays as it is).
    void ClearTrack(int trackIndex);
    void ClearTracks();
    // The track's current entry, or null.
    std::shared_ptr<TrackEntry> GetCurrent(int trackIndex) const;
    const std::vector<std::shared_ptr<TrackEntry>>& Tracks() const { return tracks_; }

    void Update(float delta);
    // Poses the skeleton; false when no track had anything to apply.
    bool Apply(Skeleton& skeleton);

    // Raised for every entry after the entry's own callback.
    TrackEntry::EntryEvent Start;
    TrackEntry::EntryEvent Interrupt;
    TrackEntry::EntryEvent End;
    TrackEntry::EntryEvent Complete;
    TrackEntry::EventEvent Event;

    // The animation of empty entries (no timelines, no duration).
    static const std::shared_ptr<Animation>& EmptyAnimation();

private:
    enum class Kind { Start, Interrupt, End, Complete, Event };
    struct Queued {
        Kind kind;
        std::shared_ptr<TrackEntry> entry;
        std::shared_ptr<skeleton::Event> event;
    };

    std::shared_ptr<TrackEntry> NewEntry(int trackIndex, std::shared_ptr<Animation> animation, bool loop,
                                         const TrackEntry* last);
    void SetCurrent(int index, std::shared_ptr<TrackEntry> entry, bool interrupt);
    void DisposeNext(TrackEntry& entry);
    void EndEntry(const std::shared_ptr<TrackEntry>& entry, bool resetPose);
    bool UpdateMixingFrom(TrackEntry& to, float delta);
    void ApplyEntry(Skeleton& skeleton, TrackEntry& entry, float alpha, MixBlend blend, bool fireEvents);
    void Drain();
    std::shared_ptr<TrackEntry>& Track(int index);

    std::shared_ptr<AnimationStateData> data_;
    std::vector<std::shared_ptr<TrackEntry>> tracks_;
    std::vector<Queued> queue_;
    std::vector<std::shared_ptr<skeleton::Event>> events_;
    std::vector<std::shared_ptr<Animation>> pendingReset_;
    bool draining_ = false;
};

}  // namespace engine::skeleton
