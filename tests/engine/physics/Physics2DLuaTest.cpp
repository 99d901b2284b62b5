// The 2D physics types from Lua: components and their fields, queries,
// forces, enumerations, value records and a collision record read inside
// its message.
#include <gtest/gtest.h>

#include "Physics2DTestSupport.h"
#include "engine/lua/Binder.h"
#include "engine/physics/Joint2D.h"
#include "support/LuaScripts.h"

namespace engine::physics2dtest {
namespace {

// Hands its collision records to the Lua function `onCollision`.
class ToLua : public Behaviour {
public:
    // Borrowed from the fixture, which owns the state. It has to be set before the first
    // collision, since Enter uses it without a check.
    LuaState* lua = nullptr;
    // Ties the message name to the member function, so that the engine can deliver the collision
    // to Enter.
    static void DeclareMessages(MessageTable& t) { t.Add("OnCollisionEnter2D", &ToLua::Enter); }
    // Lua's calling convention fixes the order: first the function goes on the stack, then its
    // argument, then the call with one argument and no results. The global is looked up at each
    // collision, so a script must have defined onCollision before the world is stepped.
    void Enter(Collision2D* c) {
        lua_State* L = lua->raw();
        lua_getglobal(L, "onCollision");
        lua::Push(L, c);
        lua->ProtectedCall(1, 0);
    }
};

class Physics2DLuaTest : public Physics2DTest {
protected:
    void SetUp() override {
        Physics2DTest::SetUp();
        lua = std::make_unique<LuaState>();
    }
    // Closes the Lua state while the physics world still exists, because values left in its
    // globals can refer to engine objects.
    void TearDown() override {
        lua.reset();
        Physics2DTest::TearDown();
    }
    // Runs every chunk in the same state, so globals set by one call, such as crate or seen, are
    // there for the next, while locals are lost.
    void Script(const std::string& code) { luatest::Script(*lua, code); }
    std::unique_ptr<LuaState> lua;
};

// The crate is 2 wide around x = 3, so its left side is at x = 2 and a ray from x = -5 travels 7
// to reach it. With a limit of 2 the ray ends at x = -3 and the result is nil, not an empty hit
// record. Layer masks are bits: 1 selects layer 0, where the crate is, and 2 selects layer 1. The
// impulse of 4 on a mass of 2 gives the speed of 2.
TEST_F(Physics2DLuaTest, ScriptsBuildBodiesAndAskTheWorld) {
    Script(R"(
        assert(Physics2D.gravity.y < -9.8 and Physics2D.gravity.x == 0)
        assert(Physics2D.queriesHitTriggers == true)
        assert(RigidbodyConstraints2D.FreezeRotation == 4 and ForceMode2D.Impulse == 1)
        assert(RigidbodyType2D.Kinematic == 1 and CapsuleDirection2D.Horizontal == 1)

        local go = GameObject.Create("Crate")
        go.transform.position = Vector3(3, 0, 0)
        local box = go:AddComponent(BoxCollider2D)
        box.size = Vector2(2, 2)
        local rb = go:AddComponent(Rigidbody2D)
        rb.gravityScale = 0
        rb.mass = 2
        assert(box.attachedRigidbody == rb)

        local hit = Physics2D.Raycast(Vector2(-5, 0), Vector2(1, 0))
        assert(hit, "a hit")
        assert(hit.collider == box and hit.rigidbody == rb and hit.transform == go.transform)
        assert(math.abs(hit.distance - 7) < 0.02, hit.distance)
        assert(Physics2D.Raycast(Vector2(-5, 5), Vector2(1, 0)) == nil, "a miss is nil")
        assert(Physics2D.Raycast(Vector2(-5, 0), Vector2(1, 0), 2) == nil, "too short")
        local all = Physics2D.RaycastAll(Vector2(-5, 0), Vector2(1, 0), math.huge, 1)
        assert(#all == 1 and all[1].collider == box)
        assert(#Physics2D.RaycastAll(Vector2(-5, 0), Vector2(1, 0), math.huge, 2) == 0, "other layers only")
        assert(Physics2D.OverlapPoint(Vector2(3.5, 0.5)) == box)
        assert(#Physics2D.OverlapCircleAll(Vector2(0, 0), 2.5) == 1)
        assert(Physics2D.OverlapArea(Vector2(-1, -1), Vector2(0, 0)) == nil)

        rb:AddForce(Vector2(4, 0), ForceMode2D.Impulse)
        assert(rb.velocity.x == 2)
        rb.constraints = RigidbodyConstraints2D.FreezeRotation
        assert(rb.freezeRotation)
        crate = rb
    )");
    // At a speed of 2, the expected move from 3 to 3.04 is 0.02 seconds of simulated time. Both
    // the body and its transform must show it.
    FixedSteps();
    Script(R"(
        assert(math.abs(crate.position.x - 3.04) < 1e-4, crate.position.x)
        assert(math.abs(crate.transform.position.x - 3.04) < 1e-4)
    )");
}

// The outline is an L whose missing corner holds (1.5, 1.5), so that point is outside although the
// bounding box contains it. Setting pathCount to 0 must remove the built shapes as well as the
// points. The motor and limits are value records: changing m alone does not reach the hinge, so
// the script assigns it back before reading the field again.
TEST_F(Physics2DLuaTest, CollidersJointsAndMaterialsFromScripts) {
    Script(R"(
        local go = GameObject.Create("Thing")
        local rb = go:AddComponent(Rigidbody2D)
        local poly = go:AddComponent(PolygonCollider2D)
        poly.points = { Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1), Vector2(1, 2), Vector2(0, 2) }
        assert(poly.pathCount == 1 and #poly:GetPath(0) == 6)
        assert(poly:OverlapPoint(Vector2(0.5, 1.5)) and not poly:OverlapPoint(Vector2(1.5, 1.5)))
        local ok, err = pcall(poly.GetPath, poly, 3)
        assert(not ok and err:find("outside"), err)
        poly.pathCount = 0
        assert(poly.shapeCount == 0)

        local edge = go:AddComponent(EdgeCollider2D)
        edge.points = { Vector2(0, 0), Vector2(1, 0), Vector2(2, 1) }
        assert(edge.edgeCount == 2)

        local ice = PhysicsMaterial2D("ice")
        ice.friction = 0.05
        local circle = go:AddComponent(CircleCollider2D)
        circle.sharedMaterial = ice
        assert(circle.sharedMaterial == ice and math.abs(circle.friction - 0.05) < 1e-6)
        assert(circle.bounds.size.x > 0.99)

        local hinge = go:AddComponent(HingeJoint2D)
        local m = hinge.motor
        m.motorSpeed = 45
        hinge.motor = m
        hinge.useMotor = true
        assert(hinge.motor.motorSpeed == 45)
        local l = JointAngleLimits2D()
        l.min, l.max = -30, 30
        hinge.limits = l
        assert(hinge.limits.max == 30)
        local spring = go:AddComponent(SpringJoint2D)
        spring.frequency = 4
        assert(spring.frequency == 4 and spring.attachedRigidbody == rb and spring.connectedBody == nil)
    )");
}

TEST_F(Physics2DLuaTest, ACollisionRecordReadsInsideItsMessage) {
    // The ground's top is at y = 0.5 and the ball's lowest point at 0.7, so the ball first falls
    // 0.2 and the contact begins during the steps.
    GameObject* ground = Box("Ground", {0, 0}, {4, 1});
    GameObject* ball = Ball("Ball", {0, 1.2f}, 0.5f, RigidbodyType2D::Dynamic);
    // The receiver sits on the ball, which decides the roles in the record: otherCollider and
    // otherRigidbody are the ball's own, collider is the ground, and rigidbody is nil because the
    // ground has no body.
    ball->AddComponent<ToLua>()->lua = lua.get();
    (void)ground;
    // Copies plain values out of the record while the message runs and keeps the record itself
    // only to test it later. The contacts table counts from 1 as Lua does, but GetContact takes an
    // index from 0.
    Script(R"(
        seen = {}
        function onCollision(c)
            seen.name = c.collider.gameObject.name
            seen.own = c.otherCollider.gameObject.name
            seen.body = c.otherRigidbody ~= nil and c.rigidbody == nil
            seen.count = c.contactCount
            seen.ny = c.contacts[1].normal.y
            seen.first = c:GetContact(0).point.y
            seen.rel = c.relativeVelocity.y
            kept = c
        end
    )");
    FixedSteps(30);
    // The normal points up, from the ground towards the ball. The relative velocity is positive
    // while the ball falls, so it is the ground's motion as seen from the ball.
    Script(R"(
        assert(seen.name == "Ground" and seen.own == "Ball" and seen.body, seen.name)
        assert(seen.count >= 1 and math.abs(seen.ny - 1) < 1e-4 and math.abs(seen.first - 0.5) < 0.02)
        assert(seen.rel > 0)
        assert(IsNull(kept), "the record lives for its message only")
    )");
}

}  // namespace
}  // namespace engine::physics2dtest
