/*
 * Owns the Box2D world and keeps it in step with the engine's bodies, colliders and joints.
 * Components join and leave through the Add and Remove calls, which mostly just mark things dirty;
 * Sync later does the rebuilding in one pass. Step is the main path: Sync, the world step, writing
 * poses back to transforms, comparing contacts with those of the step before, then breaking
 * overloaded joints. The listener feeds that comparison from inside the world step. Messages go
 * out only after Box2D has finished, so receivers may destroy objects, and the code reaches those
 * objects through handles.
 */
#include "engine/physics/Physics2DModule.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/Box2DUtil.h"

namespace engine {

VELOR_MODULE(Physics2DModule, 360);

using namespace physics2d;

// Box2D's callbacks: the layer and pair filter, the velocities of contacts
// as they begin, and the fixtures and joints Box2D destroys with a body.
class Physics2DModule::Listener final : public b2ContactFilter,
                                        public b2ContactListener,
                                        public b2DestructionListener {
public:
    explicit Listener(Physics2DModule& m) : module(m) {}
    Physics2DModule& module;

    // Box2D's own filter decides first. anyFilter_ stays false until some layer or pair setting is
    // made, which spares the collider lookups in worlds that never use one.
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        if (!b2ContactFilter::ShouldCollide(fa, fb)) return false;
        if (!module.anyFilter_) return true;
        Collider2D* a = ColliderOf(fa);
        Collider2D* b = ColliderOf(fb);
        if (!a || !b) return true;
        if (module.IgnoredLayers(a->gameObject()->layer(), b->gameObject()->layer())) return false;
        return !module.IgnoredPair(a, b);
    }
    // The contact is listed before the collider check, so the list matches what EndContact will
    // later remove. The velocities are read here because the solver changes them afterwards. They
    // are swapped together with the colliders, so the key has the smaller id first, as in
    // CollectContacts.
    void BeginContact(b2Contact* contact) override {
        module.touchingContacts_.push_back(contact);
        Collider2D* a = ColliderOf(contact->GetFixtureA());
        Collider2D* b = ColliderOf(contact->GetFixtureB());
        if (!a || !b) return;
        b2Vec2 va = contact->GetFixtureA()->GetBody()->GetLinearVelocity();
        b2Vec2 vb = contact->GetFixtureB()->GetBody()->GetLinearVelocity();
        if (a->GetInstanceID() > b->GetInstanceID()) {
            std::swap(a, b);
            std::swap(va, vb);
        }
        module.beginVelocities_.push_back({PairKey{a->GetInstanceID(), b->GetInstanceID()}, ToVector2(va), ToVector2(vb)});
    }
    // Box2D also calls this when it destroys a touching contact, so the list holds no freed
    // pointers. The last entry fills the gap, which loses the order; CollectContacts sorts anyway.
    void EndContact(b2Contact* contact) override {
        auto& list = module.touchingContacts_;
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i] == contact) {
                list[i] = list.back();
                list.pop_back();
                return;
            }
    }
    // Box2D reports joints it frees along with a body, not those destroyed by a direct call. The
    // component must drop its pointer here; marked dirty, it is looked at again by a later Sync.
    void SayGoodbye(b2Joint* joint) override {
        if (auto* j = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer)) {
            j->joint_ = nullptr;
            j->MarkDirty();
        }
    }
    void SayGoodbye(b2Fixture* fixture) override {
        if (Collider2D* c = ColliderOf(fixture)) {
            std::erase(c->fixtures_, fixture);
            c->MarkDirty();
        }
    }
};

Physics2DModule::Physics2DModule()
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))), listener_(std::make_unique<Listener>(*this)) {
    // Box2D keeps bare pointers to the listener, so the listener has to live as long as the world
    // does.
    world_->SetContactFilter(listener_.get());
    world_->SetContactListener(listener_.get());
    world_->SetDestructionListener(listener_.get());
    b2BodyDef def;
    def.type = b2_staticBody;
    // Belongs to no Rigidbody2D and is therefore not in bodies_: the loops over bodies never touch
    // it.
    static_ = world_->CreateBody(&def);
    UseStage(FrameStage::FixedStep);
}

