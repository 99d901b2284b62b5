/*
 * Wraps a Box2D body in a component: settings live in fields and are passed on to the body while
 * there is one. Velocities set without a body wait in pending fields until CreateBody hands them
 * over, and OnDisable puts the live ones back there. Around a fixed step the code expects the
 * order FollowTransform, BeforeStep, the world's step, AfterStep, then WritePose if AfterStep
 * returned true. The synced pose ties these together: it holds what transform and body last agreed
 * on, so a transform that differs from it was moved by code. Degrees are used at the public side,
 * radians towards Box2D.
 */
#include "engine/physics/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2DModule.h"
#include "engine/physics/detail/Box2DUtil.h"

namespace engine {

VELOR_COMPONENT(Rigidbody2D)

using namespace physics2d;

namespace {
b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}
// Keeps NaN and infinity out of the simulation, where one bad value would spread to whatever the
// body touches.
float Finite(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }
// Finite has to run first: std::max(NaN, 0.0f) returns the NaN. A damping of -2 becomes 0.
float NonNegative(float v) { return std::max(Finite(v), 0.0f); }
// For callers that may run when there is no runtime or module; they have to handle null.
Physics2DModule* ModuleOrNull() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->findModule<Physics2DModule>() : nullptr;
}
}  // namespace

Rigidbody2D::~Rigidbody2D() {
    // Without a body there is nothing to take out of the world, and the module may already be gone
    // at this point.
    if (body_)
        if (Physics2DModule* m = ModuleOrNull()) m->RemoveBody(this);
}

void Rigidbody2D::CopyFrom(const Component& original) {
    // Fields are copied by the field table; nothing of the live body is.
    (void)original;
}

// ---- settings ---------------------------------------------------------------

void Rigidbody2D::set_bodyType(RigidbodyType2D type) {
    // Values outside the enum, as a cast or loaded number can give, end up as Static. This also
    // keeps them from reaching the default case of ToB2, which would make them dynamic.
    if (type != RigidbodyType2D::Dynamic && type != RigidbodyType2D::Kinematic) type = RigidbodyType2D::Static;
    bodyType_ = type;
    if (body_) {
        body_->SetType(ToB2(type));
        // SetType makes Box2D recompute the mass from the shapes, so mass_ has to be applied
        // again.
        massDirty_ = true;
        Physics2DModule::Get().MarkDirty();
    }
}

void Rigidbody2D::Ready() const {
    if (body_)
        if (Physics2DModule* m = ModuleOrNull()) m->Sync(SyncMode2D::Structure);
}

float Rigidbody2D::mass() const {
    Ready();
    // Only a dynamic body has a mass in Box2D, so the other types report the set value even with
    // useAutoMass.
    if (body_ && bodyType_ == RigidbodyType2D::Dynamic && useAutoMass_) return body_->GetMass();
    return mass_;
}

void Rigidbody2D::set_mass(float mass) {
    // Box2D needs a positive mass for a dynamic body: 0 becomes 0.0001, and NaN or infinity
    // becomes 1.
    mass_ = std::clamp(Finite(mass, 1.0f), 0.0001f, 1000000.0f);
    if (body_) {
        massDirty_ = true;
        ApplyMass();
    }
}

void Rigidbody2D::set_useAutoMass(bool v) {
    useAutoMass_ = v;
    // mass_ is kept while the automatic mass is in use, so switching it off brings the set mass
    // back.
    if (body_) ApplyMass();
}

void Rigidbody2D::set_gravityScale(float v) {
    gravityScale_ = Finite(v, 1.0f);
    if (body_) body_->SetGravityScale(gravityScale_);
}

void Rigidbody2D::set_drag(float v) {
    drag_ = NonNegative(v);
    if (body_) body_->SetLinearDamping(drag_);
}

