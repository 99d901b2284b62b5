/*
 * Keeps one Bullet world in step with the scene's colliders, rigidbodies and joints, and turns its
 * contacts into trigger and collision messages. A changed component is marked dirty; Flush later
 * builds colliders, then bodies, then joints, because each kind needs what the one before made. A
 * fixed step flushes, carries moved transforms into Bullet, simulates once, writes body poses back
 * and then reports contacts. User pointers on shapes and objects lead from Bullet back to the
 * components. Touching pairs are kept between steps in touching_, which is how Enter, Stay and
 * Exit are told apart.
 */
#include "engine/physics/PhysicsModule.h"

#include <algorithm>
#include <memory>

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/Bullet.h"

namespace engine {

VELOR_MODULE(PhysicsModule, 400);

using physics::FromBt;
using physics::Pose;
using physics::ToBt;

namespace {

// The collider a (possibly nested) shape of a contact belongs to: the
// first shape up the wrapper chain that a collider made.
Collider* ColliderOfWrapper(const btCollisionObjectWrapper* w) {
    // A mesh triangle or a body's compound has no user pointer of its own, so the walk passes over
    // it.
    for (; w != nullptr; w = w->m_parent)
        if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<Collider*>(p);
    return nullptr;
}

// No collider, or one without a material, counts as friction 0.6 and no bounce, both averaged.
// Each path sets all four outputs, which the caller passes in uninitialized.
void MaterialOf(const Collider* c, float& friction, PhysicMaterialCombine& fc, float& bounce,
                PhysicMaterialCombine& bc) {
    if (const PhysicMaterial* m = c ? c->sharedMaterial() : nullptr) {
        friction = m->dynamicFriction();
        fc = m->frictionCombine();
        bounce = m->bounciness();
        bc = m->bounceCombine();
    } else {
        friction = 0.6f;
        fc = PhysicMaterialCombine::Average;
        bounce = 0.0f;
        bc = PhysicMaterialCombine::Average;
    }
}

// The index among a compound's children of the child a contact's shape sits
// in; -1 when no compound is on the wrapper chain.
int CompoundChildOf(const btCollisionObjectWrapper* w) {
    // Stops at the first wrapper whose parent is a compound; its m_index is the child's number.
    // For a triangle of a mesh that is child 2, the walk starts at the triangle's wrapper, steps
    // up once to the mesh's and returns 2.
    for (; w != nullptr && w->m_parent != nullptr; w = w->m_parent)
        if (w->m_parent->getCollisionShape()->isCompound()) return w->m_index;
    return -1;
}

// Per contact: the two colliders' materials combined. Stateless, so one
// function serves every runtime's world. A concave child of a compound
// numbers the point by its own triangle; the point is renumbered by the
// child, which is what the contact report looks colliders up by.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
    // Without a compound the index stays as Bullet set it, since ColliderOf ignores it for a plain
    // shape.
    if (const int child = CompoundChildOf(w0); child >= 0) cp.m_index0 = child;
    if (const int child = CompoundChildOf(w1); child >= 0) cp.m_index1 = child;
    float f0, f1, b0, b1;
    PhysicMaterialCombine fc0, fc1, bc0, bc1;
    MaterialOf(ColliderOfWrapper(w0), f0, fc0, b0, bc0);
    MaterialOf(ColliderOfWrapper(w1), f1, fc1, b1, bc1);
    // These replace the values Bullet worked out from the two objects' own friction and
    // restitution.
    cp.m_combinedFriction = PhysicMaterial::Combine(f0, fc0, f1, fc1);
    cp.m_combinedRestitution = PhysicMaterial::Combine(b0, bc0, b1, bc1);
    return true;
}

// BuildCollider sets this flag on triggers: Bullet still finds their contacts, but the solver does
// not push anything apart for them.
bool IsTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// The user index tells which component type the user pointer holds, so it must be checked before
// the cast.
Rigidbody* BodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == physics::kBodyObject ? static_cast<Rigidbody*>(o->getUserPointer()) : nullptr;
}

// The body an object moves with: its own, or a trigger's attached one.
Rigidbody* MovingBodyOf(const btCollisionObject* o) {
    if (Rigidbody* b = BodyOf(o)) return b;
    if (o->getUserIndex() == physics::kColliderObject)
        return static_cast<Collider*>(o->getUserPointer())->attachedRigidbody();
    return nullptr;
}

GameObject* OwnerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == physics::kBodyObject) return static_cast<Rigidbody*>(o->getUserPointer())->gameObject();
    if (o->getUserIndex() == physics::kColliderObject) return static_cast<Collider*>(o->getUserPointer())->gameObject();
    return nullptr;
}

// Calls f for each collider whose shape is in the object: the children of a compound, or the one
// shape used directly. Shapes without a collider are skipped.
template <typename F>
void ForEachCollider(const btCollisionObject* o, F&& f) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(s);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            if (void* p = compound->getChildShape(i)->getUserPointer()) f(static_cast<Collider*>(p));
    } else if (void* p = s->getUserPointer()) {
        f(static_cast<Collider*>(p));
    }
}

// A transform's world pose; for a root object its local pose, read without
// building its matrix.
void WorldPose(const Transform* t, Vector3& p, Quaternion& q) {
    if (t->parent() == nullptr) {
        p = t->localPosition();
        q = t->localRotation();
    } else {
        p = t->position();
        q = t->rotation();
    }
}

