/*
 * Builds Box2D joints from component settings and keeps the two in step. Most setters clean their
 * input, store it and call MarkDirty; Rebuild then destroys the old b2Joint, finds both bodies and
 * their anchors, and hands them as Bodies to the kind's Create. The hinge's motor and limit
 * setters change the live joint directly instead. Automatic anchors and distances are written back
 * into the component's own fields during a rebuild.
 */
#include "engine/physics/Joint2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Physics2DModule.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/Box2DUtil.h"

namespace engine {

VELOR_COMPONENT(SpringJoint2D)
VELOR_COMPONENT(DistanceJoint2D)
VELOR_COMPONENT(HingeJoint2D)
VELOR_COMPONENT(FixedJoint2D)

using namespace physics2d;

// The members are listed without setters, so nothing is cleaned here; HingeJoint2D::set_motor does
// that for the struct as a whole.
void JointMotor2D::DeclareFields(FieldTable<JointMotor2D>& f) {
    f.Add("motorSpeed", &JointMotor2D::motorSpeed);
    f.Add("maxMotorTorque", &JointMotor2D::maxMotorTorque);
}

void JointAngleLimits2D::DeclareFields(FieldTable<JointAngleLimits2D>& f) {
    f.Add("min", &JointAngleLimits2D::min);
    f.Add("max", &JointAngleLimits2D::max);
}

// The two bodies and the anchors, in each body's space and in the world.
struct Joint2D::Bodies {
    b2World& world;
    b2Body* own;
    b2Body* connected;  // the world's static body when connected to the world
    b2Vec2 localOwn, localConnected;
    b2Vec2 worldOwn, worldConnected;
    bool collide;
    // The Joint2D's address, stored in the b2Joint's user data so the component can be found from
    // the Box2D joint.
    uintptr_t owner;
};

namespace {

float Finite(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }
// Finite has to come first: std::max with NaN as its first argument returns NaN.
float NonNegative(float v) { return std::max(Finite(v), 0.0f); }

// Returns null when there is no runtime or no 2D module, so that callers such as the destructor
// can still run then.
Physics2DModule* ModuleOrNull() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->findModule<Physics2DModule>() : nullptr;
}

template <typename Def>
b2Joint* Make(const Joint2D::Bodies& b, Def& def) {
    def.collideConnected = b.collide;
    def.userData.pointer = b.owner;
    return b.world.CreateJoint(&def);
}

// Spring and distance joints keep their bodies at least this far apart.
constexpr float kMinDistance = 0.005f;

// NaN and infinity become 1; zero and negative values become 0.005.
float DistanceOrDefault(float v) { return std::max(Finite(v, 1.0f), kMinDistance); }

// A distance joint between the bodies at `distance`, measured first from
// the anchors' current places when `autoConfigure` asks for it.
b2DistanceJointDef DistanceDef(const Joint2D::Bodies& b, float& distance, bool autoConfigure) {
    // distance refers to the caller's field, so the measured value replaces the stored one at each
    // rebuild. Anchors 3 apart give 3, coinciding ones 0.005.
    if (autoConfigure) distance = std::max(b2Distance(b.worldOwn, b.worldConnected), kMinDistance);
    b2DistanceJointDef def;
    def.bodyA = b.own;
    def.bodyB = b.connected;
    def.localAnchorA = b.localOwn;
    def.localAnchorB = b.localConnected;
    def.length = distance;
    return def;
}

}  // namespace

Joint2D::~Joint2D() {
    // A joint still listed in the module must leave it before its memory goes.
    if (index_ >= 0)
        if (Physics2DModule* m = ModuleOrNull()) m->RemoveJoint(this);
}

void Joint2D::CopyFrom(const Component& original) { (void)original; }

void Joint2D::MarkDirty() {
    // Nothing is lost by returning early, as Rebuild reads the fields themselves when the joint is
    // made.
    if (index_ < 0) return;
    dirty_ = true;
    if (Physics2DModule* m = ModuleOrNull()) m->MarkDirty();
}

Rigidbody2D* Joint2D::attachedRigidbody() const { return gameObject()->GetComponent<Rigidbody2D>(); }

void Joint2D::set_connectedBody(Handle<Rigidbody2D> body) {
    connectedBody_ = body;
    MarkDirty();
}
void Joint2D::set_anchor(Vector2 v) {
    anchor_ = {Finite(v.x), Finite(v.y)};
    MarkDirty();
}
void Joint2D::set_connectedAnchor(Vector2 v) {
    connectedAnchor_ = {Finite(v.x), Finite(v.y)};
    MarkDirty();
}
void Joint2D::set_autoConfigureConnectedAnchor(bool v) {
    autoConfigureConnectedAnchor_ = v;
    MarkDirty();
}
void Joint2D::set_breakForce(float v) {
    // NaN would pass through clamp, so it is caught first. Infinity becomes kUnbreakable and
    // negative values 0. There is no MarkDirty because the Box2D joint does not hold this
    // threshold.
    breakForce_ = std::isnan(v) ? kUnbreakable : std::clamp(v, 0.0f, kUnbreakable);
}
void Joint2D::set_enableCollision(bool v) {
    enableCollision_ = v;
    MarkDirty();
}
void Joint2D::set_dampingRatio(float v) {
    dampingRatio_ = std::clamp(Finite(v), 0.0f, 1.0f);
    MarkDirty();
}
void Joint2D::set_frequency(float v) {
    frequency_ = NonNegative(v);
    MarkDirty();
}