Physics2DModule::~Physics2DModule() {
    // Components outliving the world (none should) must not reach into it.
    for (Rigidbody2D* b : bodies_) b->body_ = nullptr;
    // Fixtures belong to the world and are freed with it, so the colliders forget them first.
    for (Collider2D* c : colliders_) c->fixtures_.clear();
    for (Joint2D* j : joints_) j->joint_ = nullptr;
    world_->SetDestructionListener(nullptr);
    world_.reset();
}

void Physics2DModule::Start(Runtime& rt) {
    // An object moved under another parent may take colliders below it to
    // another body (or off one).
    parentChanged_ = rt.transformParentChanged().Add([this](Transform* moved) {
        if (!colliders_.empty() || !joints_.empty()) ReattachColliders(moved->gameObject());
    });
}

// With previous_ emptied, pairs touching at this moment get no Exit, and a pair still touching in
// a later step counts as Enter. touchingContacts_ is left alone because it mirrors contacts still
// alive in the world.
void Physics2DModule::Stop(Runtime& rt) {
    rt.transformParentChanged().Remove(parentChanged_);
    parentChanged_ = 0;
    touching_.clear();
    previous_.clear();
    beginVelocities_.clear();
}

Physics2DModule& Physics2DModule::Get() { return Runtime::Get().module<Physics2DModule>(); }

// Does nothing without a current runtime or this module. dirty_ must be set too, or Sync would
// return before it looks at materialsChanged_.
void Physics2DModule::MaterialsChanged() {
    if (Runtime* rt = Runtime::Current())
        if (auto* m = rt->findModule<Physics2DModule>()) {
            m->materialsChanged_ = true;
            m->dirty_ = true;
        }
}

void Physics2DModule::OnFrameStage(FrameStage stage) {
    if (stage == FrameStage::FixedStep && autoSimulation) Step(static_cast<float>(Runtime::Get().time().fixedDeltaTime));
}

// ---- membership -------------------------------------------------------------

template <typename T>
void Physics2DModule::List(std::vector<T*>& list, T* item) {
    // index_ is the item's place in its list, or below 0 when it is in none, so adding twice is
    // harmless.
    if (item->index_ >= 0) return;
    item->index_ = static_cast<int>(list.size());
    list.push_back(item);
}

// Removes in constant time by moving the last item into the gap, so list order is not kept: taking
// A out of [A, B, C] leaves [C, B] with C's index_ now 0. The item's own index_ is reset last,
// which also covers an item that is itself the last one.
template <typename T>
void Physics2DModule::Unlist(std::vector<T*>& list, T* item) {
    if (item->index_ < 0) return;
    T* last = list.back();
    list[static_cast<std::size_t>(item->index_)] = last;
    last->index_ = item->index_;
    list.pop_back();
    item->index_ = -1;
}

// The Box2D body is made at once, while colliders and joints at or below the object are only
// marked and move over at the next Sync.
void Physics2DModule::AddBody(Rigidbody2D* body) {
    List(bodies_, body);
    body->CreateBody(*this);
    ReattachColliders(body->gameObject());
}

void Physics2DModule::RemoveBody(Rigidbody2D* body) {
    if (b2Body* b = body->body_) {
        // Colliders and joints on the body go elsewhere at the next sync.
        for (Collider2D* c : colliders_)
            if (c->attached_.get() == body || (!c->fixtures_.empty() && c->fixtures_[0]->GetBody() == b)) {
                // Done before DestroyBody, which would free these fixtures along with the body.
                c->DestroyFixtures();
                c->MarkDirty();
            }
        for (Joint2D* j : joints_)
            if (j->joint_ && (j->joint_->GetBodyA() == b || j->joint_->GetBodyB() == b)) {
                j->DestroyJoint();
                j->MarkDirty();
            }
        world_->DestroyBody(b);
        body->body_ = nullptr;
    }
    Unlist(bodies_, body);
    dirty_ = true;
}