// Exact equality works because the synced pose is read back from the transform after it is
// written, so rounding in the conversion from Bullet does not look like a move.
bool SamePose(const Vector3& p, const Quaternion& q, const Vector3& sp, const Quaternion& sq) {
    return p == sp && q.x == sq.x && q.y == sq.y && q.z == sq.z && q.w == sq.w;
}

}  // namespace

// Decides whether two objects with overlapping boxes may form a pair. A callback of this kind
// replaces Bullet's own group and mask test, so that test is made here first, in both directions,
// before MayPair looks at bodies, layers and ignored pairs.
struct PhysicsFilter : btOverlapFilterCallback {
    const PhysicsModule* module;
    explicit PhysicsFilter(const PhysicsModule* m) : module(m) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        return module->MayPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                               static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// The world holds plain pointers to the configuration, dispatcher, broadphase and solver, so they
// are made before it and must live as long as it does. The filter is installed while the world is
// still empty, so no pair forms without it. gContactAddedCallback is one global for the whole
// process; each module sets it to the same function.
PhysicsModule::PhysicsModule() {
    UseStage(FrameStage::FixedStep);
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    world_->setGravity(ToBt(gravity_));
    // Static objects move only when their transform does; their boxes are
    // updated then, not every step.
    world_->setForceUpdateAllAabbs(false);
    filter_ = std::make_unique<PhysicsFilter>(this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    gContactAddedCallback = &CombineMaterials;
}

// Constraints go before the objects because they refer to bodies. Both loops count down, taking
// the last entry each time, so no index still to come shifts.
PhysicsModule::~PhysicsModule() {
    // Components are gone by now; anything left belongs to nobody.
    for (int i = world_->getNumConstraints() - 1; i >= 0; --i) world_->removeConstraint(world_->getConstraint(i));
    btCollisionObjectArray& objects = world_->getCollisionObjectArray();
    for (int i = objects.size() - 1; i >= 0; --i) world_->removeCollisionObject(objects[i]);
}

void PhysicsModule::Start(Runtime& rt) {
    // An object moved under another parent may take colliders below it to
    // another body (or off one): they are rebuilt at the next flush.
    parentChanged_ = rt.transformParentChanged().Add([this](Transform* moved) {
        // With no collider registered there is nothing to mark, and the walk through the children
        // is spared.
        if (colliders_.empty()) return;
        for (Collider* c : moved->gameObject()->GetComponentsInChildren<Collider>()) Changed(c);
    });
}

// Pairs still touching get no Exit here. The erasure count goes up with the clear, as it does
// wherever a pair is erased, because CollectContacts relies on it to know whether its kept
// iterators still hold.
void PhysicsModule::Stop(Runtime& rt) {
    rt.transformParentChanged().Remove(parentChanged_);
    parentChanged_ = 0;
    touching_.clear();
    ++touchingErasures_;
    pendingExits_.clear();
}

void PhysicsModule::OnFrameStage(FrameStage stage) {
    if (stage == FrameStage::FixedStep) Step(Runtime::Get().time().fixedDeltaTime);
}

void PhysicsModule::set_gravity(const Vector3& g) {
    gravity_ = g;
    world_->setGravity(ToBt(g));
    for (Rigidbody* b : bodies_)
        if (b->inWorld_ && b->useGravity_) b->body_->activate();
}

// ---- registration -------------------------------------------------------

void PhysicsModule::Add(Collider* c) {
    if (c->registered_) return;
    c->registered_ = true;
    // Pairs in touching_ are keyed by serial. A collider removed and added again gets a new
    // number, so it counts as a new partner: its old pairs end with an Exit and new ones begin
    // with an Enter.
    c->serial_ = nextSerial_++;
    colliders_.push_back(c);
    Changed(c);
}

// Takes the collider out at once instead of at the next flush, as the component may be about to go
// away. Its touching pairs are moved to pendingExits_, to be reported in the next step.
void PhysicsModule::Remove(Collider* c) {
    if (!c->registered_) return;
    c->registered_ = false;
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
    Forget(c);
    // Bullet must not keep the shape or the object past this call.
    if (c->object_) {
        RemoveObject(c->object_.get());
        c->object_.reset();
    }
    if (Rigidbody* b = c->body_) {
        // Changed puts the body on its empty shape and drops its compound. That has to happen
        // before shape_ is freed below, or the body would still point at it.
        auto& list = b->colliders_;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        c->body_ = nullptr;
        Changed(b);
    }
    c->shape_.reset();
    // A handle to this collider may still wait in dirtyColliders_; Flush passes over it because
    // the flag is down.
    c->dirty_ = false;
}

// Marks the collider for the next flush, and queues it once however often it is called. An object
// of its own stays in the world with the old shape until BuildCollider replaces it.
void PhysicsModule::Changed(Collider* c) {
    if (!c->registered_) return;
    // The body holding the old shape lets go of it now.
    if (Rigidbody* b = c->body_) Changed(b);
    if (!c->dirty_) {
        c->dirty_ = true;
        dirtyColliders_.emplace_back(c);
    }
    dirty_ = true;
}

void PhysicsModule::Add(Rigidbody* b) {
    if (b->registered_) return;
    b->registered_ = true;
    bodies_.push_back(b);
    Changed(b);
    // Colliders below it now move with it.
    for (Collider* c : b->gameObject()->GetComponentsInChildren<Collider>()) Changed(c);
}

// Joints are released before the body leaves the world, since their constraints refer to it. The
// colliders are then cut loose and marked, so the next flush gives them to another body above them
// or makes them objects of their own.
void PhysicsModule::Remove(Rigidbody* b) {
    if (!b->registered_) return;
    b->registered_ = false;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
    for (Joint* j : joints_)
        if (j->own_ == b || j->connectedBody_.get() == b) Changed(j);
    for (Joint* j : joints_)
        if (j->own_ == b || j->connectedBody_.get() == b) {
            j->Release();
            j->own_ = nullptr;
        }
    if (b->inWorld_) {
        world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
    }
    b->body_->setCollisionShape(b->emptyShape_.get());
    b->compound_.reset();
    auto colliders = b->colliders_;
    b->colliders_.clear();
    for (Collider* c : colliders) {
        c->body_ = nullptr;
        c->childIndex_ = -1;
        Changed(c);
    }
    // Triggers are not in the body's list, as they never become part of its shape, so the walk
    // below the object marks them too. Colliders already marked are not queued twice.
    for (Collider* c : b->gameObject()->GetComponentsInChildren<Collider>()) Changed(c);
    b->dirty_ = false;
}

// Leaves the body on its empty shape with no compound, so its colliders' shapes can be replaced
// before the next flush. Further calls before then neither remove it from the world nor queue it a
// second time.
void PhysicsModule::Changed(Rigidbody* b) {
    if (!b->registered_) return;
    // Out of the world until rebuilt, so Bullet never holds a shape that
    // is about to change.
    if (b->inWorld_) {
        world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
    }
    b->body_->setCollisionShape(b->emptyShape_.get());
    b->compound_.reset();
    if (!b->dirty_) {
        b->dirty_ = true;
        dirtyBodies_.emplace_back(b);
    }
    // A constraint refers to both of its bodies, so joints at either end are rebuilt with this
    // one.
    for (Joint* j : joints_)
        if (j->own_ == b || j->connectedBody_.get() == b) Changed(j);
    dirty_ = true;
}

void PhysicsModule::Add(Joint* j) {
    if (j->registered_) return;
    j->registered_ = true;
    joints_.push_back(j);
    Changed(j);
}

void PhysicsModule::Remove(Joint* j) {
    if (!j->registered_) return;
    j->registered_ = false;
    joints_.erase(std::remove(joints_.begin(), joints_.end(), j), joints_.end());
    j->Release();
    j->own_ = nullptr;
    j->dirty_ = false;
}

// Releases the constraint at once and clears own_, which is how Step tells a built joint from a
// waiting one. BuildJoint sets it again.
void PhysicsModule::Changed(Joint* j) {
    if (!j->registered_) return;
    j->Release();
    j->own_ = nullptr;
    if (!j->dirty_) {
        j->dirty_ = true;
        dirtyJoints_.emplace_back(j);
    }
    dirty_ = true;
}

// ---- building -----------------------------------------------------------

void PhysicsModule::Flush() {
    // The flag goes down before the building starts, so a mark made meanwhile raises it again.
    // Each list is taken only when its turn comes: BuildCollider may mark bodies, and their joints
    // with them, and those are then built in this same flush.
    if (!dirty_) return;
    dirty_ = false;
    // Colliders first: they tell bodies what they hold.
    auto colliders = std::move(dirtyColliders_);
    dirtyColliders_.clear();
    // A handle gives null once its component is destroyed, and dirty_ is down when the component
    // was removed or already built through an earlier entry.
    for (auto& h : colliders)
        if (Collider* c = h.get(); c && c->dirty_) BuildCollider(c);
    auto bodies = std::move(dirtyBodies_);
    dirtyBodies_.clear();
    for (auto& h : bodies)
        if (Rigidbody* b = h.get(); b && b->dirty_) BuildBody(b);
    auto joints = std::move(dirtyJoints_);
    dirtyJoints_.clear();
    for (auto& h : joints)
        if (Joint* j = h.get(); j && j->dirty_) BuildJoint(j);
}

void PhysicsModule::RemoveObject(btCollisionObject* object) { world_->removeCollisionObject(object); }

// Bullet puts kinematic bodies in the static group by default, and that group's mask leaves itself
// out, so a solid static collider meets neither its like nor a kinematic body. A trigger has to
// notice kinematic bodies, so it joins the default group with the full mask; MayPair then refuses
// the pairs in which nothing has a Rigidbody.
void PhysicsModule::AddObject(Collider* c) {
    btCollisionObject* o = c->object_.get();
    if (c->isTrigger_) world_->addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    else
        world_->addCollisionObject(o, btBroadphaseProxy::StaticFilter,
                                   btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

// Lets go of the old pieces, builds a shape for the present scale and then goes one of two ways. A
// solid collider with an attached Rigidbody joins that body's list and marks it for rebuilding; a
// trigger, or a collider without a body, gets a static object of its own. The old object and body
// must drop the old shape before shape_ is assigned, since the assignment frees it.
void PhysicsModule::BuildCollider(Collider* c) {
    c->dirty_ = false;
    if (c->object_) {
        RemoveObject(c->object_.get());
        c->object_.reset();
    }
    if (Rigidbody* old = c->body_) {
        auto& list = old->colliders_;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        c->body_ = nullptr;
        Changed(old);
    }
    c->childIndex_ = -1;
    Transform* t = c->transform();
    c->syncedScale_ = t->lossyScale();
    c->shape_ = c->BuildShape(c->syncedScale_);
    // Without a shape the collider has neither object nor body, and stays out of the world until
    // it is marked again.
    if (!c->shape_) return;
    c->shape_->setUserPointer(c);
    Rigidbody* attached = c->attachedRigidbody();
    if (attached && !c->isTrigger_) {
        c->body_ = attached;
        attached->colliders_.push_back(c);
        Changed(attached);
        return;
    }
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(c->shape_.get());
    object->setUserPointer(c);
    object->setUserIndex(physics::kColliderObject);
    // A trigger is static to Bullet even below a moving body; SyncTransforms carries it along when
    // its transform has moved. Only solid objects ask for the material callback, as friction and
    // bounce mean nothing for contacts that are not solved.
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c->isTrigger_) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    object->setCollisionFlags(flags);
    Vector3 p;
    Quaternion q;
    c->ShapePose(p, q);
    object->setWorldTransform(Pose(p, q));
    c->syncedPosition_ = t->position();
    c->syncedRotation_ = t->rotation();
    c->object_ = std::move(object);
    AddObject(c);
}

// Gathers the built shapes of its colliders around the centre of mass, sets mass, flags and pose,
// and puts the body into the world. Flags, mass and gravity must be settled before addRigidBody,
// which picks the filter group by whether the body is dynamic and hands the world's gravity to
// bodies that take it.
void PhysicsModule::BuildBody(Rigidbody* b) {
    b->dirty_ = false;
    if (b->inWorld_) {
        world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
    }
    btRigidBody& body = *b->body_;
    Transform* t = b->transform();
    const Vector3 position = t->position();
    const Quaternion rotation = t->rotation();
    const Quaternion inverse = Quaternion::Inverse(rotation);

    struct Part {
        Collider* collider;
        Vector3 offset;
        Quaternion rotation;
        float volume;
    };
    std::vector<Part> parts;
    for (Collider* c : b->colliders_) {
        c->childIndex_ = -1;
        if (!c->shape_) continue;
        if (auto* mesh = dynamic_cast<MeshCollider*>(c); mesh && !mesh->convex() && !b->isKinematic_) {
            Debug::LogError("a MeshCollider that is not convex cannot move with a non-kinematic Rigidbody; "
                            "it is left out of the body",
                            c->gameObject());
            continue;
        }
        Vector3 p;
        Quaternion q;
        c->ShapePose(p, q);
        btVector3 lo, hi;
        // The size of the box in the shape's own frame serves as the part's weight. The floor of
        // 1e-9 keeps a flat shape from weighing nothing, so the total is above zero whenever there
        // is a part.
        c->shape_->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 size = hi - lo;
        parts.push_back({c, inverse * (p - position), inverse * q, std::max(size.x() * size.y() * size.z(), 1e-9f)});
    }

    // Unless set by hand, the centre of mass is the mean of the part offsets weighted by box
    // volume. Volumes 1 and 2 at x = 0 and x = 3 give (0 * 1 + 3 * 2) / 3 = 2. With no parts it is
    // the body's origin.
    if (!b->comByHand_) {
        Vector3 sum;
        float total = 0.0f;
        for (const Part& part : parts) {
            sum += part.offset * part.volume;
            total += part.volume;
        }
        b->com_ = total > 0.0f ? sum / total : Vector3::zero();
    }

    b->compound_.reset();
    btCollisionShape* shape = b->emptyShape_.get();
    // One unrotated part within a millionth of a unit of the centre of mass needs no compound; its
    // shape is used directly and its childIndex_ stays -1. The small tolerance absorbs rounding
    // from the weighted mean.
    if (parts.size() == 1 && (parts[0].offset - b->com_).sqrMagnitude() < 1e-12f &&
        parts[0].rotation == Quaternion::identity()) {
        shape = parts[0].collider->shape_.get();
    } else if (!parts.empty()) {
        // Bullet takes a body's origin as its centre of mass, so each child is shifted back by
        // com_. Children are added in the order of parts, which makes i the child's index.
        b->compound_ = std::make_unique<btCompoundShape>();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            b->compound_->addChildShape(Pose(parts[i].offset - b->com_, parts[i].rotation),
                                        parts[i].collider->shape_.get());
            parts[i].collider->childIndex_ = static_cast<int>(i);
        }
        shape = b->compound_.get();
    }
    body.setCollisionShape(shape);

    int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    btVector3 inertia(0, 0, 0);
    // Bullet treats zero mass as immovable, so only its target or transform moves a kinematic
    // body. Old velocities are cleared and sleeping is turned off.
    if (b->isKinematic_) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setMassProps(0.0f, inertia);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (!parts.empty()) shape->calculateLocalInertia(b->mass_, inertia);
        // With no parts the inertia is still zero, which Bullet reads as a body that cannot be
        // turned. It then gets that of a solid unit cube, mass / 6 on each axis: 0.5 for a mass of
        // 3.
        if (inertia.isZero()) inertia = btVector3(1, 1, 1) * (b->mass_ / 6.0f);
        body.setMassProps(b->mass_, inertia);
        // activate does not override DISABLE_DEACTIVATION, so a body that was kinematic needs its
        // state forced or it could never sleep again.
        if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    body.setCollisionFlags(flags);
    // The flag keeps addRigidBody from giving the body the world's gravity. The zero below clears
    // what an earlier stay in the world may have left.
    if (b->useGravity_) body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    // Bullet's pose is that of the centre of mass, not of the transform. An unrotated body at (2,
    // 0, 0) with com_ (0, 1, 0) is placed at (2, 1, 0); WriteBack takes the offset off again.
    const btTransform pose = Pose(position + rotation * b->com_, rotation);
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    body.updateInertiaTensor();
    WorldPose(t, b->syncedPosition_, b->syncedRotation_);
    b->syncedScale_ = t->lossyScale();
    world_->addRigidBody(&body);
    b->inWorld_ = true;
    b->ApplyFactors();
    // No step has a length of -1, so the next Step applies the damping anew.
    b->dampingStep_ = -1.0f;
}

// Builds the constraint once the bodies it needs are in the world; until then it returns with own_
// null. A missing Rigidbody is logged only the first time.
void PhysicsModule::BuildJoint(Joint* j) {
    j->dirty_ = false;
    Rigidbody* own = j->gameObject()->GetComponent<Rigidbody>();
    if (!own || !own->inWorld_) {
        if (!own && !j->warned_) {
            j->warned_ = true;
            Debug::LogError("a joint needs a Rigidbody on its object", j->gameObject());
        }
        return;
    }
    if (Rigidbody* other = j->connectedBody_.get(); other && !other->inWorld_) return;
    // The connected anchor is put at the same world point as anchor_: in the other body's space,
    // or in world space when there is none. For a point at (1, 2, 0) and an unrotated, unscaled
    // body at (1, 0, 0) it is (0, 2, 0). configured_ keeps that first result through later
    // rebuilds, when the bodies may have moved apart.
    if (j->autoConfigure_ && !j->configured_) {
        const Vector3 world = j->transform()->TransformPoint(j->anchor_);
        Rigidbody* other = j->connectedBody_.get();
        j->connectedAnchor_ = other ? other->transform()->InverseTransformPoint(world) : world;
        j->configured_ = true;
    }
    j->own_ = own;
    j->Build(*own);
}

// ---- stepping -----------------------------------------------------------

void PhysicsModule::SyncTransforms() {
    // The first flush makes sure the loops see finished objects; the last one rebuilds what the
    // loops marked because of a new scale.
    Flush();
    for (Collider* c : colliders_) {
        // A collider that is part of a body has no object of its own and is placed through that
        // body.
        if (!c->object_) continue;
        Transform* t = c->gameObject()->transform();
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        if (p == c->syncedPosition_ && q.x == c->syncedRotation_.x && q.y == c->syncedRotation_.y &&
            q.z == c->syncedRotation_.z && q.w == c->syncedRotation_.w)
            continue;
        // A shape is built for one scale, so a new scale needs a new shape; BuildCollider takes
        // over the new pose as well.
        if (t->lossyScale() != c->syncedScale_) {
            BuildCollider(c);
            continue;
        }
        c->syncedPosition_ = p;
        c->syncedRotation_ = q;
        Vector3 sp;
        Quaternion sq;
        c->ShapePose(sp, sq);
        c->object_->setWorldTransform(Pose(sp, sq));
        // The constructor turned off the update of static objects' boxes in each step, so without
        // this call the broadphase would go on looking for the collider at its old place.
        world_->updateSingleAabb(c->object_.get());
    }
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        Transform* t = b->gameObject()->transform();
        btRigidBody& body = *b->body_;
        // Only the world transform is set, not the interpolation one. Bullet gets a kinematic
        // body's velocity from the difference of the two, so bodies touched on the way are pushed
        // and carried rather than jumped through. The transform itself follows in WriteBack.
        if (b->hasMoveTarget_) {
            body.setWorldTransform(Pose(b->movePosition_ + b->moveRotation_ * b->com_, b->moveRotation_));
            continue;
        }
        Vector3 p;
        Quaternion q;
        WorldPose(t, p, q);
        if (SamePose(p, q, b->syncedPosition_, b->syncedRotation_)) continue;
        if (t->lossyScale() != b->syncedScale_) {
            Changed(b);
            for (Collider* c : std::vector<Collider*>(b->colliders_)) Changed(c);
            continue;
        }
        b->syncedPosition_ = p;
        b->syncedRotation_ = q;
        const btTransform pose = Pose(p + q * b->com_, q);
        body.setWorldTransform(pose);
        // For a dynamic body a moved transform is a jump: the interpolation pose jumps too, and
        // the body is woken, since it may have been asleep at its old place. A kinematic body
        // keeps the old interpolation pose, so the move gives it a velocity.
        if (!b->isKinematic_) {
            body.setInterpolationWorldTransform(pose);
            body.activate(true);
        }
    }
    Flush();
}

// Runs one fixed step in an order that matters: transforms go in before the simulation, poses come
// out after it, and contacts are reported last, so that message handlers find the new poses.
void PhysicsModule::Step(float dt) {
    SyncTransforms();
    // The damping is set for one step length, so a new length makes it stale on each body.
    if (dt != lastStep_) {
        lastStep_ = dt;
        for (Rigidbody* b : bodies_) b->dampingStep_ = -1.0f;
    }
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        if (b->dampingStep_ != dt) b->ApplyDamping(dt);
        // Kept for the reports: the solver changes the velocity during the step, and
        // relativeVelocity is meant to show it from before the impact.
        b->velocityBeforeStep_ = FromBt(b->body_->getLinearVelocity());
    }
    for (Joint* j : joints_)
        if (j->own_) j->BeforeStep(*j->own_);
    // With 0 as the substep limit Bullet makes one step of exactly dt, without cutting it into its
    // own fixed steps.
    world_->stepSimulation(dt, 0);
    WriteBack();
    CollectContacts();
}

