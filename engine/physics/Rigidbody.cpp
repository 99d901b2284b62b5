/*
 * Wraps one Bullet body that lives as long as the component, whether or not it is in the world.
 * Velocity, gravity and constraint setters act on that body at once, while mass, kinematic state
 * and center of mass are queued through Changed and built at the module's next Flush. Methods that
 * depend on built values therefore flush first. Bullet places a body by its center of mass and the
 * transform by the object's origin, so BodyPoseFrom and position convert between them with com_.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/detail/Bullet.h"

namespace engine {

VELOR_COMPONENT(Rigidbody)

using physics::FromBt;
using physics::Pose;
using physics::ToBt;

namespace {
PhysicsModule& PhysicsWorld() { return Runtime::Get().module<PhysicsModule>(); }
// NaN fails the comparison and infinity the finite test, so both become 0, as negatives do.
float NonNegative(float v) { return v > 0.0f && std::isfinite(v) ? v : 0.0f; }
}  // namespace

Rigidbody::Rigidbody() {
    // Bullet keeps only a raw pointer to the shape, so this member owns it and must stay alive
    // while the body uses it.
    emptyShape_ = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(mass_, nullptr, emptyShape_.get(), btVector3(1, 1, 1));
    // Friction and bounciness come per contact from the colliders' materials.
    info.m_friction = 0.6f;
    body_ = std::make_unique<btRigidBody>(info);
    // Code that gets a bare Bullet object reads the index to learn what kind it is, then the
    // pointer to find this component; the two must agree.
    body_->setUserPointer(this);
    body_->setUserIndex(physics::kBodyObject);
}

Rigidbody::~Rigidbody() = default;

void Rigidbody::OnEnable() { PhysicsWorld().Add(this); }
void Rigidbody::OnDisable() { PhysicsWorld().Remove(this); }

void Rigidbody::Changed() {
    // Outside the module there is nothing to rebuild, and the new value simply waits in its field.
    if (registered_) PhysicsWorld().Changed(this);
}

void Rigidbody::set_mass(float v) {
    // Zero, negative, NaN and infinite masses become the minimum, since Bullet treats a mass of 0
    // as a static body.
    v = v > 1e-7f && std::isfinite(v) ? v : 1e-7f;
    if (v == mass_) return;
    mass_ = v;
    Changed();
}

void Rigidbody::set_drag(float v) {
    drag_ = NonNegative(v);
    // A negative step marks the damping as out of date, because it depends on both the drag and
    // the step length that ApplyDamping records.
    dampingStep_ = -1.0f;
}

void Rigidbody::set_angularDrag(float v) {
    angularDrag_ = NonNegative(v);
    dampingStep_ = -1.0f;
}

void Rigidbody::set_useGravity(bool v) {
    if (v == useGravity_) return;
    useGravity_ = v;
    if (v) {
        // The flag decides whether the world hands its gravity to this body when it is added or
        // when world gravity changes; the setGravity call covers the current value.
        body_->setFlags(body_->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body_->setGravity(ToBt(registered_ ? PhysicsWorld().gravity() : Vector3::zero()));
    } else {
        body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body_->setGravity(btVector3(0, 0, 0));
    }
    // A sleeping body would not notice the change until something else woke it.
    body_->activate();
}

void Rigidbody::set_isKinematic(bool v) {
    if (v == isKinematic_) return;
    isKinematic_ = v;
    // A target stored by MovePosition or MoveRotation belongs to the mode being left.
    hasMoveTarget_ = false;
    Changed();
}

void Rigidbody::set_constraints(RigidbodyConstraints v) {
    constraints_ = v;
    ApplyFactors();
}

void Rigidbody::ApplyFactors() {
    using C = RigidbodyConstraints;
    // A factor of 0 blocks an axis and 1 frees it: FreezePositionY alone gives (1, 0, 1), which
    // turns a velocity of (3, -5, 0) into (3, 0, 0). The factors must be set before the velocities
    // are multiplied by them.
    const auto on = [this](C c) { return HasConstraint(constraints_, c) ? 0.0f : 1.0f; };
    body_->setLinearFactor(btVector3(on(C::FreezePositionX), on(C::FreezePositionY), on(C::FreezePositionZ)));
    body_->setAngularFactor(btVector3(on(C::FreezeRotationX), on(C::FreezeRotationY), on(C::FreezeRotationZ)));
    // Frozen axes also lose the speed they had.
    body_->setLinearVelocity(body_->getLinearVelocity() * body_->getLinearFactor());
    body_->setAngularVelocity(body_->getAngularVelocity() * body_->getAngularFactor());
}

void Rigidbody::ApplyDamping(float dt) {
    // Bullet scales velocity by (1 - d)^dt per step; pick d so that a step
    // scales it by 1 / (1 + drag * dt).
    const auto damping = [dt](float drag) {
        if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
        const float perStep = 1.0f / (1.0f + drag * dt);
        // With drag 1 and dt 0.02, perStep is 1 / 1.02 = 0.980 and d is 1 - 0.980^50, about 0.63;
        // Bullet's 0.37^0.02 then gives back 0.980.
        const float d = 1.0f - std::pow(perStep, 1.0f / dt);
        return d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
    };
    body_->setDamping(damping(drag_), damping(angularDrag_));
    dampingStep_ = dt;
}

Vector3 Rigidbody::velocity() const { return FromBt(body_->getLinearVelocity()); }

void Rigidbody::set_velocity(const Vector3& v) {
    if (isKinematic_) return;
    // Bullet stores a velocity as given, so frozen axes are masked out here.
    body_->setLinearVelocity(ToBt(v) * body_->getLinearFactor());
    body_->activate();
}

Vector3 Rigidbody::angularVelocity() const { return FromBt(body_->getAngularVelocity()); }

void Rigidbody::set_angularVelocity(const Vector3& v) {
    if (isKinematic_) return;
    body_->setAngularVelocity(ToBt(v) * body_->getAngularFactor());
    body_->activate();
}

Vector3 Rigidbody::centerOfMass() const {
    // A pending build can change com_.
    if (registered_) PhysicsWorld().Flush();
    return com_;
}

void Rigidbody::set_centerOfMass(const Vector3& v) {
    com_ = v;
    // Marks the value as chosen by the caller, until ResetCenterOfMass clears the mark.
    comByHand_ = true;
    Changed();
}

void Rigidbody::ResetCenterOfMass() {
    comByHand_ = false;
    Changed();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (registered_) {
        PhysicsWorld().Flush();
        if (inWorld_) return FromBt(body_->getCenterOfMassPosition());
    }
    return transform()->position() + transform()->rotation() * com_;
}

Vector3 Rigidbody::position() const {
    if (registered_) PhysicsWorld().Flush();
    if (!inWorld_) return transform()->position();
    const btTransform& pose = body_->getWorldTransform();
    // Undoes the offset of BodyPoseFrom: with com_ (0, 1, 0), no rotation and a body origin of (2,
    // 4, 0), the result is (2, 3, 0).
    return FromBt(pose.getOrigin()) - FromBt(pose.getRotation()) * com_;
}

Quaternion Rigidbody::rotation() const {
    if (registered_) PhysicsWorld().Flush();
    if (!inWorld_) return transform()->rotation();
    return FromBt(body_->getWorldTransform().getRotation());
}

void Rigidbody::set_position(const Vector3& v) { transform()->set_position(v); }
void Rigidbody::set_rotation(const Quaternion& q) { transform()->set_rotation(q); }

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic_) return;
    // A mass set just before counts.
    if (registered_) PhysicsWorld().Flush();
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: body_->applyCentralForce(f); break;
        // Bullet divides a force by the mass, so multiplying first cancels it: mass 2 and
        // acceleration 3 give force 6, and 6 / 2 is 3 again.
        case ForceMode::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: body_->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange:
            // Writing the velocity directly bypasses the mass and also Bullet's own masking, so
            // the linear factor is applied by hand.
            body_->setLinearVelocity(body_->getLinearVelocity() + f * body_->getLinearFactor());
            break;
    }
    body_->activate();
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    AddForce(transform()->rotation() * force, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    if (isKinematic_) return;
    if (registered_) PhysicsWorld().Flush();
    // Bullet takes the lever arm from the center of mass in world axes, and its cross product with
    // the force gives the torque.
    const btVector3 rel = ToBt(position) - body_->getCenterOfMassPosition();
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: body_->applyForce(f, rel); break;
        case ForceMode::Acceleration: body_->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: body_->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: body_->applyImpulse(f * mass_, rel); break;
    }
    body_->activate();
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (isKinematic_) return;
    if (registered_) PhysicsWorld().Flush();
    const btVector3 t = ToBt(torque);
    const auto inertia = [this](const btVector3& v) {
        // The world inertia tensor times v (its inverse is what Bullet keeps).
        const btMatrix3x3& inv = body_->getInvInertiaTensorWorld();
        // Multiplying by the inertia cancels the inverse that Bullet applies later, leaving v as
        // the angular acceleration. An inverse tensor with a zero determinant cannot be inverted,
        // so the mass serves as the scale instead.
        return inv.determinant() != 0 ? inv.inverse() * v : v * mass_;
    };
    switch (mode) {
        case ForceMode::Force: body_->applyTorque(t); break;
        case ForceMode::Acceleration: body_->applyTorque(inertia(t)); break;
        case ForceMode::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange:
            body_->setAngularVelocity(body_->getAngularVelocity() + t * body_->getAngularFactor());
            break;
    }
    body_->activate();
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    AddTorque(transform()->rotation() * torque, mode);
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    if (registered_) PhysicsWorld().Flush();
    // Adds the spin's share to the linear velocity: moving at (1, 0, 0) and turning at (0, 0, 2),
    // a point one unit along x from the center moves at (1, 2, 0).
    return FromBt(body_->getVelocityInLocalPoint(ToBt(worldPoint) - body_->getCenterOfMassPosition()));
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!isKinematic_) {
        transform()->set_position(position);
        return;
    }
    // The first call of a pair fills the other half of the target from the current transform, and
    // a second call replaces only its own half. MovePosition and MoveRotation thus combine in
    // either order.
    if (!hasMoveTarget_) moveRotation_ = transform()->rotation();
    movePosition_ = position;
    hasMoveTarget_ = true;
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (!isKinematic_) {
        transform()->set_rotation(rotation);
        return;
    }
    if (!hasMoveTarget_) movePosition_ = transform()->position();
    moveRotation_ = Quaternion::Normalize(rotation);
    hasMoveTarget_ = true;
}

void Rigidbody::Sleep() {
    if (isKinematic_) return;
    // Both velocities are cleared so that the body does not resume its old motion when woken.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (!isKinematic_) body_->activate(true);
}

bool Rigidbody::IsSleeping() const { return body_->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::BodyPoseFrom(const Vector3& position, const Quaternion& rotation) {
    // Turns the object's origin into the center of mass that Bullet expects; com_ is in local
    // axes, so it is rotated first.
    const btTransform pose = Pose(position + rotation * com_, rotation);
    body_->setWorldTransform(pose);
    // Bullet derives kinematic velocity from the gap between the two transforms, so setting both
    // keeps a placement from counting as motion.
    body_->setInterpolationWorldTransform(pose);
}

}  // namespace engine