void Physics2DModule::AddCollider(Collider2D* collider) {
    List(colliders_, collider);
    collider->MarkDirty();
}

void Physics2DModule::RemoveCollider(Collider2D* collider) {
    // The body's mass must be worked out again without this collider. The collider leaves the
    // list, so dirty_ is set below to make the next Sync reach ApplyMass.
    if (Rigidbody2D* rb = collider->attached_.get()) rb->massDirty_ = true;
    collider->DestroyFixtures();
    Unlist(colliders_, collider);
    dirty_ = true;
}

void Physics2DModule::AddJoint(Joint2D* joint) {
    List(joints_, joint);
    joint->MarkDirty();
}

void Physics2DModule::RemoveJoint(Joint2D* joint) {
    joint->DestroyJoint();
    Unlist(joints_, joint);
}

// Only marks components; nothing is rebuilt until Sync. Those with index_ below 0 are not in the
// module's lists and are skipped.
void Physics2DModule::ReattachColliders(GameObject* root) {
    for (Collider2D* c : root->GetComponentsInChildren<Collider2D>(true))
        if (c->index_ >= 0) c->MarkDirty();
    for (Joint2D* j : root->GetComponentsInChildren<Joint2D>(true))
        if (j->index_ >= 0) j->MarkDirty();
    // Joints elsewhere may name a body of this tree as their connected body.
    for (Joint2D* j : joints_)
        if (!j->joint_) j->MarkDirty();
}

// ---- settings ---------------------------------------------------------------

void Physics2DModule::SetIgnoredLayers(int a, int b, bool ignore) {
    // Both layers must be 0..31, as nothing here checks the shift or the array index. The matrix
    // is kept symmetric: ignoring 2 and 5 sets bit 5 in row 2 and bit 2 in row 5.
    const std::uint32_t bitB = 1u << b, bitA = 1u << a;
    anyFilter_ = true;
    if (ignore) {
        layerMatrix_[a] |= bitB;
        layerMatrix_[b] |= bitA;
    } else {
        layerMatrix_[a] &= ~bitB;
        layerMatrix_[b] &= ~bitA;
    }
    // Box2D does not ask the filter again for existing contacts by itself; Refilter flags them and
    // lets new pairs form.
    Refilter();
}

bool Physics2DModule::IgnoredPair(const Collider2D* a, const Collider2D* b) const {
    if (ignoredPairs_.empty()) return false;
    int x = a->GetInstanceID(), y = b->GetInstanceID();
    if (x > y) std::swap(x, y);
    return ignoredPairs_.count({x, y}) != 0;
}

// Pairs are stored with the smaller id first, so the order of the arguments does not matter.
// Refiltering one side is enough, since a contact between the two hangs on fixtures of both.
void Physics2DModule::SetIgnoredPair(Collider2D* a, Collider2D* b, bool ignore) {
    int x = a->GetInstanceID(), y = b->GetInstanceID();
    if (x > y) std::swap(x, y);
    anyFilter_ = true;
    if (ignore) ignoredPairs_.insert({x, y});
    else ignoredPairs_.erase({x, y});
    Refilter(a);
}

void Physics2DModule::Refilter(Collider2D* only) {
    if (only) {
        for (b2Fixture* f : only->fixtures_) f->Refilter();
        return;
    }
    for (Collider2D* c : colliders_)
        for (b2Fixture* f : c->fixtures_) f->Refilter();
}

// ---- sync and step ----------------------------------------------------------