void PhysicsModule::WriteBack() {
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        Transform* t = b->gameObject()->transform();
        if (b->isKinematic_) {
            // Without a target the transform leads and the body follows it, so there is nothing to
            // write. A target is used up by one step.
            if (!b->hasMoveTarget_) continue;
            b->hasMoveTarget_ = false;
            t->SetPositionAndRotation(b->movePosition_, b->moveRotation_);
        } else {
            const btRigidBody& body = *b->body_;
            // A sleeping body has not moved, so its transform is left alone.
            if (!body.isActive()) continue;
            const btTransform& pose = body.getWorldTransform();
            const Quaternion q = FromBt(pose.getRotation());
            const Vector3 p = FromBt(pose.getOrigin()) - q * b->com_;
            if (t->parent() == nullptr) t->SetLocalPositionAndRotation(p, q);
            else t->SetPositionAndRotation(p, q);
        }
        // The pose is read back from the transform rather than taken from Bullet, so the next
        // SyncTransforms does not mistake rounding for a move made by code.
        WorldPose(t, b->syncedPosition_, b->syncedRotation_);
    }
}

// ---- contacts -----------------------------------------------------------

Collider* PhysicsModule::ColliderOf(const btCollisionObject* object, int childIndex) {
    // For a compound the index is the child number that CombineMaterials left in the contact
    // point; a plain shape ignores it. An index out of range gives null, and CollectContacts then
    // skips the manifold.
    const btCollisionShape* s = object->getCollisionShape();
    if (s->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(s);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        s = compound->getChildShape(childIndex);
    }
    return static_cast<Collider*>(s->getUserPointer());
}