void Rigidbody2D::set_angularDrag(float v) {
    angularDrag_ = NonNegative(v);
    if (body_) body_->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::set_constraints(RigidbodyConstraints2D c) {
    // Drops bits that are no constraint: 13 (binary 1101) becomes 5, FreezePositionX and
    // FreezeRotation.
    constraints_ = static_cast<RigidbodyConstraints2D>(static_cast<int>(c) & 7);
    if (body_) {
        // Box2D recomputes the mass when the rotation is frozen or freed.
        body_->SetFixedRotation(Has(RigidbodyConstraints2D::FreezeRotation));
        ApplyMass();
    }
}

void Rigidbody2D::set_freezeRotation(bool v) {
    const int bit = static_cast<int>(RigidbodyConstraints2D::FreezeRotation);
    // Changes bit 4 only, so frozen position axes stay frozen: 1 becomes 5 when freezing and 1
    // again when freeing.
    set_constraints(static_cast<RigidbodyConstraints2D>(v ? static_cast<int>(constraints_) | bit
                                                          : static_cast<int>(constraints_) & ~bit));
}

void Rigidbody2D::set_simulated(bool v) {
    simulated_ = v;
    if (body_) body_->SetEnabled(v);
}

// ---- state ------------------------------------------------------------------

Vector2 Rigidbody2D::velocity() const { return body_ ? ToVector2(body_->GetLinearVelocity()) : pendingVelocity_; }

void Rigidbody2D::set_velocity(Vector2 v) {
    // One bad component rejects the whole vector, and the old velocity stays.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    if (body_) body_->SetLinearVelocity(ToB2(v));
    else pendingVelocity_ = v;
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * Mathf::Rad2Deg : pendingAngularVelocity_;
}

void Rigidbody2D::set_angularVelocity(float degreesPerSecond) {
    if (!std::isfinite(degreesPerSecond)) return;
    if (body_) body_->SetAngularVelocity(degreesPerSecond * Mathf::Deg2Rad);
    else pendingAngularVelocity_ = degreesPerSecond;
}

Vector2 Rigidbody2D::position() const {
    if (body_) return ToVector2(body_->GetPosition());
    const Vector3 p = transform()->position();
    return {p.x, p.y};
}

void Rigidbody2D::set_position(Vector2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    Transform* t = transform();
    const Vector3 old = t->position();
    t->set_position(Vector3(p.x, p.y, old.z));
    if (body_) {
        body_->SetTransform(ToB2(p), body_->GetAngle());
        body_->SetAwake(true);
        // Records the new pose as agreed; otherwise FollowTransform would see a moved transform
        // and move the body again.
        ReadPose(*t, syncedPosition_, syncedRotation_);
    }
}

float Rigidbody2D::rotation() const {
    if (body_) return body_->GetAngle() * Mathf::Rad2Deg;
    return AngleAboutZ(transform()->rotation()) * Mathf::Rad2Deg;
}

void Rigidbody2D::set_rotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    if (!body_) {
        Transform* t = transform();
        const float now = AngleAboutZ(t->rotation()) * Mathf::Rad2Deg;
        // Turns by the difference about world z, applied on the left, so a tilt about x or y
        // survives. From 30 to 90 degrees it turns by 60.
        t->set_rotation(Quaternion::AngleAxis(degrees - now, Vector3(0, 0, 1)) * t->rotation());
        return;
    }
    body_->SetTransform(body_->GetPosition(), degrees * Mathf::Deg2Rad);
    body_->SetAwake(true);
    // Carries the new angle to the transform and updates the synced pose with it.
    WritePose();
}

Vector2 Rigidbody2D::worldCenterOfMass() const {
    Ready();
    return body_ ? ToVector2(body_->GetWorldCenter()) : position();
}

float Rigidbody2D::inertia() const {
    if (!body_) return 0.0f;
    Ready();
    // Box2D's inertia is about the body origin; ours about the centre of mass.
    const b2Vec2 c = body_->GetLocalCenter();
    // Parallel axis theorem: with mass 2, centre at (3, 0) and 20 about the origin, the result is
    // 20 - 2 * 9 = 2.
    return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
    // Pending shapes can shift the centre of mass, so they are built before the force is applied
    // to it.
    Ready();
    if (!body_ || bodyType_ != RigidbodyType2D::Dynamic) return;
    if (mode == ForceMode2D::Impulse) body_->ApplyLinearImpulseToCenter(ToB2(force), true);
    else body_->ApplyForceToCenter(ToB2(force), true);
}

