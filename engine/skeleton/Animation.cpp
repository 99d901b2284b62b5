/*
 * Plays keyed timelines onto a Skeleton. Animation::Apply folds a looping time into the duration
 * and runs the timelines in stored order, so a later one builds on what earlier ones wrote. Bone
 * and color timelines sample interpolated keys and blend them with the setup or current pose,
 * while attachment, draw order and event timelines switch at a key and do nothing below an alpha
 * of one half. Key times must ascend, since keys are found by binary search.
 */
#include "engine/skeleton/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/skeleton/Skeleton.h"

namespace engine::skeleton {

namespace {

// Index of the last key at or before `time` (-1 before the first).
int KeyAt(const std::vector<float>& times, float time) {
    // With keys at 0, 1 and 2, time 1 finds the key at 2 and answers 1. Of several keys at the
    // same time the last one wins.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(it - times.begin()) - 1;
}

// A cubic Bezier whose ends are fixed at 0 and 1, so only the two inner control values are passed.
float Bezier1D(float p1, float p2, float t) {
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// With current 20, setup 10, key 30 and alpha 0.5, Setup gives 20, Replace gives 25 and Add gives
// 30. Setup ignores the current value, so repeated calls don't build up.
float Mix(float current, float setup, float key, float alpha, MixBlend blend) {
    switch (blend) {
        case MixBlend::Setup: return setup + (key - setup) * alpha;
        case MixBlend::Add: return current + (key - setup) * alpha;
        case MixBlend::Replace: break;
    }
    return current + (key - current) * alpha;
}

// An index outside the skeleton gives null, and the timelines then skip their work.
Bone* BoneAt(Skeleton& s, int i) {
    return i >= 0 && i < static_cast<int>(s.bones().size()) ? s.bones()[i].get() : nullptr;
}
Slot* SlotAt(Skeleton& s, int i) {
    return i >= 0 && i < static_cast<int>(s.slots().size()) ? s.slots()[i].get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- curves

CurveTimeline::CurveTimeline(int frameCount, int values) : values_(values) {
    times_.resize(static_cast<std::size_t>(frameCount));
    // The values of a frame lie side by side: with two values per frame, frame 2 starts at index
    // 4.
    data_.resize(static_cast<std::size_t>(frameCount * values));
    curves_.resize(static_cast<std::size_t>(frameCount));
}

void CurveTimeline::SetFrame(int frame, float time, const float* values) {
    times_[frame] = time;
    std::copy(values, values + values_, data_.begin() + frame * values_);
}

void CurveTimeline::SetLinear(int frame) { curves_[frame] = Curve{}; }
void CurveTimeline::SetStepped(int frame) { curves_[frame].type = CurveType::Stepped; }
void CurveTimeline::SetBezier(int frame, float cx1, float cy1, float cx2, float cy2) {
    // Only x is clamped. The search in GetCurvePercent needs x to rise steadily, while y may leave
    // the range to overshoot a key.
    curves_[frame] = Curve{CurveType::Bezier, std::clamp(cx1, 0.0f, 1.0f), cy1, std::clamp(cx2, 0.0f, 1.0f), cy2};
}

float CurveTimeline::GetCurvePercent(int frame, float percent) const {
    const Curve& c = curves_[frame];
    percent = std::clamp(percent, 0.0f, 1.0f);
    switch (c.type) {
        case CurveType::Linear: return percent;
        // Holds the earlier key until KeyAt moves on to the next.
        case CurveType::Stepped: return 0.0f;
        case CurveType::Bezier: break;
    }
    // x(t) rises monotonically with control x values in [0, 1]: bisect for t.
    float lo = 0, hi = 1, t = percent;
    // Starts from t = percent, which is already right for a straight curve, then halves the
    // interval; 24 rounds narrow it to about 1e-7.
    for (int i = 0; i < 24; ++i) {
        const float x = Bezier1D(c.cx1, c.cx2, t);
        if (std::fabs(x - percent) < 1e-6f) break;
        if (x < percent) lo = t;
        else hi = t;
        t = (lo + hi) * 0.5f;
    }
    return Bezier1D(c.cy1, c.cy2, t);
}

bool CurveTimeline::Sample(float time, float* out) const {
    // Before the first key nothing is written to out, and the callers leave the pose as it is.
    if (times_.empty() || time < times_[0]) return false;
    const int k = KeyAt(times_, time);
    const float* a = &data_[k * values_];
    // From the last key on its values are held, as there is no next key to blend with.
    if (k + 1 >= static_cast<int>(times_.size())) {
        std::copy(a, a + values_, out);
        return true;
    }
    const float* b = a + values_;
    const float span = times_[k + 1] - times_[k];
    // Keys at 1 and 3 with time 1.5 give 0.25 on a linear curve, so values 10 and 30 give 15. The
    // test for a positive span avoids dividing by zero.
    const float p = GetCurvePercent(k, span > 0 ? (time - times_[k]) / span : 1.0f);
    for (int i = 0; i < values_; ++i) out[i] = a[i] + (b[i] - a[i]) * p;
    return true;
}

// ---------------------------------------------------------------- bone timelines

void RotateTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                           MixBlend blend) const {
    Bone* bone = BoneAt(s, boneIndex);
    float v;
    if (!bone || !Sample(time, &v)) return;
    const float setup = bone->data()->rotation;
    // Keys are offsets from the setup rotation: setup 30 and key 15 aim at 45. Angles mix as plain
    // numbers, without taking the shorter way round.
    bone->rotation = Mix(bone->rotation, setup, setup + v, alpha, blend);
}
void RotateTimeline::ResetToSetup(Skeleton& s) const {
    if (Bone* b = BoneAt(s, boneIndex)) b->rotation = b->data()->rotation;
}

void TranslateTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                              MixBlend blend) const {
    Bone* bone = BoneAt(s, boneIndex);
    float v[2];
    if (!bone || !Sample(time, v)) return;
    const BoneData& d = *bone->data();
    bone->x = Mix(bone->x, d.x, d.x + v[0], alpha, blend);
    bone->y = Mix(bone->y, d.y, d.y + v[1], alpha, blend);
}
void TranslateTimeline::ResetToSetup(Skeleton& s) const {
    if (Bone* b = BoneAt(s, boneIndex)) {
        b->x = b->data()->x;
        b->y = b->data()->y;
    }
}

void ScaleTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                          MixBlend blend) const {
    Bone* bone = BoneAt(s, boneIndex);
    float v[2];
    if (!bone || !Sample(time, v)) return;
    const BoneData& d = *bone->data();
    // Scale keys multiply the setup scale, so setup 2 and key 1.5 aim at 3; a key of 1 means no
    // change.
    bone->scaleX = Mix(bone->scaleX, d.scaleX, d.scaleX * v[0], alpha, blend);
    bone->scaleY = Mix(bone->scaleY, d.scaleY, d.scaleY * v[1], alpha, blend);
}
void ScaleTimeline::ResetToSetup(Skeleton& s) const {
    if (Bone* b = BoneAt(s, boneIndex)) {
        b->scaleX = b->data()->scaleX;
        b->scaleY = b->data()->scaleY;
    }
}

// ---------------------------------------------------------------- slot timelines

void ColorTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                          MixBlend blend) const {
    Slot* slot = SlotAt(s, slotIndex);
    float v[4];
    if (!slot || !Sample(time, v)) return;
    const Color& setup = slot->data()->color;
    Color& c = slot->color;
    // Unlike the bone keys, color keys are final values and not relative to the setup color.
    c.r = Mix(c.r, setup.r, v[0], alpha, blend);
    c.g = Mix(c.g, setup.g, v[1], alpha, blend);
    c.b = Mix(c.b, setup.b, v[2], alpha, blend);
    c.a = Mix(c.a, setup.a, v[3], alpha, blend);
}
void ColorTimeline::ResetToSetup(Skeleton& s) const {
    if (Slot* slot = SlotAt(s, slotIndex)) slot->color = slot->data()->color;
}

void AttachmentTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                               MixBlend blend) const {
    Slot* slot = SlotAt(s, slotIndex);
    // An attachment can't be partly shown, so the timeline takes effect only from half weight.
    if (!slot || alpha < 0.5f) return;
    const int k = KeyAt(times, time);
    if (k < 0) {
        // Before the first key only the Setup blend resets the slot; the others leave it alone.
        if (blend == MixBlend::Setup) slot->SetToSetupPose();
        return;
    }
    slot->set_attachment(s.GetAttachment(slotIndex, names[k]));
}

void DrawOrderTimeline::Apply(Skeleton& s, float, float time, std::vector<std::shared_ptr<Event>>*, float alpha,
                              MixBlend blend) const {
    if (alpha < 0.5f) return;
    const int k = KeyAt(times, time);
    std::vector<Slot*>& order = s.drawOrder();
    const auto& slots = s.slots();
    // An empty list stands for the setup order, rebuilt from slots(). Before the first key that
    // happens under the Setup blend only.
    if (k < 0 || orders[k].empty()) {
        if (k >= 0 || blend == MixBlend::Setup) {
            order.clear();
            for (const auto& slot : slots) order.push_back(slot.get());
        }
        return;
    }
    // The order is rebuilt from the key alone, so a slot the key does not list is absent from it.
    order.clear();
    for (int index : orders[k])
        if (index >= 0 && index < static_cast<int>(slots.size())) order.push_back(slots[index].get());
}