// First gathers this step's contacts: known pairs are refreshed in touching_, new ones wait in
// fresh. Then both are merged by key into a list of due reports, with pairs no longer seen taken
// out as exits. Messages go out only after that, because handlers may change touching_ while they
// run.
void PhysicsModule::CollectContacts() {
    for (auto& [key, t] : touching_) t.seen = false;
    std::map<Pair, Touch> fresh;
    const int manifolds = dispatcher_->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
        const int n = manifold->getNumContacts();
        // Bullet keeps a manifold while the boxes overlap, so one without points means the shapes
        // do not touch.
        if (n == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        const btManifoldPoint& first = manifold->getContactPoint(0);
        Collider* c0 = ColliderOf(o0, first.m_index0);
        Collider* c1 = ColliderOf(o1, first.m_index1);
        if (!c0 || !c1 || c0 == c1) continue;
        const bool trigger = IsTriggerObject(o0) || IsTriggerObject(o1);
        if (!trigger) {
            // A collision report needs a body the solver moves.
            const Rigidbody* b0 = BodyOf(o0);
            const Rigidbody* b1 = BodyOf(o1);
            if (!(b0 && !b0->isKinematic()) && !(b1 && !b1->isKinematic())) continue;
        }
        // Bullet may give the two objects in either order; the lower serial is made a, so a pair
        // has one key. Serials 7 and 4 give the key {4, 7} with the colliders swapped.
        const bool swap = c0->serial_ > c1->serial_;
        const Pair key{swap ? c1->serial_ : c0->serial_, swap ? c0->serial_ : c1->serial_};
        auto found = touching_.find(key);
        Touch* t;
        if (found != touching_.end()) {
            t = &found->second;
            // The first manifold of a known pair clears what the last step left; further manifolds
            // of the same pair add to it.
            if (!t->seen) {
                t->contacts.clear();
                t->impulse = Vector3::zero();
            }
        } else {
            auto [it, added] = fresh.try_emplace(key);
            t = &it->second;
            if (added) {
                t->a = swap ? c1 : c0;
                t->b = swap ? c0 : c1;
                t->trigger = trigger;
            }
        }
        t->seen = true;
        if (trigger) continue;
        // Seen from a: the normal points from b towards a.
        const float sign = swap ? -1.0f : 1.0f;
        for (int i = 0; i < n; ++i) {
            const btManifoldPoint& p = manifold->getContactPoint(i);
            ContactPoint cp;
            cp.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
            cp.normal = FromBt(p.m_normalWorldOnB) * sign;
            cp.separation = p.getDistance();
            cp.thisCollider = t->a;
            cp.otherCollider = t->b;
            t->contacts.push_back(cp);
            // The sum is the push on a along the normals; friction is not in it.
            t->impulse += cp.normal * p.getAppliedImpulse();
        }
    }

    // Reports in pair order: the colliders' enabling order. Pairs still
    // touching are read from the map when their turn comes (a handler may
    // have ended one meanwhile: it then waits for its Exit).
    std::vector<Touch> exits = std::move(pendingExits_);
    pendingExits_.clear();
    std::vector<Due> due;
    due.reserve(exits.size() + touching_.size() + fresh.size());
    // Exits left from colliders removed since the last collection come first. An Exit is found by
    // its index in exits, so its key and place are only fillers.
    for (std::size_t i = 0; i < exits.size(); ++i) due.push_back({Pair{0, 0}, Phase::Exit, i, touching_.end()});
    auto old = touching_.begin();
    auto add = fresh.begin();
    // Both maps are sorted, so this is a plain merge. With {1, 2} still seen, {3, 4} no longer
    // seen and {2, 5} new, the reports are Stay {1, 2}, Enter {2, 5}, Exit {3, 4}.
    while (old != touching_.end() || add != fresh.end()) {
        if (add == fresh.end() || (old != touching_.end() && old->first < add->first)) {
            if (old->second.seen) {
                due.push_back({old->first, Phase::Stay, 0, old});
                ++old;
            } else {
                due.push_back({old->first, Phase::Exit, exits.size(), touching_.end()});
                exits.push_back(std::move(old->second));
                old = touching_.erase(old);
                ++touchingErasures_;
            }
        } else {
            // The new key is smaller than that of old, or old is at the end, so the loop does not
            // meet the inserted pair again. Inserting leaves the iterators already stored in due
            // valid.
            due.push_back({add->first, Phase::Enter, 0, touching_.insert(touching_.end(), std::move(*add))});
            ++add;
        }
    }
    // Handlers may end pairs (a collider disabled, destroyed): the kept
    // places hold only while no pair was erased, else the key is looked up.
    const std::uint64_t erasures = touchingErasures_;
    for (std::size_t i = 0; i < due.size(); ++i) {
        const Due d = due[i];
        if (d.phase == Phase::Exit) {
            Report(exits[d.exit], Phase::Exit);
        } else if (auto it = erasures == touchingErasures_ ? d.place : touching_.find(d.key); it != touching_.end()) {
            if (!Answers(it->second.a.get()) && !Answers(it->second.b.get())) {
                // Nobody to tell: the contacts are spent here, and their
                // storage stays for the next step.
                it->second.contacts.clear();
                continue;
            }
            // A copy, as handlers may change the map; the contacts move out
            // (the next step fills them afresh).
            Touch t;
            t.a = it->second.a;
            t.b = it->second.b;
            t.trigger = it->second.trigger;
            t.impulse = it->second.impulse;
            t.contacts = std::move(it->second.contacts);
            it->second.contacts.clear();
            Report(t, d.phase);
        }
    }
}