void Physics2DModule::Sync(SyncMode2D mode) {
    // Structure mode skips reading transforms and handles only what is already marked dirty.
    if (mode != SyncMode2D::Structure) {
        const bool teleport = mode == SyncMode2D::Teleport;
        for (Rigidbody2D* b : bodies_) b->FollowTransform(teleport);
        for (Collider2D* c : colliders_)
            if (!c->dirty_ && c->PoseChanged()) c->MarkDirty();
    }
    if (!dirty_) return;
    // Cleared before the work, so that a mark set during the rebuild is kept for the next Sync.
    dirty_ = false;
    if (materialsChanged_) {
        materialsChanged_ = false;
        for (Collider2D* c : colliders_) c->ApplyMaterial();
    }
    // Rebuilding reads transforms and components only: no script runs here.
    for (Collider2D* c : colliders_)
        if (c->dirty_) c->Rebuild(*this);
    for (Joint2D* j : joints_)
        if (j->dirty_) j->Rebuild(*this);
    // Masses come last, when the colliders' fixtures are in place.
    for (Rigidbody2D* b : bodies_)
        if (b->massDirty_) b->ApplyMass();
}

void Physics2DModule::Step(float dt) {
    if (stepping_) {
        Debug::LogError("Physics2D.Simulate cannot run inside a physics step or its contact messages");
        return;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (!(dt > 0.0f)) return;
    stepping_ = true;
    Sync(SyncMode2D::Step);
    for (Rigidbody2D* b : bodies_) b->BeforeStep(dt);
    beginVelocities_.clear();
    // 8 velocity and 3 position iterations of the solver: more would be stiffer and slower.
    world_->Step(dt, 8, 3);
    // Poses are written before contacts are reported, so receivers see transforms from this step.
    WritePoses();
    UpdateContacts();
    BreakJoints(dt);
    // Stays set through the messages above; a receiver calling Simulate would otherwise overwrite
    // the contact lists while they are being walked.
    stepping_ = false;
}

void Physics2DModule::WritePoses() {
    // Parents first: a body under a moving body is written after it, so its
    // world pose is the one that stays.
    nested_.clear();
    for (Rigidbody2D* b : bodies_) {
        if (!b->AfterStep()) continue;
        if (b->gameObject()->transform()->parent() == nullptr) b->WritePose();
        else nested_.emplace_back(0, b);
    }
    if (nested_.empty()) return;
    // Depth is the number of ancestors: 1 directly below a root object, 2 one level further down.
    // Ancestors without a body count too.
    for (auto& [depth, b] : nested_)
        for (Transform* t = b->transform()->parent(); t; t = t->parent()) ++depth;
    std::stable_sort(nested_.begin(), nested_.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [depth, b] : nested_) b->WritePose();
}

// ---- contacts ---------------------------------------------------------------

void Physics2DModule::CollectContacts() {
    // Box2D's touching contacts grouped into collider pairs, by key.
    scratch_.clear();
    // Two colliders can share several contacts, one for each pair of touching fixtures, so
    // contacts are keyed by collider pair first.
    for (b2Contact* c : touchingContacts_) {
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        Collider2D* a = ColliderOf(c->GetFixtureA());
        Collider2D* b = ColliderOf(c->GetFixtureB());
        if (!a || !b || a == b) continue;
        int x = a->GetInstanceID(), y = b->GetInstanceID();
        if (x > y) std::swap(x, y);
        scratch_.push_back({PairKey{x, y}, c});
    }
    // Sorting brings the contacts of one pair together, which the loop below needs to group them,
    // and leaves touching_ in ascending key order, which the merge in UpdateContacts needs.
    std::stable_sort(scratch_.begin(), scratch_.end(),
                     [](const auto& p, const auto& q) { return p.first < q.first; });
    touching_.clear();
    points_.clear();
    for (const auto& [key, c] : scratch_) {
        Collider2D* a = ColliderOf(c->GetFixtureA());
        Collider2D* b = ColliderOf(c->GetFixtureB());
        // Box2D may have either collider as fixture A. After the swap, a is the one with the
        // smaller id, and bodies and normal have to be turned round to match.
        const bool flip = a->GetInstanceID() > b->GetInstanceID();
        if (flip) std::swap(a, b);
        if (touching_.empty() || !(touching_.back().key == key)) {
            PairState& s = touching_.emplace_back();
            s.key = key;
            s.a = a;
            s.b = b;
            s.goA = a->gameObject();
            s.goB = b->gameObject();
            s.rbA = a->attached_;
            s.rbB = b->attached_;
            const b2Body* ba = flip ? c->GetFixtureB()->GetBody() : c->GetFixtureA()->GetBody();
            const b2Body* bb = flip ? c->GetFixtureA()->GetBody() : c->GetFixtureB()->GetBody();
            s.velocityA = ToVector2(ba->GetLinearVelocity());
            s.velocityB = ToVector2(bb->GetLinearVelocity());
            s.firstPoint = static_cast<int>(points_.size());
        }
        PairState& s = touching_.back();
        // One sensor contact makes the whole pair a trigger pair. Points gathered earlier for it
        // do no harm, as Deliver returns before reading them.
        if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) s.trigger = true;
        if (s.trigger) continue;
        b2WorldManifold wm;
        c->GetWorldManifold(&wm);
        const int n = c->GetManifold()->pointCount;
        // Box2D's normal points from fixture A to fixture B; the stored one points from a to b.
        const Vector2 normal = flip ? -ToVector2(wm.normal) : ToVector2(wm.normal);
        for (int i = 0; i < n; ++i) points_.push_back({ToVector2(wm.points[i]), normal, wm.separations[i]});
        // A pair's points lie side by side in points_: after a first pair with 2 points, a second
        // with two contacts of 2 points each has firstPoint 2 and pointCount 4.
        s.pointCount = static_cast<int>(points_.size()) - s.firstPoint;
    }
}