Vector2 Joint2D::reactionForce() const {
    if (!joint_) return Vector2::zero();
    // Box2D keeps the impulse of a step and multiplies it by the inverse step time: at 0.02 s the
    // factor is 50, so an impulse of 2 reads as a force of 100.
    return ToVector2(joint_->GetReactionForce(1.0f / static_cast<float>(Runtime::Get().time().fixedDeltaTime)));
}

float Joint2D::reactionTorque() const {
    if (!joint_) return 0.0f;
    return joint_->GetReactionTorque(1.0f / static_cast<float>(Runtime::Get().time().fixedDeltaTime));
}

void Joint2D::OnEnable() { Physics2DModule::Get().AddJoint(this); }
void Joint2D::OnDisable() { Physics2DModule::Get().RemoveJoint(this); }

void Joint2D::DestroyJoint() {
    if (!joint_) return;
    b2Joint* j = joint_;
    // Cleared before the world destroys the joint, so joint() does not return a dying pointer.
    // Without a module only the pointer is dropped.
    joint_ = nullptr;
    if (Physics2DModule* m = ModuleOrNull()) m->world().DestroyJoint(j);
}

void Joint2D::Rebuild(Physics2DModule& module) {
    DestroyJoint();
    // Cleared even when the checks below leave the joint unmade.
    dirty_ = false;
    if (index_ < 0 || broken_) return;
    Rigidbody2D* own = gameObject()->GetComponent<Rigidbody2D>();
    Rigidbody2D* other = connectedBody_.get();
    // Box2D needs two different bodies. A connected body that has no b2Body yet means no joint,
    // not a joint to the world.
    if (!own || !own->body() || own == other || (other && !other->body())) return;
    b2Body* a = own->body();
    b2Body* b = other ? other->body() : module.staticBody();
    const b2Vec2 worldOwn = a->GetWorldPoint(ToB2(anchor_));
    // Assigned directly, since the setter would mark the joint dirty again. With the own anchor at
    // (3, 1) and an unrotated body at (1, 1), a hinge gets (2, 0), while a spring gets (0, 0) and
    // starts 2 long.
    if (autoConfigureConnectedAnchor_)
        connectedAnchor_ = other && AnchorsAtConnectedOrigin() ? Vector2::zero() : ToVector2(b->GetLocalPoint(worldOwn));
    // The connected anchor's world place is computed after the automatic update above, so
    // DistanceDef measures the anchor actually used.
    const Bodies bodies{module.world(), a, b, ToB2(anchor_), ToB2(connectedAnchor_),
                        worldOwn,       b->GetWorldPoint(ToB2(connectedAnchor_)), enableCollision_,
                        reinterpret_cast<uintptr_t>(this)};
    joint_ = Create(bodies);
}

// ---- spring and distance ----------------------------------------------------

void SpringJoint2D::set_distance(float v) {
    // With autoConfigureDistance_ on, the next Create measures again and overwrites this value.
    distance_ = DistanceOrDefault(v);
    MarkDirty();
}
void SpringJoint2D::set_autoConfigureDistance(bool v) {
    autoConfigureDistance_ = v;
    MarkDirty();
}

b2Joint* SpringJoint2D::Create(const Bodies& b) {
    b2DistanceJointDef def = DistanceDef(b, distance_, autoConfigureDistance_);
    // Opening the length range lets the joint swing about def.length. Stiffness follows from the
    // masses: a mass of 1 against a static body at 1 Hz gives (2 pi)^2, about 39.5. At frequency 0
    // equal limits make it rigid.
    if (frequency_ > 0.0f) {
        def.minLength = 0.0f;
        def.maxLength = b2_maxFloat;
        b2LinearStiffness(def.stiffness, def.damping, frequency_, dampingRatio_, b.own, b.connected);
    } else {
        def.minLength = def.maxLength = distance_;
    }
    return Make(b, def);
}

void DistanceJoint2D::set_distance(float v) {
    distance_ = DistanceOrDefault(v);
    MarkDirty();
}
void DistanceJoint2D::set_autoConfigureDistance(bool v) {
    autoConfigureDistance_ = v;
    MarkDirty();
}
void DistanceJoint2D::set_maxDistanceOnly(bool v) {
    maxDistanceOnly_ = v;
    MarkDirty();
}