void Rigidbody2D::AddRelativeForce(Vector2 relativeForce, ForceMode2D mode) {
    if (!body_) return;
    // Rotates by the body's angle only, without its position: at 90 degrees (1, 0) becomes (0, 1).
    // AddForce then does the type check.
    AddForce(ToVector2(body_->GetWorldVector(ToB2(relativeForce))), mode);
}

void Rigidbody2D::AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode) {
    Ready();
    if (!body_ || bodyType_ != RigidbodyType2D::Dynamic) return;
    if (mode == ForceMode2D::Impulse) body_->ApplyLinearImpulse(ToB2(force), ToB2(position), true);
    else body_->ApplyForce(ToB2(force), ToB2(position), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    Ready();
    if (!body_ || bodyType_ != RigidbodyType2D::Dynamic) return;
    if (mode == ForceMode2D::Impulse) body_->ApplyAngularImpulse(torque, true);
    else body_->ApplyTorque(torque, true);
}

void Rigidbody2D::MovePosition(Vector2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    // Only notes the target; BeforeStep uses it up. Of several calls before a step, the last one
    // wins.
    moveTarget_ = position;
    movePending_ = true;
}

void Rigidbody2D::MoveRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    // The angle is not wrapped: a kinematic body at 0 given 720 is sent through two full turns.
    rotateTarget_ = degrees;
    rotatePending_ = true;
}

void Rigidbody2D::Sleep() {
    if (body_) body_->SetAwake(false);
}
void Rigidbody2D::WakeUp() {
    if (body_) body_->SetAwake(true);
}
// No body counts as sleeping, so IsAwake is false then.
bool Rigidbody2D::IsSleeping() const { return body_ ? !body_->IsAwake() : true; }

Vector2 Rigidbody2D::GetPointVelocity(Vector2 point) const {
    return body_ ? ToVector2(body_->GetLinearVelocityFromWorldPoint(ToB2(point))) : Vector2::zero();
}
Vector2 Rigidbody2D::GetPoint(Vector2 worldPoint) const {
    return body_ ? ToVector2(body_->GetLocalPoint(ToB2(worldPoint))) : worldPoint;
}
Vector2 Rigidbody2D::GetRelativePoint(Vector2 relativePoint) const {
    return body_ ? ToVector2(body_->GetWorldPoint(ToB2(relativePoint))) : relativePoint;
}

int Rigidbody2D::attachedColliderCount() const {
    int n = 0;
    // The search also finds colliders below this object that belong to another body, hence the
    // check of attachedRigidbody.
    for (Collider2D* c : gameObject()->GetComponentsInChildren<Collider2D>())
        if (c->attachedRigidbody() == this) ++n;
    return n;
}

// ---- lifecycle --------------------------------------------------------------

void Rigidbody2D::OnEnable() { Physics2DModule::Get().AddBody(this); }

void Rigidbody2D::OnDisable() {
    // Keep the motion for when the object comes back.
    if (body_) {
        // Has to come before RemoveBody, as the getters read the live body. angularVelocity gives
        // degrees, the unit that CreateBody expects in the pending field.
        pendingVelocity_ = velocity();
        pendingAngularVelocity_ = angularVelocity();
    }
    Physics2DModule::Get().RemoveBody(this);
    Physics2DModule::Get().ReattachColliders(gameObject());
}

// ---- the module's side ------------------------------------------------------