namespace {
Vector2 VelocityOf(const Handle<Rigidbody2D>& rb) {
    Rigidbody2D* r = rb.get();
    return r ? r->velocity() : Vector2::zero();
}
}  // namespace

// Walks the old and new pair lists together, both sorted by key. A key only in the new list is an
// Enter, only in the old an Exit, in both a Stay: with keys 1 and 2 before and 2 and 3 now, the
// events are Exit 1, Stay 2, Enter 3.
void Physics2DModule::UpdateContacts() {
    std::swap(touching_, previous_);
    CollectContacts();
    events_.clear();
    std::size_t n = 0, b = 0;
    while (n < touching_.size() || b < previous_.size()) {
        if (b == previous_.size() || (n < touching_.size() && touching_[n].key < previous_[b].key)) {
            PairState& s = touching_[n];
            // The velocities from CollectContacts are those after the solver, when the impact is
            // already absorbed. Enter takes the ones noted in BeginContact, if there are any.
            auto v = std::find_if(beginVelocities_.begin(), beginVelocities_.end(),
                                  [&s](const BeginVelocity& e) { return e.key == s.key; });
            if (v != beginVelocities_.end()) {
                s.velocityA = v->a;
                s.velocityB = v->b;
            }
            events_.push_back({Phase::Enter, n++, false});
        } else if (n == touching_.size() || previous_[b].key < touching_[n].key) {
            PairState& s = previous_[b];
            // points_ has been refilled for the current pairs, so the old range no longer fits and
            // Exit carries no points.
            s.pointCount = 0;
            s.velocityA = VelocityOf(s.rbA);
            s.velocityB = VelocityOf(s.rbB);
            events_.push_back({Phase::Exit, b++, true});
        } else {
            PairState& s = touching_[n];
            // A pair once reported as a trigger stays one until it parts, so its Enter, Stay and
            // Exit are of the same kind.
            s.trigger = s.trigger || previous_[b].trigger;
            events_.push_back({Phase::Stay, n++, false});
            ++b;
        }
    }
    beginVelocities_.clear();
    // Receivers may destroy anything, or change the world: every event
    // reads its objects through handles, and the lists stay as they are
    // until the last event (a nested step is refused).
    for (const ContactEvent& e : events_) {
        const PairState& pair = e.previous ? previous_[e.pair] : touching_[e.pair];
        Deliver(e.phase, pair, true);
        Deliver(e.phase, pair, false);
    }
}

