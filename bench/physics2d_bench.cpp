// 2D physics through the engine's components against Box2D used directly,
// in the same run: stepping 1,000 moving bodies, and 10,000 raycasts
// against 1,000 colliders.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Physics2DModule.h"
#include "engine/physics/PhysicsMaterial2D.h"
#include "engine/physics/Rigidbody2D.h"

using namespace engine;

namespace {

constexpr int kBodies = 1000;
constexpr int kRays = 10000;
constexpr float kStep = 0.02f;
constexpr float kArena = 40.0f;  // walls around [-20, 20]^2

// The bodies: 0.5 x 0.5 boxes on a grid, each with a velocity drawn from a
// fixed seed, in an arena of four walls; no gravity, no friction, fully
// elastic, so they keep moving and colliding (nothing falls asleep).
struct Start {
    b2Vec2 position, velocity;
};
std::vector<Start> Starts() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> speed(-4.0f, 4.0f);
    std::vector<Start> out;
    for (int i = 0; i < kBodies; ++i) {
        const float x = -18.0f + static_cast<float>(i % 40) * 0.9f;
        const float y = -18.0f + static_cast<float>(i / 40) * 1.4f;
        out.push_back({{x, y}, {speed(rng), speed(rng)}});
    }
    return out;
}
struct Wall {
    b2Vec2 center, half;
};
const Wall kWalls[] = {{{0, -kArena / 2 - 1}, {kArena / 2 + 2, 1}},
                       {{0, kArena / 2 + 1}, {kArena / 2 + 2, 1}},
                       {{-kArena / 2 - 1, 0}, {1, kArena / 2 + 2}},
                       {{kArena / 2 + 1, 0}, {1, kArena / 2 + 2}}};

void BuildComponents() {
    Physics2D::set_gravity({0, 0});
    auto* slick = DataAsset::Create<PhysicsMaterial2D>();
    slick->set_friction(0);
    slick->set_bounciness(1);
    for (const Wall& w : kWalls) {
        GameObject* go = GameObject::Create("wall");
        go->transform()->set_position({w.center.x, w.center.y, 0});
        auto* box = go->AddComponent<BoxCollider2D>();
        box->set_size({w.half.x * 2, w.half.y * 2});
        box->set_sharedMaterial(slick);
    }
    for (const Start& s : Starts()) {
        GameObject* go = GameObject::Create("body");
        go->transform()->set_position({s.position.x, s.position.y, 0});
        auto* box = go->AddComponent<BoxCollider2D>();
        box->set_size({0.5f, 0.5f});
        box->set_sharedMaterial(slick);
        auto* rb = go->AddComponent<Rigidbody2D>();
        rb->set_angularDrag(0);
        rb->set_mass(0.25f);  // density 1 x area 0.25, as the raw world's
        rb->set_velocity({s.velocity.x, s.velocity.y});
    }
}

std::unique_ptr<b2World> BuildRaw() {
    auto world = std::make_unique<b2World>(b2Vec2(0, 0));
    b2BodyDef ground;
    b2Body* walls = world->CreateBody(&ground);
    for (const Wall& w : kWalls) {
        b2PolygonShape shape;
        shape.SetAsBox(w.half.x, w.half.y, w.center, 0);
        b2FixtureDef def;
        def.shape = &shape;
        def.friction = 0;
        def.restitution = 1;
        walls->CreateFixture(&def);
    }
    for (const Start& s : Starts()) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = s.position;
        def.linearVelocity = s.velocity;
        b2Body* b = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(0.25f, 0.25f);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1;
        fd.friction = 0;
        fd.restitution = 1;
        b->CreateFixture(&fd);
    }
    return world;
}

// One iteration: one fixed step of the world through the module (moved
// transforms read, the step, poses written to 1,000 transforms, contact
// pairs compared and their messages offered).
void BM_Step1000Bodies_Components(benchmark::State& state) {
    TestRuntime rt;
    BuildComponents();
    Physics2DModule& module = rt.runtime().module<Physics2DModule>();
    for (int i = 0; i < 50; ++i) module.Step(kStep);
    for (auto _ : state) module.Step(kStep);
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_Step1000Bodies_Components)->Unit(benchmark::kMicrosecond);

// The anchor: the same world built and stepped by Box2D alone.
void BM_Step1000Bodies_Box2D(benchmark::State& state) {
    auto world = BuildRaw();
    for (int i = 0; i < 50; ++i) world->Step(kStep, 8, 3);
    for (auto _ : state) world->Step(kStep, 8, 3);
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_Step1000Bodies_Box2D)->Unit(benchmark::kMicrosecond);

// Rays from a fixed seed across a field of 1,000 static boxes (some hit,
// some miss); the nearest hit of each.
struct RayDef {
    b2Vec2 from, to;
};
std::vector<RayDef> Rays() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> p(-22.0f, 22.0f);
    std::vector<RayDef> out;
    for (int i = 0; i < kRays; ++i) out.push_back({{p(rng), p(rng)}, {p(rng), p(rng)}});
    return out;
}

void BM_Raycast10000_Physics2D(benchmark::State& state) {
    TestRuntime rt;
    for (const Start& s : Starts()) {
        GameObject* go = GameObject::Create("box");
        go->transform()->set_position({s.position.x, s.position.y, 0});
        go->AddComponent<BoxCollider2D>()->set_size({0.5f, 0.5f});
    }
    const auto rays = Rays();
    int hits = 0;
    for (auto _ : state) {
        for (const RayDef& r : rays) {
            const Vector2 from(r.from.x, r.from.y), to(r.to.x, r.to.y);
            const Vector2 d = to - from;
            if (Physics2D::Raycast(from, d, d.magnitude())) ++hits;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast10000_Physics2D)->Unit(benchmark::kMicrosecond);

class Nearest final : public b2RayCastCallback {
public:
    b2Fixture* fixture = nullptr;
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fraction) override {
        fixture = f;
        return fraction;
    }
};

void BM_Raycast10000_Box2D(benchmark::State& state) {
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    for (const Start& s : Starts()) {
        b2PolygonShape shape;
        shape.SetAsBox(0.25f, 0.25f, s.position, 0);
        ground->CreateFixture(&shape, 0);
    }
    const auto rays = Rays();
    int hits = 0;
    for (auto _ : state) {
        for (const RayDef& r : rays) {
            if (b2DistanceSquared(r.from, r.to) == 0.0f) continue;
            Nearest cb;
            world.RayCast(&cb, r.from, r.to);
            if (cb.fixture) ++hits;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast10000_Box2D)->Unit(benchmark::kMicrosecond);

}  // namespace
