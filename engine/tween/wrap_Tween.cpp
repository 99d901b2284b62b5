// Tweens for scripts: one class table, Tween, holding both the handle's
// methods (t:SetEase(...)) and, as static functions, the shortcuts and the
// runtime-wide control that C++ keeps on Tweens (Tween.Kill("id")).
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/assets/Material.h"
#include "engine/tween/TweenCore.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

// The using declarations hold inside this body only, so the engine's short names and those of
// engine::lua do not meet anywhere else in the file. T is the same class as Tween and keeps the
// long list of member pointers readable. A new shortcut in Tween.h does not reach scripts by
// itself: it needs an entry here, and one for each of its overloads that scripts should see.
VELOR_LUA_BINDINGS(Tween) {
    using namespace engine::lua;
    using engine::CanvasGroup;
    using engine::Color;
    using engine::Graphic;
    using engine::Material;
    using engine::Object;
    using engine::SpriteRenderer;
    using engine::Transform;
    using engine::Tween;
    using engine::Tweens;
    using engine::Vector2;
    using engine::Vector3;
    using T = Tween;

    // The three enums come ahead of the class, whose entries use them as parameter types and
    // default values. Ease is taken by the three SetEase overloads, which differ in the number of
    // extra floats: none, one or two.
    Enum<engine::Ease>();
    // Used by SetLoops, where a script that gives only the count gets LoopType::Restart.
    Enum<engine::LoopType>();
    // Used by Rotate and LocalRotate. A script that leaves the mode out gets Fast, which turns
    // each axis the short way: from 350 to 10 degrees it goes 20 forward, not 340 back.
    Enum<engine::RotateMode>();

    // A name listed several times is a set of overloads. Each needs a static_cast, since &T::Scale
    // alone does not say which one is meant; a member listed bare stops compiling once it gains an
    // overload. Defaults fill the last parameters, because a function pointer carries no C++
    // default arguments: ShakePosition has five for seven parameters, so target and duration
    // suffice, while its Vector3 form has four and needs the strength too. Kill, Pause, Play,
    // Complete, Restart and Rewind exist both as methods of a handle and as static functions
    // taking an id.
    Class<Tween>("Tween")
        .ValueType()
        // transforms
        .Static("Move", &T::Move)
        .Static("MoveX", &T::MoveX)
        .Static("MoveY", &T::MoveY)
        .Static("MoveZ", &T::MoveZ)
        .Static("LocalMove", &T::LocalMove)
        .Static("LocalMoveX", &T::LocalMoveX)
        .Static("LocalMoveY", &T::LocalMoveY)
        .Static("LocalMoveZ", &T::LocalMoveZ)
        .Static("Rotate", &T::Rotate, Defaults(engine::RotateMode::Fast))
        .Static("LocalRotate", &T::LocalRotate, Defaults(engine::RotateMode::Fast))
        .Static("Scale", static_cast<Tween (*)(Transform*, const Vector3&, float)>(&T::Scale))
        .Static("Scale", static_cast<Tween (*)(Transform*, float, float)>(&T::Scale))
        .Static("ScaleX", &T::ScaleX)
        .Static("ScaleY", &T::ScaleY)
        .Static("ScaleZ", &T::ScaleZ)
        // UI: RectTransform
        .Static("AnchorPos", &T::AnchorPos)
        .Static("AnchorPosX", &T::AnchorPosX)
        .Static("AnchorPosY", &T::AnchorPosY)
        .Static("AnchorPos3D", &T::AnchorPos3D)
        .Static("SizeDelta", &T::SizeDelta)
        .Static("Pivot", &T::Pivot)
        // UI: graphics, groups and sliders (Color and Fade pick the target's class below)
        .Static("Value", &T::Value, Defaults(false))
        // colours and materials
        .Static("Color", static_cast<Tween (*)(SpriteRenderer*, const Color&, float)>(&T::Color))
        .Static("Color",
                [](Material* m, const Color& end, float duration, const std::string& property) {
                    // A lambda stands in for the member pointer so that the script's text arrives
                    // as a std::string, which lives through the call and converts to the
                    // string_view that T::Color takes. It may go afterwards, because the tween
                    // keeps the property's id and not its name. The order of arguments follows
                    // C++: here the property comes last and can default to _Color, while Float has
                    // it before the duration and so must always be given it.
                    return T::Color(m, end, duration, property);
                },
                Defaults(std::string("_Color")))
        .Static("Color", static_cast<Tween (*)(Graphic*, const Color&, float)>(&T::Color))
        .Static("Fade", static_cast<Tween (*)(SpriteRenderer*, float, float)>(&T::Fade))
        .Static("Fade", static_cast<Tween (*)(Graphic*, float, float)>(&T::Fade))
        .Static("Fade", static_cast<Tween (*)(CanvasGroup*, float, float)>(&T::Fade))
        .Static("Float", [](Material* m, float end, const std::string& property,
                            float duration) { return T::Float(m, end, property, duration); })
        // any value; numbers are floats (ToInt for whole numbers)
        .Static("To", static_cast<Tween (*)(std::function<float()>, std::function<void(float)>, float, float)>(&T::To))
        .Static("To", static_cast<Tween (*)(std::function<Vector2()>, std::function<void(Vector2)>, const Vector2&,
                                            float)>(&T::To))
        .Static("To", static_cast<Tween (*)(std::function<Vector3()>, std::function<void(Vector3)>, const Vector3&,
                                            float)>(&T::To))
        .Static("To", static_cast<Tween (*)(std::function<Color()>, std::function<void(Color)>, const Color&,
                                            float)>(&T::To))
        .Static("ToInt", &T::ToInt)
        .Static("Virtual", &T::Virtual)
        // shakes and punches
        .Static("ShakePosition", static_cast<Tween (*)(Transform*, float, float, int, float, bool, bool)>(&T::ShakePosition),
                Defaults(1.0f, 10, 90.0f, false, true))
        .Static("ShakePosition",
                static_cast<Tween (*)(Transform*, float, const Vector3&, int, float, bool, bool)>(&T::ShakePosition),
                Defaults(10, 90.0f, false, true))
        .Static("ShakeRotation", static_cast<Tween (*)(Transform*, float, float, int, float, bool)>(&T::ShakeRotation),
                Defaults(90.0f, 10, 90.0f, true))
        .Static("ShakeRotation",
                static_cast<Tween (*)(Transform*, float, const Vector3&, int, float, bool)>(&T::ShakeRotation),
                Defaults(10, 90.0f, true))
        .Static("ShakeScale", static_cast<Tween (*)(Transform*, float, float, int, float, bool)>(&T::ShakeScale),
                Defaults(1.0f, 10, 90.0f, true))
        .Static("ShakeScale", static_cast<Tween (*)(Transform*, float, const Vector3&, int, float, bool)>(&T::ShakeScale),
                Defaults(10, 90.0f, true))
        .Static("PunchPosition", &T::PunchPosition, Defaults(10, 1.0f))
        .Static("PunchScale", &T::PunchScale, Defaults(10, 1.0f))
        // sequences
        .Static("Sequence", &T::Sequence)
        .Method("Append", &T::Append)
        .Method("Join", &T::Join)
        .Method("Insert", &T::Insert)
        .Method("Prepend", &T::Prepend)
        .Method("AppendInterval", &T::AppendInterval)
        .Method("PrependInterval", &T::PrependInterval)
        .Method("AppendCallback", &T::AppendCallback)
        .Method("InsertCallback", &T::InsertCallback)
        // options
        .Method("SetEase", static_cast<Tween (T::*)(engine::Ease) const>(&T::SetEase))
        .Method("SetEase", static_cast<Tween (T::*)(engine::Ease, float) const>(&T::SetEase))
        .Method("SetEase", static_cast<Tween (T::*)(engine::Ease, float, float) const>(&T::SetEase))
        .Method("SetDelay", &T::SetDelay)
        .Method("SetLoops", &T::SetLoops, Defaults(engine::LoopType::Restart))
        .Method("SetRelative", &T::SetRelative, Defaults(true))
        .Method("From", static_cast<Tween (T::*)() const>(&T::From))
        // A number is the int tween's whole number or any other tween's float.
        .Method("From",
                [](const Tween& t, double v) {
                    // Scripts have one kind of number here, a double, while C++ has separate From
                    // overloads for int and float, so the choice is made at run time from the
                    // tween itself. Holding the core in a local keeps it in place while its type
                    // is looked at. It can be null for a handle without a tween, hence the test
                    // before the cast.
                    const auto c = t.core();
                    // The cast succeeds for tweens made by ToInt, whose core derives from
                    // ValueTween<int>, and fails for tweens of any other value type. lround goes
                    // to the nearest whole number with halves away from zero, so From(2.6) starts
                    // such a tween at 3 and From(-2.5) at -3; a bare cast to int would cut both to
                    // 2 and -2. A new tween type with whole-number values is covered as long as it
                    // derives from ValueTween<int>.
                    if (c && dynamic_cast<engine::tween_detail::ValueTween<int>*>(c.get()) != nullptr)
                        return t.From(static_cast<int>(std::lround(v)));
                    // Everything else ends here, a null core and tweens over vectors or colours
                    // included; what a float means to those is left to From. The value is narrowed
                    // from double to float, so digits beyond float precision are lost.
                    return t.From(static_cast<float>(v));
                })
        .Method("From", static_cast<Tween (T::*)(const Vector2&) const>(&T::From))
        .Method("From", static_cast<Tween (T::*)(const Vector3&) const>(&T::From))
        .Method("From", static_cast<Tween (T::*)(const Color&) const>(&T::From))
        .Method("SetId", [](const Tween& t, const std::string& id) { return t.SetId(id); })
        .Method("SetId", [](const Tween& t, std::int64_t id) { return t.SetId(id); })
        .Method("SetTarget", &T::SetTarget)
        .Method("SetUpdate", &T::SetUpdate)
        .Method("SetAutoKill", &T::SetAutoKill, Defaults(true))
        // callbacks
        .Method("OnStart", &T::OnStart)
        .Method("OnPlay", &T::OnPlay)
        .Method("OnUpdate", &T::OnUpdate)
        .Method("OnStepComplete", &T::OnStepComplete)
        .Method("OnComplete", &T::OnComplete)
        .Method("OnKill", &T::OnKill)
        // control
        .Method("Play", &T::Play)
        .Method("Pause", &T::Pause)
        .Method("TogglePause", &T::TogglePause)
        .Method("Restart", &T::Restart, Defaults(true))
        .Method("Rewind", &T::Rewind, Defaults(true))
        .Method("Complete", &T::Complete)
        .Method("Kill", &T::Kill, Defaults(false))
        .Method("Goto", &T::Goto, Defaults(false))
        // state
        .Method("IsActive", &T::IsActive)
        .Method("IsPlaying", &T::IsPlaying)
        .Method("IsComplete", &T::IsComplete)
        .Method("IsInSequence", &T::IsInSequence)
        .Method("Duration", &T::Duration, Defaults(true))
        .Method("Elapsed", &T::Elapsed, Defaults(true))
        .Method("ElapsedPercentage", &T::ElapsedPercentage, Defaults(true))
        .Method("Loops", &T::Loops)
        .Method("CompletedLoops", &T::CompletedLoops)
        .Method("WaitForCompletion", &T::WaitForCompletion)
        .Method("ToPromise", &T::ToPromise)
        // runtime-wide (Tweens in C++); ids are strings or integers
        .Static("Kill", [](const std::string& id, bool complete) { return Tweens::Kill(id, complete); }, Defaults(false))
        .Static("Kill", [](std::int64_t id, bool complete) { return Tweens::Kill(id, complete); }, Defaults(false))
        .Static("KillTarget", [](Object* target, bool complete) { return Tweens::KillTarget(target, complete); },
                Defaults(false))
        .Static("KillAll", &Tweens::KillAll, Defaults(false))
        .Static("Pause", [](const std::string& id) { return Tweens::Pause(id); })
        .Static("Pause", [](std::int64_t id) { return Tweens::Pause(id); })
        .Static("PauseTarget", [](Object* target) { return Tweens::PauseTarget(target); })
        .Static("Play", [](const std::string& id) { return Tweens::Play(id); })
        .Static("Play", [](std::int64_t id) { return Tweens::Play(id); })
        .Static("PlayTarget", [](Object* target) { return Tweens::PlayTarget(target); })
        .Static("Complete", [](const std::string& id) { return Tweens::Complete(id); })
        .Static("Complete", [](std::int64_t id) { return Tweens::Complete(id); })
        .Static("CompleteTarget", [](Object* target) { return Tweens::CompleteTarget(target); })
        .Static("Restart", [](const std::string& id, bool includeDelay) { return Tweens::Restart(id, includeDelay); },
                Defaults(true))
        .Static("Restart", [](std::int64_t id, bool includeDelay) { return Tweens::Restart(id, includeDelay); },
                Defaults(true))
        .Static("RestartTarget",
                [](Object* target, bool includeDelay) { return Tweens::RestartTarget(target, includeDelay); },
                Defaults(true))
        .Static("Rewind", [](const std::string& id, bool includeDelay) { return Tweens::Rewind(id, includeDelay); },
                Defaults(true))
        .Static("Rewind", [](std::int64_t id, bool includeDelay) { return Tweens::Rewind(id, includeDelay); },
                Defaults(true))
        .Static("RewindTarget",
                [](Object* target, bool includeDelay) { return Tweens::RewindTarget(target, includeDelay); },
                Defaults(true))
        .Static("IsTweening", [](const std::string& id) { return Tweens::IsTweening(id); })
        .Static("IsTweening", [](std::int64_t id) { return Tweens::IsTweening(id); })
        .Static("IsTweeningTarget", [](Object* target) { return Tweens::IsTweeningTarget(target); })
        .Static("PlayingTweens", &Tweens::PlayingTweens)
        .Static("TotalPlayingTweens", &Tweens::TotalPlayingTweens)
        .StaticProperty("defaultEaseType", &Tween::defaultEaseType, &Tween::set_defaultEaseType);
}
