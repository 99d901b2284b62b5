/*
 * Ties 3D bodies together through Bullet, either with a spring force worked out here or with a
 * solver constraint. Setters store a value and tell PhysicsModule through Changed, while OnEnable
 * and OnDisable add and remove the joint there. SpringJoint acts in BeforeStep, from the anchors'
 * world positions; FixedJoint acts in Build and undoes it in Release.
 */
#include "engine/physics/Joint.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Bullet.h"

namespace engine {

VELOR_COMPONENT(SpringJoint)
VELOR_COMPONENT(FixedJoint)

using physics::FromBt;
using physics::ToBt;

namespace {
PhysicsModule& PhysicsWorld() { return Runtime::Get().module<PhysicsModule>(); }
}  // namespace

Joint::Joint() = default;
Joint::~Joint() = default;

void Joint::OnEnable() { PhysicsWorld().Add(this); }
void Joint::OnDisable() { PhysicsWorld().Remove(this); }

void Joint::Changed() {
    if (registered_) PhysicsWorld().Changed(this);
}

void Joint::set_connectedBody(Rigidbody* body) {
    connectedBody_ = body;
    // The old connected anchor was in another body's space, so the mark is cleared even if that
    // anchor was set by hand.
    configured_ = false;
    Changed();
}

void Joint::set_anchor(const Vector3& v) {
    anchor_ = v;
    configured_ = false;
    Changed();
}

void Joint::set_connectedAnchor(const Vector3& v) {
    connectedAnchor_ = v;
    // Set by hand: kept as given.
    configured_ = true;
    Changed();
}

void Joint::set_autoConfigureConnectedAnchor(bool v) {
    autoConfigure_ = v;
    configured_ = false;
    Changed();
}

Vector3 Joint::worldAnchor() const { return transform()->TransformPoint(anchor_); }

Vector3 Joint::worldConnectedAnchor() const {
    Rigidbody* other = connectedBody_.get();
    return other ? other->transform()->TransformPoint(connectedAnchor_) : connectedAnchor_;
}

// ---- SpringJoint ----------------------------------------------------------

void SpringJoint::BeforeStep(Rigidbody& own) {
    // The anchors where the bodies are now (the transforms lag the bodies
    // only when a script moved them; then the body follows this step).
    const Vector3 a = worldAnchor();
    const Vector3 b = worldConnectedAnchor();
    const Vector3 d = b - a;
    const float distance = d.magnitude();
    float excess = 0.0f;
    // The sign gives the direction: with a range of 1 to 2, a distance of 3 gives 1 (pull
    // together) and 0.4 gives -0.6 (push apart).
    if (distance > maxDistance_) excess = distance - maxDistance_;
    else if (distance < minDistance_) excess = distance - minDistance_;
    // Inside the range excess is still exactly 0. Anchors that coincide give no direction, and the
    // division below needs a distance above zero.
    if (excess == 0.0f || distance < 1e-6f) return;
    const Vector3 dir = d / distance;
    Rigidbody* other = connectedBody();
    const Vector3 va = own.GetPointVelocity(a);
    const Vector3 vb = other ? other->GetPointVelocity(b) : Vector3::zero();
    // The rate at which the distance grows.
    const float stretchSpeed = Vector3::Dot(vb - va, dir);
    // A positive sum pulls this body towards the other anchor. Spring 10, excess 1, damper 0.2 and
    // a growth of 2 per second give 10 + 0.4 = 10.4.
    const Vector3 force = dir * (spring_ * excess + damper_ * stretchSpeed);
    own.AddForceAtPosition(force, a, ForceMode::Force);
    if (other) other->AddForceAtPosition(-force, b, ForceMode::Force);
}

// ---- FixedJoint -----------------------------------------------------------

FixedJoint::FixedJoint() = default;
FixedJoint::~FixedJoint() = default;

void FixedJoint::Build(Rigidbody& own) {
    // The world holds a raw pointer to the old constraint, so it must be taken out before
    // constraint_ is replaced below.
    Release();
    btRigidBody& a = own.body();
    Rigidbody* other = connectedBody();
    btRigidBody& b = other ? other->body() : btTypedConstraint::getFixedBody();
    // Frames at the bodies' current relative pose: the joint holds it.
    const btTransform& ta = a.getCenterOfMassTransform();
    const btTransform tb = other ? b.getCenterOfMassTransform() : btTransform::getIdentity();
    const btTransform frameA = btTransform::getIdentity();
    // This is a's pose seen from b: with a at x = 5 and b at x = 2, both unrotated, the offset is
    // 3. Without a connected body it is a's world pose.
    const btTransform frameB = tb.inverse() * ta;
    constraint_ = std::make_unique<btFixedConstraint>(a, b, frameA, frameB);
    // The true turns off collisions between the two joined bodies.
    PhysicsWorld().world().addConstraint(constraint_.get(), true);
}

void FixedJoint::Release() {
    if (!constraint_) return;
    PhysicsWorld().world().removeConstraint(constraint_.get());
    constraint_.reset();
}

}  // namespace engine