b2Joint* DistanceJoint2D::Create(const Bodies& b) {
    b2DistanceJointDef def = DistanceDef(b, distance_, autoConfigureDistance_);
    // Reads distance_ only after DistanceDef, which may have just changed it. A distance of 3
    // allows 0 to 3 as a rope, or exactly 3 otherwise.
    def.minLength = maxDistanceOnly_ ? 0.0f : distance_;
    def.maxLength = distance_;
    return Make(b, def);
}

// ---- hinge ------------------------------------------------------------------

void HingeJoint2D::set_useMotor(bool v) {
    // Changed on the live joint, because a rebuild would take a new reference angle and jointAngle
    // would start again from 0. The cast holds since this class's Create makes a revolute joint.
    useMotor_ = v;
    if (auto* j = static_cast<b2RevoluteJoint*>(joint())) j->EnableMotor(v);
}
void HingeJoint2D::set_motor(JointMotor2D m) {
    motor_ = {Finite(m.motorSpeed), NonNegative(m.maxMotorTorque)};
    if (auto* j = static_cast<b2RevoluteJoint*>(joint())) {
        j->SetMotorSpeed(motor_.motorSpeed * Mathf::Deg2Rad);
        j->SetMaxMotorTorque(motor_.maxMotorTorque);
        // Sleeping bodies are not simulated, so both are woken for the motor to act on them.
        j->GetBodyA()->SetAwake(true);
        j->GetBodyB()->SetAwake(true);
    }
}
void HingeJoint2D::set_useLimits(bool v) {
    useLimits_ = v;
    if (auto* j = static_cast<b2RevoluteJoint*>(joint())) j->EnableLimit(v);
}
void HingeJoint2D::set_limits(JointAngleLimits2D l) {
    // Kept in the order given, but sorted for Box2D, which requires lower <= upper: min 30 and max
    // -10 become -10 to 30.
    limits_ = {Finite(l.min), Finite(l.max)};
    if (auto* j = static_cast<b2RevoluteJoint*>(joint()))
        j->SetLimits(std::min(limits_.min, limits_.max) * Mathf::Deg2Rad,
                     std::max(limits_.min, limits_.max) * Mathf::Deg2Rad);
}
float HingeJoint2D::jointAngle() const {
    auto* j = static_cast<b2RevoluteJoint*>(joint());
    // Box2D measures body B against body A, here this object against the connected one. If this
    // object turns from 10 to 40 degrees while the other stays still, the result is 30.
    return j ? j->GetJointAngle() * Mathf::Rad2Deg : 0.0f;
}
float HingeJoint2D::jointSpeed() const {
    auto* j = static_cast<b2RevoluteJoint*>(joint());
    return j ? j->GetJointSpeed() * Mathf::Rad2Deg : 0.0f;
}

b2Joint* HingeJoint2D::Create(const Bodies& b) {
    // Body A is the connected one, so the angle and the motor turn this
    // object against what it hangs on.
    b2RevoluteJointDef def;
    def.bodyA = b.connected;
    def.bodyB = b.own;
    def.localAnchorA = b.localConnected;
    def.localAnchorB = b.localOwn;
    // Makes the current pose angle 0, so the limits count from it. With this object at 30 degrees
    // and the other at 10, the reference is 20, in radians.
    def.referenceAngle = b.own->GetAngle() - b.connected->GetAngle();
    def.enableMotor = useMotor_;
    def.motorSpeed = motor_.motorSpeed * Mathf::Deg2Rad;
    def.maxMotorTorque = motor_.maxMotorTorque;
    def.enableLimit = useLimits_;
    def.lowerAngle = std::min(limits_.min, limits_.max) * Mathf::Deg2Rad;
    def.upperAngle = std::max(limits_.min, limits_.max) * Mathf::Deg2Rad;
    return Make(b, def);
}

// ---- fixed ------------------------------------------------------------------

b2Joint* FixedJoint2D::Create(const Bodies& b) {
    b2WeldJointDef def;
    def.bodyA = b.own;
    def.bodyB = b.connected;
    def.localAnchorA = b.localOwn;
    def.localAnchorB = b.localConnected;
    // Box2D expects body B's angle minus body A's; this object is body A here, so the order is the
    // reverse of the hinge's.
    def.referenceAngle = b.connected->GetAngle() - b.own->GetAngle();
    // Only the rotation becomes springy; the anchors stay held together. At frequency 0 the
    // stiffness keeps its default of 0, which Box2D treats as a rigid weld.
    if (frequency_ > 0.0f) b2AngularStiffness(def.stiffness, def.damping, frequency_, dampingRatio_, b.own, b.connected);
    return Make(b, def);
}

}  // namespace engine