void Rigidbody2D::CreateBody(Physics2DModule& module) {
    if (body_) return;
    Transform* t = transform();
    // Body and synced pose start out equal, so the first FollowTransform finds nothing to do
    // unless code moves the transform in between.
    ReadPose(*t, syncedPosition_, syncedRotation_);
    syncedAngle_ = AngleAboutZ(syncedRotation_);
    b2BodyDef def;
    def.type = ToB2(bodyType_);
    def.position.Set(syncedPosition_.x, syncedPosition_.y);
    def.angle = syncedAngle_;
    def.linearVelocity = ToB2(pendingVelocity_);
    def.angularVelocity = pendingAngularVelocity_ * Mathf::Deg2Rad;
    def.linearDamping = drag_;
    def.angularDamping = angularDrag_;
    def.gravityScale = gravityScale_;
    def.fixedRotation = Has(RigidbodyConstraints2D::FreezeRotation);
    def.enabled = simulated_;
    // Leads from the Box2D body back to this component.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = module.world().CreateBody(&def);
    // The body owns the velocity from here on; the getters no longer look at the pending values.
    pendingVelocity_ = Vector2::zero();
    pendingAngularVelocity_ = 0.0f;
    // The new body has no fixtures yet, so its mass can only be settled once shapes are attached.
    massDirty_ = true;
    module.MarkDirty();
}

void Rigidbody2D::ApplyMass() {
    massDirty_ = false;
    if (!body_ || bodyType_ != RigidbodyType2D::Dynamic) return;
    // Starts again from the shapes' densities, so that the scaling below never builds on an
    // earlier result.
    body_->ResetMassData();
    if (useAutoMass_) return;
    // The shapes place the centre and shape the inertia; the mass is ours.
    b2MassData md;
    body_->GetMassData(&md);
    // Inertia grows in proportion to mass: if the shapes weigh 2 and mass_ is 6, it is tripled.
    // The check avoids a division by zero and leaves a body without shapes alone.
    if (md.mass > 0.0f && body_->GetFixtureList() != nullptr) md.I *= mass_ / md.mass;
    md.mass = mass_;
    body_->SetMassData(&md);
}

void Rigidbody2D::FollowTransform(bool teleport) {
    if (!body_) return;
    Vector3 p;
    Quaternion q;
    ReadPose(*gameObject()->transform(), p, q);
    // The transform still holds the last agreed pose, so the body's own motion must not be
    // overwritten.
    if (SamePosition(p, syncedPosition_) && SameRotation(q, syncedRotation_)) return;
    // Stored before the branch, so a kinematic move is taken up once and not again at the next
    // call.
    syncedPosition_ = p;
    syncedRotation_ = q;
    const float angle = AngleAboutZ(q);
    if (bodyType_ == RigidbodyType2D::Kinematic && !teleport) {
        // The body keeps its angle count; the target is the nearest turn.
        moveTarget_ = {p.x, p.y};
        movePending_ = true;
        // std::remainder picks the shortest way round. With the body at 350 degrees and the
        // transform at 10, the difference of -340 becomes 20 and the target 370, so the body turns
        // 20 forward instead of 340 back.
        rotateTarget_ = (syncedAngle_ + std::remainder(angle - syncedAngle_, 2.0f * b2_pi)) * Mathf::Rad2Deg;
        rotatePending_ = true;
        return;
    }
    syncedAngle_ = angle;
    // SetTransform leaves the velocities alone, so a teleported body keeps its motion.
    body_->SetTransform(b2Vec2(p.x, p.y), angle);
    if (bodyType_ != RigidbodyType2D::Static) body_->SetAwake(true);
}

void Rigidbody2D::BeforeStep(float dt) {
    // A body that is not simulated keeps its pending moves until it is enabled again.
    if (!body_ || !body_->IsEnabled()) return;
    if (movePending_ || rotatePending_) {
        // A move may set only position or only rotation; the other part then stays at the body's
        // current value.
        const b2Vec2 target = movePending_ ? ToB2(moveTarget_) : body_->GetPosition();
        const float angle = rotatePending_ ? rotateTarget_ * Mathf::Deg2Rad : body_->GetAngle();
        if (bodyType_ == RigidbodyType2D::Kinematic) {
            savedVelocity_ = ToVector2(body_->GetLinearVelocity());
            savedAngularVelocity_ = body_->GetAngularVelocity();
            // The velocity that covers the distance in one step: from x = 1 to 1.5 with dt = 0.02
            // it is 25 units per second. dt must be above zero.
            body_->SetLinearVelocity((1.0f / dt) * (target - body_->GetPosition()));
            body_->SetAngularVelocity((angle - body_->GetAngle()) / dt);
            // Stores the resolved targets, because AfterStep applies both even if only one was
            // asked for.
            moveTarget_ = ToVector2(target);
            rotateTarget_ = angle;  // radians from here on
            moving_ = true;
        } else {
            body_->SetTransform(target, angle);
            body_->SetAwake(true);
        }
        movePending_ = rotatePending_ = false;
    }
    if (Has(RigidbodyConstraints2D::FreezePositionX) || Has(RigidbodyConstraints2D::FreezePositionY)) {
        // Taken after a teleport above, so a dynamic body moved with MovePosition is held at its
        // new place.
        frozenPosition_ = ToVector2(body_->GetPosition());
        b2Vec2 v = body_->GetLinearVelocity();
        if (Has(RigidbodyConstraints2D::FreezePositionX)) v.x = 0.0f;
        if (Has(RigidbodyConstraints2D::FreezePositionY)) v.y = 0.0f;
        body_->SetLinearVelocity(v);
    }
}

