/*
 * Opens the animation side of the skeleton runtime to Lua: events, animations, mix settings, track
 * entries and the state that plays them. Plain members are bound directly, while small lambdas
 * stand in where a call needs a fixed overload, a null check or a shorter argument list. A script
 * normally picks an animation on a state, adjusts the track entry it gets back, then calls Update
 * and Apply in that order. The string names are what scripts see, so renaming one breaks the
 * scripts that use it.
 */
#include <string>

#include "engine/lua/Binder.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"

VELOR_LUA_BINDINGS(SkeletonAnimationState) {
    using namespace engine::lua;
    namespace s = engine::skeleton;

    // The unary plus on the Name getter turns a lambda without captures into a plain function
    // pointer.
    Class<s::Event>("skeleton.Event")
        .Property("Data", &s::Event::data)
        .Property("Name", +[](const s::Event& e) { return e.name(); })
        .Property("Time", &s::Event::time)
        .Property("Int", &s::Event::intValue)
        .Property("Float", &s::Event::floatValue)
        .Property("String", &s::Event::stringValue);

    using A = s::Animation;
    // Duration is bound with a getter and a setter, so scripts can change the length of an
    // animation, which affects whoever shares that object.
    Class<A>("skeleton.Animation")
        .Property("Name", +[](const A& a) { return a.name(); })
        .Property("Duration", &A::duration, &A::set_duration)
        .Method("Apply",
                [](const A& a, s::Skeleton* skeleton, float lastTime, float time, bool loop, float alpha) {
                    // Apply takes a reference, so a null skeleton must be stopped here; the call
                    // then does nothing. The fifth argument is fixed at null and scripts have no
                    // way to supply it.
                    if (skeleton) a.Apply(*skeleton, lastTime, time, loop, nullptr, alpha);
                },
                Defaults(1.0f));

    using D = s::AnimationStateData;
    // Mixes are set by animation names but read back with two Animation objects, so a script needs
    // the objects themselves to call GetMix.
    Class<D>("skeleton.AnimationStateData")
        .Property("SkeletonData", &D::skeletonData)
        .Property("DefaultMix", &D::DefaultMix)
        .Method("SetMix", [](D* d, const std::string& from, const std::string& to, float duration) {
            return d->SetMix(from, to, duration);
        })
        .Method("GetMix", [](const D& d, const A* from, const A* to) { return d.GetMix(from, to); });

    using T = s::TrackEntry;
    // Start, Interrupt, End, Complete and Event exist here for a single entry and again on
    // AnimationState. The C++ member called Event is distinct from the s::Event type bound above.
    Class<T>("skeleton.TrackEntry")
        .Property("Animation", &T::animation)
        .Property("TrackIndex", &T::TrackIndex)
        .Property("Loop", &T::Loop)
        .Property("Delay", &T::Delay)
        .Property("TrackTime", &T::TrackTime)
        .Property("TrackEnd", &T::TrackEnd)
        .Property("TimeScale", &T::TimeScale)
        .Property("Alpha", &T::Alpha)
        .Property("AnimationStart", &T::AnimationStart)
        .Property("AnimationEnd", &T::AnimationEnd)
        .Property("AnimationTime", &T::AnimationTime)
        .Property("MixDuration", &T::MixDuration)
        .Property("MixTime", &T::MixTime)
        .Property("MixingFrom", &T::mixingFrom)
        .Property("Next", &T::next)
        .Method("IsComplete", &T::IsComplete)
        .Event("Start", &T::Start)
        .Event("Interrupt", &T::Interrupt)
        .Event("End", &T::End)
        .Event("Complete", &T::Complete)
        .Event("Event", &T::Event);

    using S = s::AnimationState;
    // Apply further down returns false for a null skeleton without touching the state, since the
    // C++ call needs a reference.
    Class<S>("skeleton.AnimationState")
        .Property("Data", &S::Data)
        .Property("TimeScale", &S::TimeScale)
        .Property("Tracks", &S::Tracks)
        .Method("SetAnimation", [](S* s, int track, const std::string& name, bool loop) {
            // SetAnimation is registered twice under one name; the forms differ only in the second
            // script argument, which is an animation name here and an Animation object in the
            // next.
            return s->SetAnimation(track, name, loop);
        })
        .Method("SetAnimation", [](S* s, int track, std::shared_ptr<A> animation, bool loop) {
            // The pointer arrives by value and is moved on, so the call receives its own share of
            // the animation.
            return s->SetAnimation(track, std::move(animation), loop);
        })
        .Method("AddAnimation", [](S* s, int track, const std::string& name, bool loop, float delay) {
            // AddAnimation has the same two forms with a delay at the end, and the order of the
            // lambda's parameters is the order scripts must use.
            return s->AddAnimation(track, name, loop, delay);
        })
        .Method("AddAnimation", [](S* s, int track, std::shared_ptr<A> animation, bool loop, float delay) {
            return s->AddAnimation(track, std::move(animation), loop, delay);
        })
        .Method("SetEmptyAnimation", [](S* s, int track, float mix) { return s->SetEmptyAnimation(track, mix); })
        .Method("AddEmptyAnimation",
                [](S* s, int track, float mix, float delay) { return s->AddEmptyAnimation(track, mix, delay); })
        .Method("SetEmptyAnimations", [](S* s, float mix) { s->SetEmptyAnimations(mix); })
        .Method("ClearTrack", [](S* s, int track) { s->ClearTrack(track); })
        .Method("ClearTracks", [](S* s) { s->ClearTracks(); })
        .Method("GetCurrent", [](const S& s, int track) { return s.GetCurrent(track); })
        .Method("Update", [](S* s, float delta) { s->Update(delta); })
        .Method("Apply", [](S* s, s::Skeleton* skeleton) { return skeleton ? s->Apply(*skeleton) : false; })
        .Event("Start", &S::Start)
        .Event("Interrupt", &S::Interrupt)
        .Event("End", &S::End)
        .Event("Complete", &S::Complete)
        .Event("Event", &S::Event);
}