// Ends each pair the collider is part of and keeps it for an Exit at the next collection. The
// raised count tells a CollectContacts that is still delivering to look pairs up by key.
void PhysicsModule::Forget(Collider* c) {
    for (auto it = touching_.begin(); it != touching_.end();) {
        if (it->first.first == c->serial_ || it->first.second == c->serial_) {
            pendingExits_.push_back(std::move(it->second));
            it = touching_.erase(it);
            ++touchingErasures_;
        } else {
            ++it;
        }
    }
}

Rigidbody* PhysicsModule::ReportBodyOf(Collider* c) {
    // A solid collider's body is the one its shape is part of; a trigger's
    // is looked up.
    if (!c) return nullptr;
    return c->body_ ? c->body_ : (c->isTrigger_ ? c->attachedRigidbody() : nullptr);
}

// A collider's reports go to its object and, when that is another one, to
// its body's object.
GameObject* PhysicsModule::SecondReceiverOf(Collider* c) {
    // Here c must not be null, although ReportBodyOf accepts that. A body on the collider's own
    // object gives null, so that object is not told twice.
    Rigidbody* body = ReportBodyOf(c);
    GameObject* bodyObject = body ? body->gameObject() : nullptr;
    return bodyObject != c->gameObject() ? bodyObject : nullptr;
}