bool Rigidbody2D::AfterStep() {
    if (!body_ || !body_->IsEnabled()) return false;
    bool moved = false;
    if (moving_) {
        // Land exactly on the target, and go on with the velocity from before.
        body_->SetTransform(ToB2(moveTarget_), rotateTarget_);
        body_->SetLinearVelocity(ToB2(savedVelocity_));
        body_->SetAngularVelocity(savedAngularVelocity_);
        moving_ = false;
        moved = true;
    }
    const bool freezeX = Has(RigidbodyConstraints2D::FreezePositionX);
    const bool freezeY = Has(RigidbodyConstraints2D::FreezePositionY);
    if (freezeX || freezeY) {
        b2Vec2 p = body_->GetPosition();
        b2Vec2 v = body_->GetLinearVelocity();
        // Comes after the landing above, so a frozen axis wins over a move: a body at (2, 0) with
        // x frozen and sent to (5, 1) ends at (2, 1).
        if (freezeX) p.x = frozenPosition_.x, v.x = 0.0f;
        if (freezeY) p.y = frozenPosition_.y, v.y = 0.0f;
        body_->SetTransform(p, body_->GetAngle());
        body_->SetLinearVelocity(v);
    }
    // A sleeping body has not moved and needs no write, but a finished kinematic move is reported
    // even if the body is asleep.
    return bodyType_ != RigidbodyType2D::Static && (moved || body_->IsAwake());
}

void Rigidbody2D::WritePose() {
    // Callers must make sure that there is a body; it is not checked here.
    const b2Vec2 p = body_->GetPosition();
    const float angle = body_->GetAngle();
    Transform* t = gameObject()->transform();
    // The simulation has no z, so the transform's last known one is kept.
    const Vector3 position(p.x, p.y, syncedPosition_.z);
    // With an unchanged angle the old quaternion is reused as it is, which avoids rounding drift.
    Quaternion rotation = syncedRotation_;
    if (angle != syncedAngle_) {
        if (syncedRotation_.x == 0.0f && syncedRotation_.y == 0.0f) {
            // Only turned about z (the usual case): the body's angle is the rotation.
            const float half = 0.5f * angle;
            // A turn about z by an angle has z = sin and w = cos of its half: a quarter turn gives
            // about 0.707 for both.
            rotation = Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
        } else {
            // Turn about z by what the body turned: the tilt of the object stays.
            rotation = Quaternion::AngleAxis((angle - syncedAngle_) * Mathf::Rad2Deg, Vector3(0, 0, 1)) * syncedRotation_;
        }
    }
    if (SamePosition(position, syncedPosition_) && angle == syncedAngle_) return;
    // Without a parent, local and world pose are the same, so the conversion can be left out.
    if (t->parent() == nullptr) t->SetLocalPositionAndRotation(position, rotation);
    else t->SetPositionAndRotation(position, rotation);
    // Reads back what the transform really holds: conversion through a parent can round, and
    // comparing with the unrounded pose could look like a move by code.
    ReadPose(*t, syncedPosition_, syncedRotation_);
    // Keeps the body's own angle, full turns included, as the base for the next difference.
    syncedAngle_ = angle;
}

}  // namespace engine
