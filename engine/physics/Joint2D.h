#pragma once
// 2D joints: each ties the Rigidbody2D on its own object to connectedBody
// (null: a point fixed in the world). Anchors are in each body's own space;
// with autoConfigureConnectedAnchor the connected anchor is set when the
// joint is made: where the own anchor lies (hinges and fixed joints, which
// then start at rest), or the connected body's origin (springs and distance
// joints; with no connected body, where the own anchor lies). A joint
// is made at the next query or step after it is enabled or changed, and
// undone when either body goes. With a breakForce below kUnbreakable (the
// default: 1e30 and above never break) a joint whose reaction force
// exceeds it after a step is destroyed, after the message
// OnJointBreak2D(joint) to the object's components.
#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Vector2.h"

class b2Joint;

namespace engine {

template <typename H>
class FieldTable;
class Rigidbody2D;
class Physics2DModule;

class Joint2D : public Behaviour {
public:
    static constexpr float kUnbreakable = 1e30f;
    ~Joint2D() override;

    Rigidbody2D* attachedRigidbody() const;
    Rigidbody2D* connectedBody() const { return connectedBody_.get(); }
    void set_connectedBody(Handle<Rigidbody2D> body);
    Vector2 anchor() const { return anchor_; }
    void set_anchor(Vector2 v);
    Vector2 connectedAnchor() const { return connectedAnchor_; }
    void set_connectedAnchor(Vector2 v);
    bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
    void set_autoConfigureConnectedAnchor(bool v);
    bool enableCollision() const { return enableCollision_; }
    void set_enableCollision(bool v);
    // kUnbreakable (the default) and above never break.
    float breakForce() const { return breakForce_; }
    void set_breakForce(float v);
    // The force the joint applied in the last step.
    Vector2 reactionForce() const;
    float reactionTorque() const;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("connectedBody", &Joint2D::connectedBody_, &Joint2D::set_connectedBody);
        f.Add("anchor", &Joint2D::anchor_, &Joint2D::set_anchor);
        f.Add("connectedAnchor", &Joint2D::connectedAnchor_, &Joint2D::set_connectedAnchor);
        f.Add("autoConfigureConnectedAnchor", &Joint2D::autoConfigureConnectedAnchor_,
              &Joint2D::set_autoConfigureConnectedAnchor);
        f.Add("enableCollision", &Joint2D::enableCollision_, &Joint2D::set_enableCollision);
        f.Add("breakForce", &Joint2D::breakForce_, &Joint2D::set_breakForce);
    }

    void OnEnable() override;
    void OnDisable() override;

    // ---- internal: the module's side -----------------------------------
    struct Bodies;
    b2Joint* joint() const { return joint_; }
    void MarkDirty();

protected:
    Joint2D() = default;
    void CopyFrom(const Component& original) override;
    // Makes the Box2D joint between the bodies; null when the settings
    // cannot make one.
    virtual b2Joint* Create(const Bodies& bodies) = 0;
    // Where autoConfigureConnectedAnchor puts the connected anchor: on the
    // own anchor (false), or at the connected body's origin (true: joints
    // that keep a distance, which would otherwise start at none).
    virtual bool AnchorsAtConnectedOrigin() const { return false; }
    // Distance of the two anchors in the world as the joint is made.
    bool autoDistancePending_ = false;

    // How the kinds that can give (springs, fixed joints) give: frequency
    // in Hz (0: rigid) and dampingRatio 0..1. Those kinds make the
    // accessors public and list the two fields with DeclareSoftnessFields.
    float dampingRatio() const { return dampingRatio_; }
    void set_dampingRatio(float v);
    float frequency() const { return frequency_; }
    void set_frequency(float v);
    // The fields are named as the kind's own (its class lists them, as
    // documents and scripts see it).
    template <typename Kind, typename Fields>
    static void DeclareSoftnessFields(Fields& f) {
        f.Add("dampingRatio", static_cast<float Kind::*>(&Joint2D::dampingRatio_), &Joint2D::set_dampingRatio);
        f.Add("frequency", static_cast<float Kind::*>(&Joint2D::frequency_), &Joint2D::set_frequency);
    }
    float dampingRatio_ = 0.0f;
    float frequency_ = 0.0f;

private:
    friend class Physics2DModule;
    void DestroyJoint();
    void Rebuild(Physics2DModule& module);

    Handle<Rigidbody2D> connectedBody_;
    Vector2 anchor_;
    Vector2 connectedAnchor_;
    bool autoConfigureConnectedAnchor_ = true;
    bool enableCollision_ = false;
    float breakForce_ = kUnbreakable;

    b2Joint* joint_ = nullptr;
    int index_ = -1;
    bool dirty_ = true;
    bool broken_ = false;  // broke in a step: not made again
};

