#pragma once
// The runtime's 3D physics world: one Bullet discrete dynamics world, the
// live colliders, bodies and joints, and the contact reports.
//
// Each fixed step (FrameStage::FixedStep, before FixedUpdate):
//   1. pending changes are built (new, changed and removed colliders,
//      bodies and joints);
//   2. static colliders, triggers and kinematic bodies move to their
//      transforms; dynamic bodies whose transform a script moved are
//      teleported there;
//   3. joints apply their forces, the world steps once by fixedDeltaTime;
//   4. dynamic bodies that moved write their pose to their transforms;
//   5. contacts are compared with the last step's and reported:
//      OnCollisionEnter / Stay / Exit (a Collision) and OnTriggerEnter /
//      Stay / Exit (the other Collider) go, as named messages, to every
//      component of both objects (and of the objects of their bodies, when
//      those differ), pair by pair in the order the colliders were enabled.
//      A collider disabled or destroyed while touching sends Exit to the
//      other side at the next step (the gone side gets nothing).
// Collision reports need a non-kinematic body on one side; trigger reports
// a body of any kind on one side.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
struct btOverlapFilterCallback;

namespace engine {

class Collider;
class Rigidbody;
class Joint;
class GameObject;

class PhysicsModule : public Module {
public:
    PhysicsModule();
    ~PhysicsModule() override;

    void OnFrameStage(FrameStage stage) override;
    void Start(Runtime&) override;
    void Stop(Runtime&) override;

    btDiscreteDynamicsWorld& world() const { return *world_; }

    Vector3 gravity() const { return gravity_; }
    void set_gravity(const Vector3& g);
    bool queriesHitTriggers = true;

    // Registration, from the components' OnEnable / OnDisable and setters.
    void Add(Collider* c);
    void Remove(Collider* c);
    void Changed(Collider* c);
    void Add(Rigidbody* b);
    void Remove(Rigidbody* b);
    void Changed(Rigidbody* b);
    void Add(Joint* j);
    void Remove(Joint* j);
    void Changed(Joint* j);

    // Builds what changed since the last build (queries call it first).
    void Flush();
    // Places followers and teleported bodies from their transforms.
    void SyncTransforms();
    // One whole fixed step (what FrameStage::FixedStep runs).
    void Step(float dt);

    // The collider of a collision object's child (index from Bullet's
    // contact or ray record; -1 for a shape that is no compound).
    static Collider* ColliderOf(const btCollisionObject* object, int childIndex);
    // The live colliders in the order they were enabled.
    const std::vector<Collider*>& colliders() const { return colliders_; }

    void IgnoreCollision(Collider* a, Collider* b, bool ignore);
    bool GetIgnoreCollision(const Collider* a, const Collider* b) const;
    void IgnoreLayerCollision(int a, int b, bool ignore);
    bool GetIgnoreLayerCollision(int a, int b) const;
    // Whether the broadphase may pair these two (filter of the world).
    bool MayPair(const btCollisionObject* a, const btCollisionObject* b) const;

private:
    struct Pair {
        std::uint64_t first, second;  // collider serials, first < second
        bool operator<(const Pair& o) const { return first != o.first ? first < o.first : second < o.second; }
    };
    struct Touch {
        Handle<Collider> a, b;
        bool trigger = false;
        bool seen = false;  // in the current step
        std::vector<ContactPoint> contacts;  // as seen from a
        Vector3 impulse;                     // on a
    };
    enum class Phase { Enter, Stay, Exit };

    void BuildCollider(Collider* c);
    void BuildBody(Rigidbody* b);
    void BuildJoint(Joint* j);
    void RemoveObject(btCollisionObject* object);
    void AddObject(Collider* c);
    void ReaddObjects(const std::vector<btCollisionObject*>& objects);
    void Forget(Collider* c);
    void WriteBack();
    void CollectContacts();
    void Report(const Touch& t, Phase phase);
    static Rigidbody* ReportBodyOf(Collider* c);
    static GameObject* SecondReceiverOf(Collider* c);
    // Whether a component of the collider's object, or of its body's,
    // can answer a named message.
    static bool Answers(Collider* c);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};

    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<Joint*> joints_;
    std::vector<Handle<Collider>> dirtyColliders_;
    std::vector<Handle<Rigidbody>> dirtyBodies_;
    std::vector<Handle<Joint>> dirtyJoints_;
    bool dirty_ = false;
    std::uint64_t nextSerial_ = 1;

    std::map<Pair, Touch> touching_;
    std::uint64_t touchingErasures_ = 0;  // pairs erased from touching_ so far
    // A step's report in order: an exit (index into the step's exits) or
    // a pair still in touching_ (key, and its place there).
    struct Due {
        Pair key;
        Phase phase;
        std::size_t exit;
        std::map<Pair, Touch>::iterator place;
    };
    std::vector<Touch> pendingExits_;  // of colliders that went away
    std::set<std::pair<int, int>> ignoredPairs_;  // collider instance ids, smaller first
    std::uint32_t layerIgnore_[32] = {};
    float lastStep_ = 0.0f;
    EventToken parentChanged_ = 0;
};

}  // namespace engine
