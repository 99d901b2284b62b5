#pragma once
// The runtime's 2D physics world: one Box2D world, the bodies, colliders
// and joints living in it, the query and layer settings, and the contact
// state between fixed steps. Each fixed step (before FixedUpdate) it reads
// moved transforms, steps the world by Time.fixedDeltaTime, writes the
// bodies' poses back, delivers contact messages and breaks joints.
// Internal to engine/physics: components and Physics2D reach it.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "engine/core/Event.h"
#include "engine/core/Module.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/physics/Physics2D.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class Joint2D;
class GameObject;
class Component;

enum class SyncMode2D {
    Structure,  // shapes, bodies and joints that changed
    Step,       // and transforms moved by code (kinematic bodies move there in the step)
    Teleport,   // and transforms moved by code, every body taken there at once
};

class Physics2DModule final : public Module {
public:
    Physics2DModule();
    ~Physics2DModule() override;

    void Start(Runtime&) override;
    void Stop(Runtime&) override;
    void OnFrameStage(FrameStage stage) override;

    // The current runtime's module.
    static Physics2DModule& Get();
    // A material changed: colliders refresh their fixtures at the next sync
    // (safe without a runtime).
    static void MaterialsChanged();

    b2World& world() { return *world_; }
    b2Body* staticBody() const { return static_; }

    // ---- membership (components call these) ----------------------------
    void AddBody(Rigidbody2D* body);
    void RemoveBody(Rigidbody2D* body);
    void AddCollider(Collider2D* collider);
    void RemoveCollider(Collider2D* collider);
    void AddJoint(Joint2D* joint);
    void RemoveJoint(Joint2D* joint);
    // Something needs building before the next query or step.
    void MarkDirty() { dirty_ = true; }
    // The colliders below `root` (itself included) may have a new body.
    void ReattachColliders(GameObject* root);

    void Sync(SyncMode2D mode);
    void Step(float dt);

    // ---- settings ------------------------------------------------------
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    bool autoSimulation = true;
    bool IgnoredLayers(int a, int b) const { return ((layerMatrix_[a & 31] >> (b & 31)) & 1u) != 0; }
    void SetIgnoredLayers(int a, int b, bool ignore);
    bool IgnoredPair(const Collider2D* a, const Collider2D* b) const;
    void SetIgnoredPair(Collider2D* a, Collider2D* b, bool ignore);
    // Re-asks the filter for the contacts of these fixtures (or all).
    void Refilter(Collider2D* only = nullptr);

private:
    class Listener;
    struct PairKey {
        int a, b;  // instance ids, a < b
        auto operator<=>(const PairKey&) const = default;
    };
    struct ContactPointData {
        Vector2 point, normal;  // normal from a to b
        float separation;
    };
    struct PairState {
        PairKey key;
        Handle<Collider2D> a, b;
        Handle<GameObject> goA, goB;
        Handle<Rigidbody2D> rbA, rbB;
        bool trigger = false;
        int firstPoint = 0, pointCount = 0;  // in the step's points
        Vector2 velocityA, velocityB;
    };
    enum class Phase { Enter, Stay, Exit };
    struct ContactEvent {
        Phase phase;
        std::size_t pair;
        bool previous;  // the pair is in the last step's list
    };
    struct BeginVelocity {
        PairKey key;
        Vector2 a, b;
    };

    template <typename T>
    static void List(std::vector<T*>& list, T* item);
    template <typename T>
    static void Unlist(std::vector<T*>& list, T* item);
    void CollectContacts();
    void WritePoses();
    void UpdateContacts();
    void Deliver(Phase phase, const PairState& pair, bool sideA);
    // SendMessage's delivery without its copies: every component of a live,
    // active object, each checked before its turn.
    void Send(GameObject* go, const char* method, Object* arg);
    void BreakJoints(float dt);

    std::unique_ptr<b2World> world_;
    std::unique_ptr<Listener> listener_;
    b2Body* static_ = nullptr;
    std::vector<Rigidbody2D*> bodies_;
    std::vector<Collider2D*> colliders_;
    std::vector<Joint2D*> joints_;
    bool dirty_ = false;
    bool materialsChanged_ = false;
    std::array<std::uint32_t, 32> layerMatrix_{};
    std::set<std::pair<int, int>> ignoredPairs_;
    bool anyFilter_ = false;  // ignored layers or pairs exist
    // Box2D's touching contacts, kept by Begin/EndContact.
    std::vector<b2Contact*> touchingContacts_;
    // Touching collider pairs, by key: this step's and the last one's.
    std::vector<PairState> touching_, previous_;
    std::vector<ContactPointData> points_;
    std::vector<std::pair<PairKey, b2Contact*>> scratch_;
    std::vector<ContactEvent> events_;
    std::vector<Handle<Component>> receivers_;
    std::vector<ContactPoint2D> contactBuffer_;
    EventToken parentChanged_ = 0;
    // Velocities of pairs as their contact began, inside the step.
    std::vector<BeginVelocity> beginVelocities_;
    bool stepping_ = false;
    std::vector<std::pair<int, Rigidbody2D*>> nested_;  // bodies under other objects, by depth
    friend class Listener;
};

}  // namespace engine
