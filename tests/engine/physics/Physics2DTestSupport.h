#pragma once
// Parts for the 2D physics tests: a fresh runtime stepped one fixed step a
// frame, objects with bodies and colliders, and a component that writes
// every contact message it gets to the Journal.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "support/Recorder.h"
#include "support/RuntimeTest.h"

namespace engine::physics2dtest {

// One frame of 0.02 s is one fixed step of the default Time.fixedDeltaTime.
inline constexpr double kStep = 0.02;

class Physics2DTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Journal::Clear();
    }
    void FixedSteps(int n = 1) { rt().StepFrames(n, kStep); }

    // A box collider of `size` at `position`, with a body of the given type
    // (none: a static collider).
    static GameObject* Box(const std::string& name, Vector2 position, Vector2 size = {1, 1},
                           std::optional<RigidbodyType2D> body = std::nullopt, float z = 0.0f) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(Vector3(position.x, position.y, z));
        go->AddComponent<BoxCollider2D>()->set_size(size);
        if (body) go->AddComponent<Rigidbody2D>()->set_bodyType(*body);
        return go;
    }
    static GameObject* Ball(const std::string& name, Vector2 position, float radius,
                            std::optional<RigidbodyType2D> body = std::nullopt, float z = 0.0f) {
        GameObject* go = GameObject::Create(name);
        go->transform()->set_position(Vector3(position.x, position.y, z));
        go->AddComponent<CircleCollider2D>()->set_radius(radius);
        if (body) go->AddComponent<Rigidbody2D>()->set_bodyType(*body);
        return go;
    }
    static std::vector<std::string> Names(const std::vector<Collider2D*>& colliders) {
        std::vector<std::string> out;
        for (Collider2D* c : colliders) out.push_back(c->gameObject()->name());
        return out;
    }
    static std::vector<std::string> Names(const std::vector<RaycastHit2D>& hits) {
        std::vector<std::string> out;
        for (const RaycastHit2D& h : hits) out.push_back(h.collider->gameObject()->name());
        return out;
    }
};

// What a Collision2D held, copied while it lived.
struct CollisionCopy {
    std::string message, collider, otherCollider, rigidbody, otherRigidbody, gameObject;
    int contactCount = 0;
    std::vector<ContactPoint2D> contacts;
    Vector2 relativeVelocity;
};

// Journals "<object>.<message>(<other object>)" for each contact message;
// keeps the collision records' contents.
class ContactLog : public Behaviour {
public:
    std::vector<CollisionCopy> collisions;

    static void DeclareMessages(MessageTable& t) {
        t.Add("OnCollisionEnter2D", &ContactLog::OnCollisionEnter2D);
        t.Add("OnCollisionStay2D", &ContactLog::OnCollisionStay2D);
        t.Add("OnCollisionExit2D", &ContactLog::OnCollisionExit2D);
        t.Add("OnTriggerEnter2D", &ContactLog::OnTriggerEnter2D);
        t.Add("OnTriggerStay2D", &ContactLog::OnTriggerStay2D);
        t.Add("OnTriggerExit2D", &ContactLog::OnTriggerExit2D);
    }
    void OnCollisionEnter2D(Collision2D* c) { Collision("OnCollisionEnter2D", c); }
    void OnCollisionStay2D(Collision2D* c) { Collision("OnCollisionStay2D", c); }
    void OnCollisionExit2D(Collision2D* c) { Collision("OnCollisionExit2D", c); }
    void OnTriggerEnter2D(Collider2D* other) { Trigger("OnTriggerEnter2D", other); }
    void OnTriggerStay2D(Collider2D* other) { Trigger("OnTriggerStay2D", other); }
    void OnTriggerExit2D(Collider2D* other) { Trigger("OnTriggerExit2D", other); }

private:
    static std::string NameOf(const Component* c) { return c ? c->gameObject()->name() : "null"; }
    void Collision(const char* message, Collision2D* c) {
        CollisionCopy copy;
        copy.message = message;
        copy.collider = NameOf(c->collider());
        copy.otherCollider = NameOf(c->otherCollider());
        copy.rigidbody = NameOf(c->rigidbody());
        copy.otherRigidbody = NameOf(c->otherRigidbody());
        copy.gameObject = c->gameObject() ? c->gameObject()->name() : "null";
        copy.contactCount = c->contactCount();
        copy.contacts = c->contacts();
        copy.relativeVelocity = c->relativeVelocity();
        collisions.push_back(copy);
        Journal::Add(gameObject()->name() + "." + message + "(" + copy.collider + ")");
    }
    void Trigger(const char* message, Collider2D* other) {
        Journal::Add(gameObject()->name() + "." + message + "(" + NameOf(other) + ")");
    }
};

}  // namespace engine::physics2dtest
