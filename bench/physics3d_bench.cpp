// 3D physics: 1,000 dynamic bodies stepped through the physics module's
// fixed step (sync, world step, write-back, contact reports) against the same Bullet
// world stepped directly; 10,000 rays against 1,000 colliders through
// Physics::Raycast against btCollisionWorld::rayTest on the same world.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/host/TestRuntime.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
constexpr int kBodies = 1000;
constexpr int kSteps = 200;

// 1,000 boxes and spheres in a 10 x 10 x 10 grid without gravity, each
// drifting at 1..2 m/s in its own direction (never slow enough to sleep),
// bumping into their neighbours.
void MakeBodies() {
    RandomState random(7);
    for (int i = 0; i < kBodies; ++i) {
        GameObject* go = GameObject::Create("body");
        go->transform()->set_position({static_cast<float>(i % 10) * 1.5f, static_cast<float>(i / 10 % 10) * 1.5f,
                                       static_cast<float>(i / 100) * 1.5f});
        if (i % 2) go->AddComponent<BoxCollider>();
        else go->AddComponent<SphereCollider>();
        auto* rb = go->AddComponent<Rigidbody>();
        rb->set_useGravity(false);
        const Vector3 dir = Vector3(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f))
                                .normalized();
        rb->set_velocity(dir * random.Range(1.0f, 2.0f));
    }
}

// One iteration is 200 fixed steps of the module: transforms synced, the
// world stepped, poses written back, contacts compared and reported.
void BM_Bodies1000_Components(benchmark::State& state) {
    std::unique_ptr<TestRuntime> rt;
    for (auto _ : state) {
        state.PauseTiming();
        rt.reset();
        rt = std::make_unique<TestRuntime>();
        MakeBodies();
        PhysicsModule& module = rt->runtime().module<PhysicsModule>();
        module.Flush();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) module.Step(kStep);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Bodies1000_Components)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the same world (built by the components), stepped by Bullet
// alone: no transforms read or written, no contacts compared.
void BM_Bodies1000_BulletOnly(benchmark::State& state) {
    std::unique_ptr<TestRuntime> rt;
    for (auto _ : state) {
        state.PauseTiming();
        rt.reset();
        rt = std::make_unique<TestRuntime>();
        MakeBodies();
        PhysicsModule& module = rt->runtime().module<PhysicsModule>();
        module.Flush();
        btDiscreteDynamicsWorld& world = module.world();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) world.stepSimulation(kStep, 0);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Bodies1000_BulletOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kColliders = 1000;
constexpr int kRays = 10000;
constexpr float kRayLength = 100.0f;

struct RayScene {
    std::vector<Ray> rays;
};

// 1,000 static boxes scattered in a 60 m cube; rays from random points
// towards random points, about half of them hitting.
RayScene MakeColliders() {
    RandomState random(11);
    for (int i = 0; i < kColliders; ++i) {
        GameObject* go = GameObject::Create("static");
        go->transform()->set_position({random.Range(-30.0f, 30.0f), random.Range(-30.0f, 30.0f),
                                       random.Range(-30.0f, 30.0f)});
        go->AddComponent<BoxCollider>()->set_size({2, 2, 2});
    }
    RayScene scene;
    for (int i = 0; i < kRays; ++i) {
        const Vector3 from(random.Range(-40.0f, 40.0f), random.Range(-40.0f, 40.0f), random.Range(-40.0f, 40.0f));
        const Vector3 to(random.Range(-10.0f, 10.0f), random.Range(-10.0f, 10.0f), random.Range(-10.0f, 10.0f));
        scene.rays.emplace_back(from, to - from);
    }
    return scene;
}

void BM_Raycasts10000_Physics(benchmark::State& state) {
    TestRuntime rt;
    const RayScene scene = MakeColliders();
    rt.StepFrame(0.02);
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : scene.rays) {
            RaycastHit hit;
            hits += Physics::Raycast(ray, hit, kRayLength) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * kRays);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycasts10000_Physics)->Unit(benchmark::kMillisecond);

// The anchor: Bullet's closest-hit ray test on the same world.
void BM_Raycasts10000_RayTest(benchmark::State& state) {
    TestRuntime rt;
    const RayScene scene = MakeColliders();
    rt.StepFrame(0.02);
    btDiscreteDynamicsWorld& world = rt.runtime().module<PhysicsModule>().world();
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : scene.rays) {
            const Vector3 o = ray.origin(), e = ray.GetPoint(kRayLength);
            const btVector3 from(o.x, o.y, o.z), to(e.x, e.y, e.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * kRays);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycasts10000_RayTest)->Unit(benchmark::kMillisecond);

}  // namespace
