/*
 * Checks the helpers that attach typed callbacks to a promise and the small Lua-facing utilities
 * beside them. An adapter calls back and resolves its chained promise when the settled value is of
 * the kind it wants; otherwise the callback is skipped and the chained promise does not resolve.
 * The tests keep the resolve function outside the promise, so they can choose whether an adapter
 * is attached before or after the value arrives. The last test drives the same adapters from a
 * script, as methods of the promise.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/LuaBehaviour.h"
#include "app/LuaExtensions.h"
#include "app/PromiseVelor.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "support/LuaScripts.h"
#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class LuaAdaptersTest : public RuntimeTest {
protected:
    // A promise with its resolve kept for the test.
    PromiseVelor Pending(PromiseVelor::ResolveObject& resolve) {
        // The function passed in runs during construction, so the caller's resolve is already
        // filled when this returns. The promise stays open until the test calls it.
        return PromiseVelor([&resolve](PromiseVelor::ResolveObject r, PromiseVelor::RejectError) { resolve = r; });
    }
    // The placeholder lets a comparison fail with readable text when the promise was not rejected,
    // without asking for an error it does not have.
    static std::string ErrorOf(const PromiseExtensions::Chained& p) {
        return p.isRejected() ? PromiseState::Describe(p.error()) : "<not rejected>";
    }
};

// Which adapters call back for which resolved value.
TEST_F(LuaAdaptersTest, EachAdapterCallsBackOnlyForItsKindOfValue) {
    Ref<Texture2D> tex(Asset::Create<Texture2D>(4, 4));
    tex->set_name("tex");
    GameObject* go = GameObject::Create("Thing");
    GameObject* scripted = GameObject::Create("Scripted");
    scripted->AddComponent<LuaBehaviour>();
    GameObject* parent = GameObject::Create("Parent");

    // One bit per adapter, in the same order as the chained list below, so bit i belongs to
    // chained[i]. A plain scene object expects 2 + 4 + 8 = 14: the object itself, a copy of it and
    // its transform.
    enum { Tex = 1, Go = 2, Copy = 4, Tr = 8, Lb = 16 };
    struct Case {
        const char* what;
        std::function<Object*()> value;
        int calledBack;
    } cases[] = {
        {"texture", [&] { return static_cast<Object*>(tex.get()); }, Tex},
        {"scene object", [&] { return static_cast<Object*>(go); }, Go | Copy | Tr},
        {"scripted object", [&] { return static_cast<Object*>(scripted); }, Go | Copy | Tr | Lb},
        {"component", [&] { return static_cast<Object*>(go->transform()); }, 0},
        {"none", [] { return static_cast<Object*>(nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PromiseVelor::ResolveObject resolve;
        PromiseVelor p = Pending(resolve);
        int called = 0;
        // The adapters are attached while the promise is open. Each callback sets its bit only if
        // the argument is right: the texture must be the same one, and the copy must sit under the
        // requested parent.
        std::vector<PromiseExtensions::Chained> chained = {
            PromiseExtensions::ToTexture2D(p, [&](Texture2D* t) { called |= t == tex.get() ? Tex : 0; }),
            PromiseExtensions::ToGameObject(p, [&](GameObject* g) { called |= g ? Go : 0; }),
            PromiseExtensions::ToGameObjectInstantiate(
                p, [&](GameObject* g) { called |= g && g->transform()->parent() == parent->transform() ? Copy : 0; },
                parent->transform()),
            PromiseExtensions::ToTransform(p, [&](Transform* t) { called |= t ? Tr : 0; }),
            PromiseExtensions::ToLuaBehaviour(p, [&](LuaBehaviour* b) { called |= b ? Lb : 0; }),
        };
        resolve(c.value());
        EXPECT_EQ(called, c.calledBack);
        for (int i = 0; i < 5; ++i) {
            // With 14 for the scene object, i = 1, 2 and 3 must have resolved, while 0 and 4 must
            // not.
            const bool expectCalled = c.calledBack & (1 << i);
            EXPECT_EQ(chained[i].isResolved(), expectCalled) << i;
            // The error text is compared for the first three adapters only. It holds the value's
            // own text after the prefix, and a null value leaves the prefix alone.
            if (!expectCalled && (i == 0 || i == 1 || i == 2)) {
                const std::string expected = c.value() ? "vlaue is " + c.value()->ToString() : "vlaue is ";
                EXPECT_EQ(ErrorOf(chained[i]), expected) << i;
            }
        }
        // Gives each chain a handler for its rejection; the test ends by requiring that no error
        // was logged.
        for (auto& ch : chained) ch.Catch([](std::exception_ptr) { return Variant(); });
    }
    EXPECT_EQ(log().ErrorCount(), 0) << log().Dump();
}

TEST_F(LuaAdaptersTest, ADestroyedObjectIsNotHandedOn) {
    GameObject* go = GameObject::Create("Gone");
    PromiseVelor::ResolveObject resolve;
    PromiseVelor p = Pending(resolve);
    resolve(go);  // the promise keeps a checked handle
    // Destroy is deferred, so a step has to pass before the object is gone. The adapter is
    // attached after that, to a promise already resolved with a live object, and must find nothing
    // there: the error is the bare prefix, as for a null value.
    Object::Destroy(go);
    Step(1);
    bool called = false;
    auto chained = PromiseExtensions::ToGameObject(p, [&](GameObject*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(ErrorOf(chained), "vlaue is ");
    EXPECT_TRUE(ObjectExtention::IsNull(nullptr));
    chained.Catch([](std::exception_ptr) { return Variant(); });
}

TEST_F(LuaAdaptersTest, OneCopyPerResolution) {
    GameObject* original = GameObject::Create("Template");
    GameObject* parent = GameObject::Create("Parent");
    PromiseVelor::ResolveObject resolve;
    PromiseVelor p = Pending(resolve);
    int copies = 0;
    // The copy is made when the promise resolves, once per attached adapter. The child count at
    // the end confirms that the second resolve produced no extra object, which the callback
    // counter alone would not show.
    PromiseExtensions::ToGameObjectInstantiate(p, [&](GameObject*) { ++copies; }, parent->transform());
    resolve(original);
    resolve(original);  // a promise settles once
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(parent->transform()->childCount(), 1);
}

TEST_F(LuaAdaptersTest, ARejectedPromiseCallsNoAdapter) {
    // Rejected from within its own constructor, so the adapter is attached to a settled promise.
    // The rejection passes through to the chained promise, and both are then given a handler.
    PromiseVelor p([](PromiseVelor::ResolveObject, PromiseVelor::RejectError reject) { reject("no"); });
    bool called = false;
    auto chained = PromiseExtensions::ToTexture2D(p, [&](Texture2D*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(chained.isRejected());
    chained.Catch([](std::exception_ptr) { return Variant(); });
    p.Catch([](std::exception_ptr) { return Variant(); });
}

TEST_F(LuaAdaptersTest, ToTextureArrayKeepsTexturesAndLeavesHoles) {
    Ref<Texture2D> a(Asset::Create<Texture2D>(2, 2));
    Ref<Texture2D> b(Asset::Create<Texture2D>(2, 2));
    Ref<AudioClip> sound(AudioClip::Create("beep", 10, 1, 48000));
    // An object of another type becomes null in its own slot instead of being dropped, so
    // positions match the input: three in, three out, with the sound's index 1 empty.
    auto out = LuaExtensions::ToTextureArray({a.get(), sound.get(), b.get()});
    EXPECT_EQ(out, (std::vector<Texture2D*>{a.get(), nullptr, b.get()}));
}

TEST_F(LuaAdaptersTest, ScriptsUseTheAdaptersAsMethodsOfThePromise) {
    auto lua = std::make_unique<LuaState>();
    GameObject::Create("Spot");
    // The script keeps resolve in a local and calls it after both adapters are attached. The
    // object satisfies the first one; the second rejects, and its Catch stores the message in
    // texError.
    luatest::Script(*lua, R"(
        local go = GameObject.Find('Spot')
        local keep
        local p = PromiseVelor(function(resolve, reject) keep = resolve end)
        p:ToGameObject(function(g) gotName = g.name end)
        p:ToTexture2D(function(t) gotTexture = true end):Catch(function(e) texError = e end)
        keep(go)
        nullOfNil = ObjectExtention.IsNull(nil)
        nullOfLive = ObjectExtention.IsNull(go)
    )");
    EXPECT_EQ(lua->GetGlobal("gotName").AsString().value_or(""), "Spot");
    EXPECT_FALSE(lua->GetGlobal("gotTexture").AsBool().value_or(false));
    EXPECT_EQ(lua->GetGlobal("texError").AsString().value_or(""), "vlaue is " + GameObject::Find("Spot")->ToString());
    // The default is the wrong answer on purpose: a global the script did not set gives false here
    // and true on the next line, so either check fails instead of passing by accident.
    EXPECT_TRUE(lua->GetGlobal("nullOfNil").AsBool().value_or(false));
    EXPECT_FALSE(lua->GetGlobal("nullOfLive").AsBool().value_or(true));
    lua.reset();
}

}  // namespace
