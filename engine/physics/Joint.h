#pragma once
// Joints tie the Rigidbody on their object to another body
// (connectedBody) or, with none, to a point of the world.
//
// - anchor is in the joint's object space; connectedAnchor in the
//   connected body's object space (world space without one). With
//   autoConfigureConnectedAnchor (the default) connectedAnchor is taken
//   from where the anchor is when the joint starts, so the bodies start at
//   rest.
// - SpringJoint pulls the two anchors together with a force of its own,
//   applied at the anchors before each world step: spring times how far
//   their distance lies outside [minDistance, maxDistance], plus damper
//   times the speed at which that distance changes (outside the range
//   only). Inside the range it is slack, so a body returns to rest
//   distance rather than to a pose. A force along the line of the anchors
//   is what makes a distance spring come to rest where it should; the
//   six-axis springs of the solver pull each axis apart instead.
// - FixedJoint holds the two bodies in the pose they have when the joint
//   starts (a solver constraint).
// - A joint needs a Rigidbody on its object; without one it does nothing
//   and logs an error once.
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

class btTypedConstraint;

namespace engine {

class Rigidbody;
class PhysicsModule;

class Joint : public Component {
public:
    ~Joint() override;

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void set_connectedBody(Rigidbody* body);
    const Vector3& anchor() const { return anchor_; }
    void set_anchor(const Vector3& v);
    const Vector3& connectedAnchor() const { return connectedAnchor_; }
    void set_connectedAnchor(const Vector3& v);
    bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
    void set_autoConfigureConnectedAnchor(bool v);

    // The anchors in world space.
    Vector3 worldAnchor() const;
    Vector3 worldConnectedAnchor() const;

    void OnEnable() override;
    void OnDisable() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("connectedBody", &Joint::connectedBody_, &Joint::SetConnectedBodyHandle, &Joint::connectedBody);
        f.Add("anchor", &Joint::anchor_, &Joint::set_anchor);
        f.Add("connectedAnchor", &Joint::connectedAnchor_, &Joint::set_connectedAnchor);
        f.Add("autoConfigureConnectedAnchor", &Joint::autoConfigure_, &Joint::set_autoConfigureConnectedAnchor);
    }

protected:
    Joint();
    // Builds the joint between `own` and the connected body (null: world).
    virtual void Build(Rigidbody& own) = 0;
    // Takes the joint out of the solver.
    virtual void Release() {}
    // Called before every world step while the joint is built.
    virtual void BeforeStep(Rigidbody& /*own*/) {}
    Rigidbody* ownBody() const { return own_; }

private:
    friend class PhysicsModule;
    void SetConnectedBodyHandle(Handle<Rigidbody> body) { set_connectedBody(body.get()); }
    void Changed();

    Handle<Rigidbody> connectedBody_;
    Vector3 anchor_{0, 0, 0};
    Vector3 connectedAnchor_{0, 0, 0};
    bool autoConfigure_ = true;

    Rigidbody* own_ = nullptr;  // while built
    bool registered_ = false;
    bool dirty_ = false;
    bool configured_ = false;  // the connected anchor was taken from the pose
    bool warned_ = false;
};

class SpringJoint : public Joint {
public:
    float spring() const { return spring_; }
    void set_spring(float v) { spring_ = v < 0 ? 0 : v; }
    float damper() const { return damper_; }
    void set_damper(float v) { damper_ = v < 0 ? 0 : v; }
    float minDistance() const { return minDistance_; }
    void set_minDistance(float v) { minDistance_ = v < 0 ? 0 : v; }
    float maxDistance() const { return maxDistance_; }
    void set_maxDistance(float v) { maxDistance_ = v < 0 ? 0 : v; }

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        Joint::DeclareFields(f);
        f.Add("spring", &SpringJoint::spring_, &SpringJoint::set_spring);
        f.Add("damper", &SpringJoint::damper_, &SpringJoint::set_damper);
        f.Add("minDistance", &SpringJoint::minDistance_, &SpringJoint::set_minDistance);
        f.Add("maxDistance", &SpringJoint::maxDistance_, &SpringJoint::set_maxDistance);
    }

protected:
    void Build(Rigidbody&) override {}
    void BeforeStep(Rigidbody& own) override;

private:
    float spring_ = 10.0f;
    float damper_ = 0.2f;
    float minDistance_ = 0.0f;
    float maxDistance_ = 0.0f;
};

class FixedJoint : public Joint {
public:
    FixedJoint();
    ~FixedJoint() override;

protected:
    void Build(Rigidbody& own) override;
    void Release() override;

private:
    std::unique_ptr<btTypedConstraint> constraint_;
};

}  // namespace engine