// Lets the callers skip building a report nobody would receive. A collider destroyed meanwhile
// arrives as null and answers no.
bool PhysicsModule::Answers(Collider* c) {
    if (!c) return false;
    if (c->gameObject()->AnswersMessages()) return true;
    GameObject* second = SecondReceiverOf(c);
    return second && second->AnswersMessages();
}

void PhysicsModule::Report(const Touch& t, Phase phase) {
    Collider* a = t.a.get();
    Collider* b = t.b.get();
    static constexpr const char* kTrigger[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    static constexpr const char* kCollision[] = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};
    // The phase's number picks the message name, so Phase has to count Enter, Stay, Exit from 0 as
    // the tables do.
    const int index = static_cast<int>(phase);

    auto deliver = [](Collider* self, const char* method, const Variant& arg) {
        if (!self) return;
        GameObject* go = self->gameObject();
        // Taken before the first message, since its handler may destroy the collider or the body's
        // object.
        Handle<GameObject> second(SecondReceiverOf(self));
        go->SendMessage(method, arg, SendMessageOptions::DontRequireReceiver);
        if (GameObject* other = second.get()) other->SendMessage(method, arg, SendMessageOptions::DontRequireReceiver);
    };

    // A side where no component can answer gets nothing built.
    if (t.trigger) {
        // The handler on a's side may destroy b, so b is read again through a handle before its
        // turn. For the same reason a is read afresh when it is passed to b.
        Handle<Collider> hb(b);
        if (Answers(a)) deliver(a, kTrigger[index], Variant(b));
        if (Collider* bb = hb.get(); Answers(bb)) deliver(bb, kTrigger[index], Variant(t.a.get()));
        return;
    }
    auto record = [&](Collider* self, Collider* other, bool mirrored) {
        auto c = std::make_shared<Collision>();
        c->collider = other;
        Rigidbody* ob = ReportBodyOf(other);
        Rigidbody* sb = ReportBodyOf(self);
        c->rigidbody = ob;
        // This is the other's velocity as seen from self: -2 against 3 along x gives -5. A side
        // without a body counts as standing still.
        const Vector3 vo = ob ? ob->velocityBeforeStep_ : Vector3::zero();
        const Vector3 vs = sb ? sb->velocityBeforeStep_ : Vector3::zero();
        c->relativeVelocity = vo - vs;
        // The touch is stored as a sees it; for b the impulse, the normals and the two collider
        // roles are all turned round.
        c->impulse = mirrored ? -t.impulse : t.impulse;
        c->contacts = t.contacts;
        if (mirrored)
            for (ContactPoint& p : c->contacts) {
                p.normal = -p.normal;
                std::swap(p.thisCollider, p.otherCollider);
            }
        return c;
    };
    Handle<Collider> hb(b);
    if (Answers(a)) deliver(a, kCollision[index], Variant(record(a, b, false)));
    if (Collider* bb = hb.get(); Answers(bb)) deliver(bb, kCollision[index], Variant(record(bb, t.a.get(), true)));
}

