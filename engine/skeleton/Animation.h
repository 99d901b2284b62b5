#pragma once
// Animations: timelines of keyed values over time, sampled into a skeleton.
//
// Bone timelines are relative to the setup pose: a rotate key r turns the
// bone to setup + r degrees, a translate key moves it to setup + (x, y), a
// scale key multiplies the setup scale. Slot colours and attachments are
// absolute. Between keys a value follows the left key's curve: linear,
// stepped (holds the left key) or a Bezier curve through (0, 0), (cx1, cy1),
// (cx2, cy2), (1, 1) in (time fraction, value fraction).
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine::skeleton {

class Skeleton;

// An event fired by an animation (the data's values unless the key set its own).
struct Event {
    std::shared_ptr<EventData> data;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    const std::string& name() const { return data->name; }
};

// How a sampled value meets the skeleton's current one:
//   Setup    value = setup + (key - setup) x alpha
//   Add      value += (key - setup) x alpha
//   Replace  value += (key - value) x alpha
// Attachments, draw order and events are discrete: they apply when
// alpha >= 0.5.
enum class MixBlend { Setup = 0, Add = 1, Replace = 2 };

enum class CurveType { Linear = 0, Stepped = 1, Bezier = 2 };

class Timeline {
public:
    virtual ~Timeline() = default;
    // Samples at `time` (seconds in the animation); events with
    // lastTime < key time <= time are added to `events` when it is given.
    virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<std::shared_ptr<Event>>* events,
                       float alpha, MixBlend blend) const = 0;
    // Puts the property back to the setup pose (continuous timelines only;
    // discrete ones keep what they set).
    virtual void ResetToSetup(Skeleton& /*skeleton*/) const {}
    virtual bool continuous() const { return false; }
    virtual int frameCount() const = 0;
    virtual float duration() const = 0;
};

// Keys of `Values` numbers each, with a curve per key.
class CurveTimeline : public Timeline {
public:
    CurveTimeline(int frameCount, int values);
    int frameCount() const override { return static_cast<int>(times_.size()); }
    float duration() const override { return times_.empty() ? 0.0f : times_.back(); }
    bool continuous() const override { return true; }

    void SetFrame(int frame, float time, const float* values);
    void SetLinear(int frame);
    void SetStepped(int frame);
    void SetBezier(int frame, float cx1, float cy1, float cx2, float cy2);
    CurveType GetCurveType(int frame) const { return curves_[frame].type; }
    // The value fraction at `percent` of the way from key `frame` to the next.
    float GetCurvePercent(int frame, float percent) const;

protected:
    // Interpolated values at `time` into out (count values); false before
    // the first key (nothing to apply).
    bool Sample(float time, float* out) const;
    int values_;

private:
    struct Curve {
        CurveType type = CurveType::Linear;
        float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    };
    std::vector<float> times_;
    std::vector<float> data_;
    std::vector<Curve> curves_;
};

class RotateTimeline final : public CurveTimeline {
public:
    RotateTimeline(int frameCount, int boneIndex) : CurveTimeline(frameCount, 1), boneIndex(boneIndex) {}
    int boneIndex;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    void ResetToSetup(Skeleton& skeleton) const override;
};

class TranslateTimeline final : public CurveTimeline {
public:
    TranslateTimeline(int frameCount, int boneIndex) : CurveTimeline(frameCount, 2), boneIndex(boneIndex) {}
    int boneIndex;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    void ResetToSetup(Skeleton& skeleton) const override;
};

class ScaleTimeline final : public CurveTimeline {
public:
    ScaleTimeline(int frameCount, int boneIndex) : CurveTimeline(frameCount, 2), boneIndex(boneIndex) {}
    int boneIndex;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    void ResetToSetup(Skeleton& skeleton) const override;
};

class ColorTimeline final : public CurveTimeline {
public:
    ColorTimeline(int frameCount, int slotIndex) : CurveTimeline(frameCount, 4), slotIndex(slotIndex) {}
    int slotIndex;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    void ResetToSetup(Skeleton& skeleton) const override;
};

class AttachmentTimeline final : public Timeline {
public:
    explicit AttachmentTimeline(int slotIndex) : slotIndex(slotIndex) {}
    int slotIndex;
    // Key times and the attachment shown from each ("" for none).
    std::vector<float> times;
    std::vector<std::string> names;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    int frameCount() const override { return static_cast<int>(times.size()); }
    float duration() const override { return times.empty() ? 0.0f : times.back(); }
};

class DrawOrderTimeline final : public Timeline {
public:
    // Key times and the slot indices in drawing order from each (empty: the setup order).
    std::vector<float> times;
    std::vector<std::vector<int>> orders;
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    int frameCount() const override { return static_cast<int>(times.size()); }
    float duration() const override { return times.empty() ? 0.0f : times.back(); }
};

class EventTimeline final : public Timeline {
public:
    std::vector<std::shared_ptr<Event>> events;  // by time
    void Apply(Skeleton&, float, float, std::vector<std::shared_ptr<Event>>*, float, MixBlend) const override;
    int frameCount() const override { return static_cast<int>(events.size()); }
    float duration() const override { return events.empty() ? 0.0f : events.back()->time; }
};

class Animation {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration);
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    void set_duration(float d) { duration_ = d; }
    const std::vector<std::unique_ptr<Timeline>>& timelines() const { return timelines_; }

    // Samples the animation at `time`; with loop, times past the duration
    // wrap (events of the wrapped stretch included).
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<std::shared_ptr<Event>>* events,
               float alpha = 1.0f, MixBlend blend = MixBlend::Setup) const;
    // Continuous properties this animation keys, back to the setup pose.
    void ResetToSetup(Skeleton& skeleton) const;
    // Events with lastTime < time <= `time`, without posing anything.
    void CollectEvents(float lastTime, float time, std::vector<std::shared_ptr<Event>>& out) const;

private:
    std::string name_;
    std::vector<std::unique_ptr<Timeline>> timelines_;
    float duration_;
};

}  // namespace engine::skeleton
