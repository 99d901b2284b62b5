#pragma once
// A body of the runtime's 2D physics world (Physics2DModule): the colliders
// on its object and on child objects without a body of their own move with
// it. One world unit is one metre of the simulation; angles are degrees.
//
// - Dynamic bodies are moved by the world: after each fixed step their
//   position (x, y; z is kept) and rotation about z are written to the
//   transform. A transform moved by code teleports the body at the next
//   fixed step, keeping its velocity.
// - Kinematic bodies move by their velocity only; a moved transform, or
//   MovePosition / MoveRotation, moves them in the next fixed step with the
//   velocity that reaches the target in that step (so they push dynamic
//   bodies on the way), and their velocity is what it was after that step.
//   On a dynamic body MovePosition / MoveRotation teleport at the next step.
// - Static bodies stay where their transform puts them.
// - mass sets the body's mass; the colliders' shapes and densities only
//   place the centre of mass and the inertia. With useAutoMass the mass is
//   the sum of density x area of the colliders.
// - constraints: FreezeRotation keeps the angle; FreezePositionX/Y keep a
//   coordinate where it was before each step and zero that part of the
//   velocity (the world may push the body inside a step, not across one).
// - Without `simulated` the body and its colliders are left out of the
//   world (no contacts, no queries) but keep their state.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

class b2Body;

namespace engine {

class Physics2DModule;
class Collider2D;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
VELOR_ENUM_NAMES(RigidbodyType2D, "RigidbodyType2D", {"Dynamic", RigidbodyType2D::Dynamic},
                 {"Kinematic", RigidbodyType2D::Kinematic}, {"Static", RigidbodyType2D::Static})

enum class RigidbodyConstraints2D {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezeRotation = 4,
    FreezePosition = 3,
    FreezeAll = 7
};
VELOR_FLAG_NAMES(RigidbodyConstraints2D, "RigidbodyConstraints2D", {"None", RigidbodyConstraints2D::None},
                 {"FreezePositionX", RigidbodyConstraints2D::FreezePositionX},
                 {"FreezePositionY", RigidbodyConstraints2D::FreezePositionY},
                 {"FreezeRotation", RigidbodyConstraints2D::FreezeRotation},
                 {"FreezePosition", RigidbodyConstraints2D::FreezePosition},
                 {"FreezeAll", RigidbodyConstraints2D::FreezeAll})

enum class ForceMode2D { Force = 0, Impulse = 1 };
VELOR_ENUM_NAMES(ForceMode2D, "ForceMode2D", {"Force", ForceMode2D::Force}, {"Impulse", ForceMode2D::Impulse})

class Rigidbody2D : public Component {
public:
    Rigidbody2D() = default;
    ~Rigidbody2D() override;

    RigidbodyType2D bodyType() const { return bodyType_; }
    void set_bodyType(RigidbodyType2D type);
    bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
    void set_isKinematic(bool v) { set_bodyType(v ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
    float mass() const;
    void set_mass(float mass);
    bool useAutoMass() const { return useAutoMass_; }
    void set_useAutoMass(bool v);
    float gravityScale() const { return gravityScale_; }
    void set_gravityScale(float v);
    float drag() const { return drag_; }
    void set_drag(float v);
    float angularDrag() const { return angularDrag_; }
    void set_angularDrag(float v);
    RigidbodyConstraints2D constraints() const { return constraints_; }
    void set_constraints(RigidbodyConstraints2D c);
    bool freezeRotation() const { return Has(RigidbodyConstraints2D::FreezeRotation); }
    void set_freezeRotation(bool v);
    bool simulated() const { return simulated_; }
    void set_simulated(bool v);

    // Units per second; degrees per second.
    Vector2 velocity() const;
    void set_velocity(Vector2 v);
    float angularVelocity() const;
    void set_angularVelocity(float degreesPerSecond);
    // The body's place in the world (the transform's x and y) and its angle
    // about z in degrees. Setting them moves body and transform at once.
    Vector2 position() const;
    void set_position(Vector2 p);
    float rotation() const;
    void set_rotation(float degrees);
    // World centre of mass; rotational inertia about it.
    Vector2 worldCenterOfMass() const;
    float inertia() const;

    void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    void MovePosition(Vector2 position);
    void MoveRotation(float degrees);
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }
    // The velocity of the body at a world point.
    Vector2 GetPointVelocity(Vector2 point) const;
    Vector2 GetPoint(Vector2 worldPoint) const;          // world -> body space
    Vector2 GetRelativePoint(Vector2 relativePoint) const;  // body space -> world
    // The live colliders attached to this body.
    int attachedColliderCount() const;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("bodyType", &Rigidbody2D::bodyType_, &Rigidbody2D::set_bodyType);
        f.Add("simulated", &Rigidbody2D::simulated_, &Rigidbody2D::set_simulated);
        f.Add("useAutoMass", &Rigidbody2D::useAutoMass_, &Rigidbody2D::set_useAutoMass);
        f.Add("mass", &Rigidbody2D::mass_, &Rigidbody2D::set_mass, &Rigidbody2D::mass);
        f.Add("gravityScale", &Rigidbody2D::gravityScale_, &Rigidbody2D::set_gravityScale);
        f.Add("drag", &Rigidbody2D::drag_, &Rigidbody2D::set_drag);
        f.Add("angularDrag", &Rigidbody2D::angularDrag_, &Rigidbody2D::set_angularDrag);
        f.Add("constraints", &Rigidbody2D::constraints_, &Rigidbody2D::set_constraints);
    }

    void OnEnable() override;
    void OnDisable() override;

    // ---- internal: the module's side -----------------------------------
    b2Body* body() const { return body_; }

protected:
    void CopyFrom(const Component& original) override;

private:
    friend class Physics2DModule;
    friend class Collider2D;
    // Builds pending shapes first: mass, inertia and forces depend on them.
    void Ready() const;
    bool Has(RigidbodyConstraints2D c) const {
        return (static_cast<int>(constraints_) & static_cast<int>(c)) == static_cast<int>(c);
    }
    void CreateBody(Physics2DModule& module);
    void ApplySettings();
    void ApplyMass();
    // A transform moved by code: teleport there (dynamic and static, and
    // kinematic when `teleport`), or move there in the next step.
    void FollowTransform(bool teleport);
    // Before a step: start pending moves, note frozen axes.
    void BeforeStep(float dt);
    // After a step: end kinematic moves, keep frozen axes; true when the
    // pose is to be written to the transform.
    bool AfterStep();
    void WritePose();

    RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
    float mass_ = 1.0f;
    bool useAutoMass_ = false;
    float gravityScale_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    RigidbodyConstraints2D constraints_ = RigidbodyConstraints2D::None;
    bool simulated_ = true;

    b2Body* body_ = nullptr;
    int index_ = -1;  // in the module's list of bodies
    bool massDirty_ = true;
    // What the body last wrote to (or read from) its transform, to see a
    // transform moved by code.
    Vector3 syncedPosition_;
    Quaternion syncedRotation_;
    float syncedAngle_ = 0.0f;  // the body's angle (radians) when synced
    // Values set before the body exists.
    Vector2 pendingVelocity_;
    float pendingAngularVelocity_ = 0.0f;
    // MovePosition / MoveRotation for the next step.
    bool movePending_ = false, rotatePending_ = false;
    Vector2 moveTarget_;
    float rotateTarget_ = 0.0f;
    // Kinematic move in progress: the velocity to restore after the step.
    bool moving_ = false;
    Vector2 savedVelocity_;
    float savedAngularVelocity_ = 0.0f;
    Vector2 frozenPosition_;
};

}  // namespace engine