// ---- filtering ----------------------------------------------------------

bool PhysicsModule::MayPair(const btCollisionObject* a, const btCollisionObject* b) const {
    // Refuses pairs in the broadphase, before any contact is computed. At least one side must move
    // with a Rigidbody, and a pair without a trigger needs one that is not kinematic. Layers and
    // ignored collider pairs are asked after that.
    const Rigidbody* ba = MovingBodyOf(a);
    const Rigidbody* bb = MovingBodyOf(b);
    if (!ba && !bb) return false;
    if (!IsTriggerObject(a) && !IsTriggerObject(b)) {
        const Rigidbody* oa = BodyOf(a);
        const Rigidbody* ob = BodyOf(b);
        if (!(oa && !oa->isKinematic()) && !(ob && !ob->isKinematic())) return false;
    }
    const GameObject* ga = OwnerOf(a);
    const GameObject* gb = OwnerOf(b);
    if (ga && gb && GetIgnoreLayerCollision(ga->layer(), gb->layer())) return false;
    // The broadphase pairs whole objects, so one ignored pair among their colliders refuses the
    // two objects.
    if (!ignoredPairs_.empty()) {
        bool ignored = false;
        ForEachCollider(a, [&](Collider* ca) {
            ForEachCollider(b, [&](Collider* cb) { ignored = ignored || GetIgnoreCollision(ca, cb); });
        });
        if (ignored) return false;
    }
    return true;
}

