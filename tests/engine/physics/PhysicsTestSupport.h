#pragma once
// A fresh runtime whose frames are one fixed step each, helpers that build
// boxes, spheres and bodies, and a component that writes every contact
// message it gets to the journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

namespace engine::physicstest {

// Writes "<object>.<message> <other collider's object>" for each contact
// message, and keeps the last collision record.
class ContactLog : public Behaviour {
public:
    std::shared_ptr<Collision> last;
    int collisions = 0;

    static void DeclareMessages(MessageTable& t) {
        for (const char* m : {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"})
            t.Add(m, [name = std::string(m)](Component& c, const Variant& v) {
                auto& self = static_cast<ContactLog&>(c);
                self.last = v.As<std::shared_ptr<Collision>>();
                ++self.collisions;
                GameObject* other = self.last ? self.last->gameObject() : nullptr;
                Journal::Add(self.gameObject()->name() + "." + name + " " + (other ? other->name() : "-"));
            });
        for (const char* m : {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"})
            t.Add(m, [name = std::string(m)](Component& c, const Variant& v) {
                auto* other = v.As<Collider*>();
                Journal::Add(c.gameObject()->name() + "." + name + " " + (other ? other->gameObject()->name() : "-"));
            });
    }
};

class PhysicsTest : public RuntimeTest {
protected:
    static constexpr float kStep = 0.02f;  // Time.fixedDeltaTime's default

    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
    }
    void TearDown() override {
        Journal::Clear();
        RuntimeTest::TearDown();
    }

    // n frames of exactly one fixed step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) rt().StepFrame(0.02);  // as the fixed clock counts it
    }

    static GameObject* Box(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(position);
        go->AddComponent<BoxCollider>()->set_size(size);
        return go;
    }
    static GameObject* Sphere(const std::string& name, Vector3 position, float radius = 0.5f) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(position);
        go->AddComponent<SphereCollider>()->set_radius(radius);
        return go;
    }
    // A body in empty space: no gravity, no drag.
    static Rigidbody* FreeBody(const std::string& name, float mass = 1.0f) {
        Rigidbody* rb = Sphere(name, {0, 0, 0})->AddComponent<Rigidbody>();
        rb->set_useGravity(false);
        rb->set_mass(mass);
        rb->set_drag(0);
        rb->set_angularDrag(0);
        return rb;
    }
    static std::vector<std::string> Logged() { return Journal::lines(); }

    // A kinematic body "Body" at the origin whose colliders sit on three
    // children, in this order: "Post", a unit box at (8, 0.5, 0); "Wall", a
    // 4 x 4 mesh quad in the plane z = 6 facing -z (triangle 0 where y > x);
    // "Floor", a 10 x 10 mesh quad in the plane y = 0 facing up (triangle 0
    // where z > x).
    static GameObject* MeshesOnOneBody() {
        GameObject* root = GameObject::Create("Body");
        root->AddComponent<Rigidbody>()->set_isKinematic(true);
        GameObject* post = Box("Post", {8, 0.5f, 0});
        post->transform()->SetParent(root->transform());
        auto quad = [root](const char* name, std::vector<Vector3> corners, Vector3 at) {
            auto* mesh = Asset::Create<Mesh>(name);
            mesh->set_vertices(std::move(corners));
            mesh->set_triangles({0, 1, 2, 0, 2, 3});
            GameObject* go = GameObject::Create(name);
            go->transform()->SetParent(root->transform());
            go->transform()->set_position(at);
            go->AddComponent<MeshCollider>()->set_sharedMesh(mesh);
        };
        quad("Wall", {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}}, {0, 0, 6});
        quad("Floor", {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 0, 0});
        return root;
    }
};

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace engine::physicstest
