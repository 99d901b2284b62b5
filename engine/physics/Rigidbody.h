#pragma once
// A body moved by 3D physics. Its colliders (on its object and on children
// without a Rigidbody of their own) give it its shape; the runtime's
// physics world (PhysicsModule) steps it once per fixed step.
//
// - Dynamic bodies: after each fixed step the body's position and rotation
//   are written to the transform. Writing the transform yourself moves the
//   body there at the next step (a teleport, velocities kept).
// - Kinematic bodies (isKinematic) are moved by their transform or by
//   MovePosition / MoveRotation, which they reach in the next step, pushing
//   dynamic bodies on the way; forces do nothing to them.
// - Forces and torques act over the next fixed step only (ForceMode.Force
//   and Acceleration); impulses and velocity changes act at once. Each wakes
//   the body.
// - drag and angularDrag slow the body by the factor 1 / (1 + drag * dt)
//   per step.
// - Constraints freeze world axes: position axes through the linear factor,
//   rotation axes through the angular factor.
// - centerOfMass is in the object's rotated frame, in world units; it is
//   computed from the solid colliders' volumes unless set by hand
//   (ResetCenterOfMass goes back to computed).
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

class btRigidBody;
class btCollisionShape;
class btCompoundShape;

namespace engine {

class PhysicsModule;
class Collider;

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void set_mass(float v);
    float drag() const { return drag_; }
    void set_drag(float v);
    float angularDrag() const { return angularDrag_; }
    void set_angularDrag(float v);
    bool useGravity() const { return useGravity_; }
    void set_useGravity(bool v);
    bool isKinematic() const { return isKinematic_; }
    void set_isKinematic(bool v);
    RigidbodyConstraints constraints() const { return constraints_; }
    void set_constraints(RigidbodyConstraints v);

    Vector3 velocity() const;
    void set_velocity(const Vector3& v);
    // Radians per second about each world axis.
    Vector3 angularVelocity() const;
    void set_angularVelocity(const Vector3& v);

    Vector3 centerOfMass() const;
    void set_centerOfMass(const Vector3& v);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    // The body's pose (the transform's, once the body was placed).
    Vector3 position() const;
    void set_position(const Vector3& v);
    Quaternion rotation() const;
    void set_rotation(const Quaternion& q);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // The velocity of the body at a world point (its spin included).
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("mass", &Rigidbody::mass_, &Rigidbody::set_mass);
        f.Add("drag", &Rigidbody::drag_, &Rigidbody::set_drag);
        f.Add("angularDrag", &Rigidbody::angularDrag_, &Rigidbody::set_angularDrag);
        f.Add("useGravity", &Rigidbody::useGravity_, &Rigidbody::set_useGravity);
        f.Add("isKinematic", &Rigidbody::isKinematic_, &Rigidbody::set_isKinematic);
        f.Add("constraints", &Rigidbody::constraints_, &Rigidbody::set_constraints);
    }

    // ---- for the physics module --------------------------------------
    btRigidBody& body() const { return *body_; }

private:
    friend class PhysicsModule;
    void Changed();  // mass, shape or kind changed: rebuild at the next step
    void ApplyFactors();
    void ApplyDamping(float fixedDeltaTime);
    // Pose of the transform and of the body's centre of mass.
    void BodyPoseFrom(const Vector3& position, const Quaternion& rotation);

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;

    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCollisionShape> emptyShape_;
    std::unique_ptr<btCompoundShape> compound_;
    std::vector<Collider*> colliders_;  // the solid colliders that move with it
    Vector3 com_;          // centre of mass from the transform's origin, rotated frame
    bool comByHand_ = false;
    bool registered_ = false;
    bool inWorld_ = false;
    bool dirty_ = false;
    bool hasMoveTarget_ = false;
    Vector3 movePosition_;
    Quaternion moveRotation_;
    float dampingStep_ = -1.0f;  // the fixed step the damping was computed for
    // What the transform read after the body last wrote it (or was placed
    // from it): a differing transform means a script moved it.
    Vector3 syncedPosition_;
    Quaternion syncedRotation_;
    Vector3 syncedScale_;
    Vector3 velocityBeforeStep_;
};

}  // namespace engine