void EventTimeline::Apply(Skeleton&, float lastTime, float time, std::vector<std::shared_ptr<Event>>* out,
                          float alpha, MixBlend) const {
    if (!out || alpha < 0.5f) return;
    // The start is excluded and the end included, so an event on the border between two
    // consecutive updates fires once.
    for (const auto& e : events)
        if (e->time > lastTime && e->time <= time) out->push_back(e);
}

// ---------------------------------------------------------------- Animation

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration)
    : name_(std::move(name)), timelines_(std::move(timelines)), duration_(duration) {}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop,
                      std::vector<std::shared_ptr<Event>>* events, float alpha, MixBlend blend) const {
    if (loop && duration_ > 0) {
        // Events of a wrapped stretch: from lastTime to the end, then from the start.
        const bool wrapped = lastTime >= 0 && std::floor(time / duration_) > std::floor(lastTime / duration_);
        time = std::fmod(time, duration_);
        if (lastTime >= 0) lastTime = std::fmod(lastTime, duration_);
        // With duration 2, going from 1.8 to 2.3 wraps: events after 1.8 up to 2 are collected
        // here, then the timelines run with time 0.3. Setting lastTime to -1 lets an event at time
        // 0 through.
        if (wrapped) {
            if (events && alpha >= 0.5f) CollectEvents(lastTime, duration_, *events);
            lastTime = -1.0f;
        }
    }
    for (const auto& t : timelines_) t->Apply(skeleton, lastTime, time, events, alpha, blend);
}

// Uses the same time window as EventTimeline::Apply; the two must stay alike or events at a loop's
// end would be lost or doubled.
void Animation::CollectEvents(float lastTime, float time, std::vector<std::shared_ptr<Event>>& out) const {
    for (const auto& t : timelines_)
        if (const auto* e = dynamic_cast<const EventTimeline*>(t.get()))
            for (const auto& ev : e->events)
                if (ev->time > lastTime && ev->time <= time) out.push_back(ev);
}

void Animation::ResetToSetup(Skeleton& skeleton) const {
    // Touches only what this animation's continuous timelines drive; the rest of the pose stays.
    for (const auto& t : timelines_)
        if (t->continuous()) t->ResetToSetup(skeleton);
}

}  // namespace engine::skeleton