void PhysicsModule::ReaddObjects(const std::vector<btCollisionObject*>& objects) {
    // Taking an object out and back drops its pairs; the filter then
    // decides each pair afresh.
    for (btCollisionObject* o : objects) {
        // An object without a broadphase handle is not in the world and must not be put there.
        if (o->getBroadphaseHandle() == nullptr) continue;
        // Read before the removal, which destroys the handle. Passing them back keeps the object
        // in the group it was first added with.
        const int group = o->getBroadphaseHandle()->m_collisionFilterGroup;
        const int mask = o->getBroadphaseHandle()->m_collisionFilterMask;
        if (auto* body = btRigidBody::upcast(o)) {
            world_->removeRigidBody(body);
            world_->addRigidBody(body, group, mask);
        } else {
            world_->removeCollisionObject(o);
            world_->addCollisionObject(o, group, mask);
        }
    }
}

// The flush comes first so that the objects looked up below are the ones now in the world. The key
// holds the smaller id first, so ids 9 and 4 in either order become {4, 9}.
void PhysicsModule::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    if (!a || !b || a == b) return;
    Flush();
    const std::pair<int, int> key = std::minmax(a->GetInstanceID(), b->GetInstanceID());
    if (ignore) ignoredPairs_.insert(key);
    else ignoredPairs_.erase(key);
    const auto ObjectOf = [](Collider* c) -> btCollisionObject* {
        if (c->object_) return c->object_.get();
        if (Rigidbody* body = c->attachedRigidbody(); body && body->inWorld_) return &body->body();
        return nullptr;
    };
    std::vector<btCollisionObject*> objects;
    if (btCollisionObject* o = ObjectOf(a)) objects.push_back(o);
    if (btCollisionObject* o = ObjectOf(b)) objects.push_back(o);
    ReaddObjects(objects);
}

bool PhysicsModule::GetIgnoreCollision(const Collider* a, const Collider* b) const {
    if (!a || !b) return false;
    return ignoredPairs_.count(std::minmax(a->GetInstanceID(), b->GetInstanceID())) != 0;
}

// The table is kept symmetric, so a lookup works in either order: ignoring layers 3 and 5 sets bit
// 5 in entry 3 and bit 3 in entry 5. Asking for the present state returns early and spares the
// re-adding.
void PhysicsModule::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) throw ArgumentError("layers are numbered 0 to 31");
    if (GetIgnoreLayerCollision(a, b) == ignore) return;
    const auto bitA = 1u << a, bitB = 1u << b;
    if (ignore) {
        layerIgnore_[a] |= bitB;
        layerIgnore_[b] |= bitA;
    } else {
        layerIgnore_[a] &= ~bitB;
        layerIgnore_[b] &= ~bitA;
    }
    Flush();
    std::vector<btCollisionObject*> objects;
    btCollisionObjectArray& all = world_->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
        // Only pairs with an object on one of the two layers can be decided differently now, so
        // the others stay in place.
        const GameObject* go = OwnerOf(all[i]);
        if (go && (go->layer() == a || go->layer() == b)) objects.push_back(all[i]);
    }
    ReaddObjects(objects);
}

// A number outside 0 to 31 is answered with false here, not with an error as in
// IgnoreLayerCollision, and the check also keeps the index and shift in range.
bool PhysicsModule::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (layerIgnore_[a] >> b) & 1u;
}

}  // namespace engine