void Physics2DModule::Send(GameObject* go, const char* method, Object* arg) {
    if (!go->activeInHierarchy()) return;
    // Nested sends (a receiver destroying objects) add after this range.
    // Only the components whose type answers by name are asked (not the
    // transform, the physics components, renderers...).
    const std::size_t start = receivers_.size();
    for (Component* c : go->components())
        if (c->type().answersByName()) receivers_.emplace_back(c);
    const std::size_t end = receivers_.size();
    if (end == start) return;
    const Variant value(arg);
    // Goes by index, because a nested send may grow receivers_ and move its storage. The handle is
    // empty if an earlier receiver destroyed the component.
    for (std::size_t i = start; i < end; ++i)
        if (Component* c = receivers_[i].get()) c->ReceiveMessage(method, value);
    receivers_.resize(start);
}

void Physics2DModule::Deliver(Phase phase, const PairState& pair, bool sideA) {
    GameObject* go = sideA ? pair.goA.get() : pair.goB.get();
    Collider2D* own = sideA ? pair.a.get() : pair.b.get();
    // No record is built for an object none of whose components can answer.
    if (!go || !own || !go->activeInHierarchy() || !go->AnswersMessages()) return;
    Collider2D* other = sideA ? pair.b.get() : pair.a.get();
    static constexpr const char* kTrigger[] = {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"};
    static constexpr const char* kCollision[] = {"OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"};
    const int index = static_cast<int>(phase);
    if (pair.trigger) {
        Send(go, kTrigger[index], other);
        return;
    }
    Collision2D record;
    // In the record, collider_ is the other object's and otherCollider_ the receiver's own.
    record.collider_ = other;
    record.otherCollider_ = own;
    record.rigidbody_ = sideA ? pair.rbB : pair.rbA;
    record.otherRigidbody_ = sideA ? pair.rbA : pair.rbB;
    // Other less own: if A rests and B moves at (0, -5), A's record says (0, -5) and B's says (0,
    // 5).
    record.relativeVelocity_ = sideA ? pair.velocityB - pair.velocityA : pair.velocityA - pair.velocityB;
    // The points go in a buffer kept from record to record.
    record.contacts_.swap(contactBuffer_);
    record.contacts_.clear();
    for (int i = 0; i < pair.pointCount; ++i) {
        const ContactPointData& p = points_[static_cast<std::size_t>(pair.firstPoint + i)];
        // The stored normal runs from a to b, while a record wants it pointing into the receiver,
        // so side A gets it negated.
        record.contacts_.push_back({p.point, sideA ? -p.normal : p.normal, p.separation});
    }
    Send(go, kCollision[index], &record);
    record.contacts_.swap(contactBuffer_);
}

// Collects first and acts afterwards, because the message and Destroy can change joints_ during
// the walk.
void Physics2DModule::BreakJoints(float dt) {
    std::vector<Handle<Joint2D>> broken;
    for (Joint2D* j : joints_) {
        if (!j->joint_ || j->breakForce_ >= Joint2D::kUnbreakable) continue;
        // Box2D keeps impulses, and the inverse step turns them into force: an impulse of 2 over
        // 0.02 s is 100. A force equal to the limit does not break the joint.
        if (j->joint_->GetReactionForce(1.0f / dt).Length() > j->breakForce_) broken.emplace_back(j);
    }
    for (auto& h : broken) {
        Joint2D* j = h.get();
        if (!j) continue;
        j->DestroyJoint();
        j->broken_ = true;
        Send(j->gameObject(), "OnJointBreak2D", j);
        // Looked up again, as the receiver may have destroyed the joint itself.
        if (Joint2D* still = h.get()) Object::Destroy(still);
    }
}

}  // namespace engine
