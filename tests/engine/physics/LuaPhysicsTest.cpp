// The 3D physics bindings from real Lua: components and their fields,
// forces, queries with their extra results, materials.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "support/LuaScripts.h"

namespace engine::physicstest {
namespace {

// Runs Lua scripts against the engine's 3D physics and lets the scripts judge the results, so the
// checks are Lua asserts rather than C++ expectations. The first test does everything in one
// script, with no step between building the colliders and querying them. The second splits its
// script around a few simulation steps and passes its objects on through Lua globals, which is why
// those names are not local.
class LuaPhysics : public RuntimeLuaTest {};

// The wall is centred at z = 5 and is 1 deep, so its front face is at 4.5, the distance the casts
// expect. The limit of 3 therefore stops short of it. The trigger sphere counts as a hit by
// default and drops out only with QueryTriggerInteraction.Ignore. The sphere cast runs at x = 2.3,
// past the wall's edge at x = 2, and hits only because its radius of 0.5 reaches back to 1.8.
TEST_F(LuaPhysics, QueriesAnswerTheirHitsAsExtraResults) {
    Script(R"(
        local wall = GameObject.Create("Wall")
        wall.transform.position = Vector3(0, 0, 5)
        local box = wall:AddComponent(BoxCollider)
        box.size = Vector3(4, 4, 1)
        local back = GameObject.Create("Back")
        back.transform.position = Vector3(0, 0, 9)
        back:AddComponent(SphereCollider).isTrigger = true

        local ray = Ray(Vector3(0, 0, 0), Vector3(0, 0, 1))
        local ok, hit = Physics.Raycast(ray)
        assert(ok == true and hit.collider == box, tostring(hit))
        assert(math.abs(hit.distance - 4.5) < 1e-3 and math.abs(hit.normal.z + 1) < 1e-3)
        assert(hit.transform == wall.transform and hit.rigidbody == nil)
        ok, hit = Physics.Raycast(Vector3(10, 0, 0), Vector3(0, 0, 1), 100)
        assert(ok == false and hit == nil)
        ok, hit = Physics.Raycast(ray, 3)
        assert(not ok)

        local all = Physics.RaycastAll(ray)
        assert(#all == 2 and all[1].collider == box and all[2].collider.gameObject == back)
        assert(#Physics.RaycastAll(ray, 100, Physics.AllLayers, QueryTriggerInteraction.Ignore) == 1)
        local buffer = { RaycastHit() }
        assert(Physics.RaycastNonAlloc(ray, buffer) == 1 and buffer[1].collider == box)

        local near = Physics.OverlapSphere(Vector3(0, 0, 4), 1)
        assert(#near == 1 and near[1] == box)
        assert(Physics.CheckSphere(Vector3(0, 0, 9), 0.1))
        assert(not Physics.CheckSphere(Vector3(0, 0, 9), 0.1, -1, QueryTriggerInteraction.Ignore))
        local swept
        ok, swept = Physics.SphereCast(Ray(Vector3(2.3, 0, 0), Vector3(0, 0, 1)), 0.5)
        assert(ok and swept.collider == box)
        assert(box:ClosestPoint(Vector3(0, 0, 0)).z == 4.5)
        local inside
        ok, inside = box:Raycast(ray, 10)
        assert(ok and math.abs(inside.distance - 4.5) < 1e-3)
    )");
}

// An impulse is divided by the mass, so 4 / 2 gives 2 along x, while the frozen y axis takes
// nothing. VelocityChange ignores the mass and adds its 1 along z in full. Velocity is read before
// any step, so forces of these modes must show at once. The bounciness of 3 reads back as 1
// because the material limits it.
TEST_F(LuaPhysics, BodiesTakeForcesAndFieldsFromScripts) {
    Script(R"(
        go = GameObject.Create("Ball")
        go:AddComponent(SphereCollider)
        rb = go:AddComponent(Rigidbody)
        rb.useGravity = false
        rb.mass = 2
        rb.constraints = RigidbodyConstraints.FreezePositionY | RigidbodyConstraints.FreezeRotation
        rb:AddForce(Vector3(4, 4, 0), ForceMode.Impulse)
        rb:AddForce(0, 0, 1, ForceMode.VelocityChange)
        assert(rb.velocity == Vector3(2, 0, 1), tostring(rb.velocity))
        assert(rb.constraints == 116)
        local m = PhysicMaterial("Bouncy")
        m.bounciness = 3
        m.bounceCombine = PhysicMaterialCombine.Maximum
        go:GetComponent(SphereCollider).sharedMaterial = m
        assert(m.bounciness == 1 and m.name == "Bouncy")
        assert(go:GetComponent(Collider).attachedRigidbody == rb)
    )");
    // The steps turn velocity into movement; with gravity off and y frozen, y must still be
    // exactly 0 afterwards.
    Step(3);
    Script(R"(
        local p = go.transform.position
        assert(p.x > 0 and p.y == 0 and p.z > 0, tostring(p))
        assert(rb.position == p)
        rb:Sleep()
        assert(rb:IsSleeping())
    )");
}

}  // namespace
}  // namespace engine::physicstest