// Keeps the anchors `distance` apart as a spring (frequency in Hz,
// dampingRatio 0..1); frequency 0 makes it rigid.
class SpringJoint2D : public Joint2D {
public:
    SpringJoint2D() { frequency_ = 1.0f; }

    float distance() const { return distance_; }
    void set_distance(float v);
    bool autoConfigureDistance() const { return autoConfigureDistance_; }
    void set_autoConfigureDistance(bool v);
    using Joint2D::dampingRatio;
    using Joint2D::frequency;
    using Joint2D::set_dampingRatio;
    using Joint2D::set_frequency;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Joint2D::DeclareFields(f);
        f.Add("autoConfigureDistance", &SpringJoint2D::autoConfigureDistance_, &SpringJoint2D::set_autoConfigureDistance);
        f.Add("distance", &SpringJoint2D::distance_, &SpringJoint2D::set_distance);
        DeclareSoftnessFields<SpringJoint2D>(f);
    }

protected:
    b2Joint* Create(const Bodies& bodies) override;
    bool AnchorsAtConnectedOrigin() const override { return true; }

private:
    float distance_ = 1.0f;
    bool autoConfigureDistance_ = true;
};

// Keeps the anchors exactly `distance` apart, or at most that far with
// maxDistanceOnly (a rope).
class DistanceJoint2D : public Joint2D {
public:
    float distance() const { return distance_; }
    void set_distance(float v);
    bool autoConfigureDistance() const { return autoConfigureDistance_; }
    void set_autoConfigureDistance(bool v);
    bool maxDistanceOnly() const { return maxDistanceOnly_; }
    void set_maxDistanceOnly(bool v);

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Joint2D::DeclareFields(f);
        f.Add("autoConfigureDistance", &DistanceJoint2D::autoConfigureDistance_,
              &DistanceJoint2D::set_autoConfigureDistance);
        f.Add("distance", &DistanceJoint2D::distance_, &DistanceJoint2D::set_distance);
        f.Add("maxDistanceOnly", &DistanceJoint2D::maxDistanceOnly_, &DistanceJoint2D::set_maxDistanceOnly);
    }

protected:
    b2Joint* Create(const Bodies& bodies) override;
    bool AnchorsAtConnectedOrigin() const override { return true; }

private:
    float distance_ = 1.0f;
    bool autoConfigureDistance_ = true;
    bool maxDistanceOnly_ = false;
};

// A hinge's motor: turns at motorSpeed (degrees per second) with at most
// maxMotorTorque.
struct JointMotor2D {
    float motorSpeed = 0.0f;
    float maxMotorTorque = 10000.0f;

    static void DeclareFields(FieldTable<JointMotor2D>& f);
    friend bool operator==(const JointMotor2D&, const JointMotor2D&) = default;
};

// A hinge's angle range, degrees from the angle the joint was made at.
struct JointAngleLimits2D {
    float min = 0.0f;
    float max = 359.0f;

    static void DeclareFields(FieldTable<JointAngleLimits2D>& f);
    friend bool operator==(const JointAngleLimits2D&, const JointAngleLimits2D&) = default;
};

// Lets the bodies turn about the anchor, optionally driven by a motor and
// held inside limits.
class HingeJoint2D : public Joint2D {
public:
    bool useMotor() const { return useMotor_; }
    void set_useMotor(bool v);
    JointMotor2D motor() const { return motor_; }
    void set_motor(JointMotor2D m);
    bool useLimits() const { return useLimits_; }
    void set_useLimits(bool v);
    JointAngleLimits2D limits() const { return limits_; }
    void set_limits(JointAngleLimits2D l);
    // Degrees, and degrees per second, of the connected body against this one.
    float jointAngle() const;
    float jointSpeed() const;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Joint2D::DeclareFields(f);
        f.Add("useMotor", &HingeJoint2D::useMotor_, &HingeJoint2D::set_useMotor);
        f.Add("motor", &HingeJoint2D::motor_, &HingeJoint2D::set_motor);
        f.Add("useLimits", &HingeJoint2D::useLimits_, &HingeJoint2D::set_useLimits);
        f.Add("limits", &HingeJoint2D::limits_, &HingeJoint2D::set_limits);
    }

protected:
    b2Joint* Create(const Bodies& bodies) override;

private:
    bool useMotor_ = false;
    JointMotor2D motor_;
    bool useLimits_ = false;
    JointAngleLimits2D limits_;
};

// Holds the bodies in their relative pose, softly with a frequency above 0.
class FixedJoint2D : public Joint2D {
public:
    using Joint2D::dampingRatio;
    using Joint2D::frequency;
    using Joint2D::set_dampingRatio;
    using Joint2D::set_frequency;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Joint2D::DeclareFields(f);
        DeclareSoftnessFields<FixedJoint2D>(f);
    }

protected:
    b2Joint* Create(const Bodies& bodies) override;
};

}  // namespace engine
