// Mesh data, renderer materials and sorting layers from the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/Shader.h"
#include "engine/core/GameObject.h"
#include "engine/host/TestRuntime.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/SpriteRenderer.h"
#include "support/RuntimeTest.h"

namespace engine {
namespace {

// The fixture adds nothing of its own. log(), which the tests search for expected messages, comes
// from the base class.
class MeshTest : public RuntimeTest {};

TEST_F(MeshTest, SubMeshesHoldTheirOwnTriangles) {
    auto* m = Asset::Create<Mesh>("m");
    m->set_vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // A mesh that has only been given vertices already has one sub-mesh, so index 0 is valid from
    // the start. Index 1 needs the count raised first.
    EXPECT_EQ(m->subMeshCount(), 1);
    m->set_subMeshCount(2);
    m->SetTriangles({0, 1, 2}, 0);
    m->SetTriangles({0, 2, 3}, 1);
    EXPECT_EQ(m->GetTriangles(1), (std::vector<int>{0, 2, 3}));
    // triangles() joins the sub-meshes in index order, so the three indices of sub-mesh 0 come
    // before the three of sub-mesh 1.
    EXPECT_EQ(m->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m->drawIndices(1).size(), 3u);

    // Bad input changes nothing and says why.
    struct Bad {
        std::vector<int> tris;
        int submesh;
        const char* message;
    };
    // With four vertices the valid indices are 0 to 3, so both 4 and -1 are outside. With two
    // sub-meshes the valid slots are 0 and 1, so slot 2 is out of range.
    for (const Bad& b : {Bad{{0, 1}, 0, "multiple of 3"}, Bad{{0, 1, 4}, 0, "outside"}, Bad{{0, 1, 2}, 2, "out of range"},
                         Bad{{-1, 0, 1}, 1, "outside"}}) {
        m->SetTriangles(b.tris, b.submesh);
        EXPECT_TRUE(log().Contains(b.message)) << b.message;
    }
    // Sub-mesh 0 was the target of two rejected calls and still holds its first triangle. Reading
    // a sub-mesh that does not exist gives an empty list.
    EXPECT_EQ(m->GetTriangles(0), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(m->GetTriangles(5).empty());

    // Setting triangles makes a single sub-mesh.
    m->set_triangles({0, 1, 2, 0, 2, 3});
    EXPECT_EQ(m->subMeshCount(), 1);
    m->SetIndices({0, 1, 2, 3}, MeshTopology::Quads, 0);
    // Quads are read back as triangles: the quad 0, 1, 2, 3 is split along its 0-2 diagonal into
    // 0, 1, 2 and 0, 2, 3.
    EXPECT_EQ(m->GetTriangles(0), (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

TEST_F(MeshTest, DerivedDataAndDrawVertices) {
    auto* m = Asset::Create<Mesh>();
    m->set_vertices({{-1, -2, 0}, {3, -2, 0}, {3, 4, 0}});
    // Nothing asks for the bounds to be worked out here; they follow from setting the vertices, as
    // the smallest and largest value on each axis.
    EXPECT_EQ(m->bounds().min(), Vector3(-1, -2, 0));
    EXPECT_EQ(m->bounds().max(), Vector3(3, 4, 0));
    m->set_triangles({0, 1, 2});
    m->RecalculateNormals();
    ASSERT_EQ(m->normals().size(), 3u);
    // The edges from vertex 0 are (4, 0, 0) and (4, 6, 0). Their cross product is (0, 0, 24),
    // which normalizes to +z.
    EXPECT_EQ(m->normals()[0], Vector3(0, 0, 1));

    m->set_colors({Color::red(), Color::green()});  // wrong count: ignored
    m->set_uv({{0, 0}, {1, 0}, {1, 1}});
    auto v = m->drawVertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].uv, Vector2(1, 0));
    // The two colours did not match the three vertices, so the draw vertices fall back to white,
    // which leaves a material's own colour unchanged.
    EXPECT_EQ(v[1].color, Color::white());

    // Shrinking the vertices below the indices: the sub-mesh is skipped.
    m->set_vertices({{0, 0, 0}});
    // The indices 0, 1, 2 are still stored, but only vertex 0 is left. The check happens when draw
    // indices are requested, and it logs a message instead of returning indices past the end.
    EXPECT_TRUE(m->drawIndices(0).empty());
    EXPECT_TRUE(log().Contains("missing vertices"));

    // The clone owns its vertices: clearing the source leaves the copy with its one vertex.
    // Clear() also brings the source back to one sub-mesh, not to zero.
    Mesh* copy = Mesh::Clone(*m);
    EXPECT_EQ(copy->vertexCount(), 1);
    m->Clear();
    EXPECT_EQ(m->vertexCount(), 0);
    EXPECT_EQ(copy->vertexCount(), 1);
    EXPECT_EQ(m->subMeshCount(), 1);
}

TEST_F(MeshTest, FilterMeshIsAnInstanceSharedMeshIsNot) {
    auto* shared = Asset::Create<Mesh>("Quad");
    shared->set_vertices({{0, 0, 0}});
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    auto* fa = a->AddComponent<MeshFilter>();
    auto* fb = b->AddComponent<MeshFilter>();
    fa->set_sharedMesh(shared);
    fb->set_sharedMesh(shared);
    // The first mesh() call copies the shared mesh and puts the copy in the filter's shared slot.
    // Later calls therefore find the instance and return it again, and sharedMesh() no longer
    // gives the original for this filter.
    Mesh* own = fa->mesh();
    EXPECT_NE(own, shared);
    EXPECT_EQ(fa->mesh(), own) << "made once";
    EXPECT_EQ(fa->sharedMesh(), own);
    EXPECT_EQ(own->name(), "Quad Instance");
    own->set_vertices({{5, 5, 5}, {6, 6, 6}});
    EXPECT_EQ(shared->vertexCount(), 1);
    // The other filter still points at the original, so an edit through one object's mesh() does
    // not reach objects that share the asset.
    EXPECT_EQ(fb->sharedMesh(), shared);
    // No mesh yet: an empty one.
    EXPECT_EQ(GameObject::Create("c")->AddComponent<MeshFilter>()->mesh()->vertexCount(), 0);
}

TEST_F(MeshTest, RendererMaterialIsAnInstanceSharedMaterialIsNot) {
    Shader* shader = Shader::Find("Sprites/Default");
    ASSERT_NE(shader, nullptr);
    auto* shared = Asset::Create<Material>(Ref<Shader>(shader), "Mat");
    GameObject* go = GameObject::Create("r");
    auto* r = go->AddComponent<MeshRenderer>();
    auto* other = GameObject::Create("o")->AddComponent<MeshRenderer>();
    r->set_sharedMaterial(shared);
    other->set_sharedMaterial(shared);
    EXPECT_EQ(r->sharedMaterial(), shared);
    // Works like MeshFilter::mesh(): the first read makes a private copy and installs it as the
    // material this renderer draws with. Code that only wants to look at the material should read
    // sharedMaterial() to avoid the copy.
    Material* own = r->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(r->material(), own);
    EXPECT_EQ(r->sharedMaterial(), own) << "the instance is what it draws with";
    own->set_color(Color::red());
    EXPECT_NE(shared->color(), Color::red());
    EXPECT_EQ(other->sharedMaterial(), shared);

    // The same material goes into both slots, so different pointers from materials() show that the
    // copying is done slot by slot.
    r->set_sharedMaterials({shared, shared});
    auto mats = r->materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_NE(mats[0], mats[1]) << "one copy per slot";
    EXPECT_EQ(r->materialCount(), 2);

    // Sorting order is a 16-bit value.
    r->set_sortingOrder(100000);
    // The value is clamped, not wrapped: cutting 100000 down to 16 bits would give -31072 and send
    // the renderer to the back.
    EXPECT_EQ(r->sortingOrder(), 32767);

    // New sprite renderers start with the shared default sprite material.
    auto* s1 = GameObject::Create("s1")->AddComponent<SpriteRenderer>();
    auto* s2 = GameObject::Create("s2")->AddComponent<SpriteRenderer>();
    ASSERT_NE(s1->sharedMaterial(), nullptr);
    EXPECT_EQ(s1->sharedMaterial(), s2->sharedMaterial());
    EXPECT_EQ(s1->sharedMaterial()->shader(), shader);
}

TEST_F(MeshTest, SkinnedMeshRendererBoundsFromMeshOrSet) {
    auto* mesh = Asset::Create<Mesh>();
    mesh->set_vertices({{-1, -1, 0}, {1, 1, 0}});
    GameObject* go = GameObject::Create("skin");
    go->transform()->set_position({10, 0, 0});
    auto* smr = go->AddComponent<SkinnedMeshRenderer>();
    smr->set_sharedMesh(mesh);
    // The mesh spans -1 to 1 in x and y, so its local centre is the origin. The object's position
    // moves that centre to x = 10.
    EXPECT_EQ(smr->bounds().center, Vector3(10, 0, 0));
    EXPECT_EQ(smr->bounds().size(), Vector3(2, 2, 0));
    // Bounds takes a centre and a full size. Once set, the local bounds replace those of the mesh,
    // so the size is 4 and no longer 2.
    smr->set_localBounds(Bounds({0, 0, 0}, {4, 4, 4}));
    EXPECT_EQ(smr->bounds().size(), Vector3(4, 4, 4));
}

TEST_F(MeshTest, RenderersCloneWithTheirFields) {
    Shader* shader = Shader::Find("Sprites/Default");
    auto* mat = Asset::Create<Material>(Ref<Shader>(shader));
    GameObject* go = GameObject::Create("orig");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->set_sharedMaterial(mat);
    sr->set_sortingOrder(7);
    sr->set_color(Color::green());
    sr->set_flipY(true);
    GameObject* copy = GameObject::Instantiate(go);
    auto* c = copy->GetComponent<SpriteRenderer>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sortingOrder(), 7);
    EXPECT_EQ(c->color(), Color::green());
    EXPECT_TRUE(c->flipY());
    // The clone shares the material by pointer. Instantiating an object does not make a material
    // instance.
    EXPECT_EQ(c->sharedMaterial(), mat);
    // Renderers are also registered by name, which lets a component be added from a string.
    EXPECT_NE(ComponentType::Find("SpriteRenderer"), nullptr);
    EXPECT_NE(go->AddComponent("LineRenderer"), nullptr);
}

// ---- sorting layers from app.json ----------------------------------------

TEST(SortingLayerTest, LayersComeFromTheApplicationSettings) {
    const auto package = MakeTempFolder("velor-sorting");
    {
        // The stream lives in its own scope so that the file is flushed and closed before the
        // runtime below opens the package.
        std::ofstream out(package / "app.json");
        out << R"({"sortingLayers": ["Background", "Default", {"name": "UI", "id": 77}, "Foreground"]})";
    }
    {
        // A runtime of its own is needed because the settings come from the package folder it is
        // given. The scope ends it before the second runtime starts.
        TestRuntime rt(package);
        const auto layers = SortingLayer::layers();
        ASSERT_EQ(layers.size(), 4u);
        EXPECT_EQ(layers[0].name(), "Background");
        // Default has id 0, an entry with an explicit id keeps it, and an entry that is only a
        // name gets the hash of that name.
        EXPECT_EQ(SortingLayer::NameToID("Default"), 0);
        EXPECT_EQ(SortingLayer::NameToID("UI"), 77);
        EXPECT_EQ(SortingLayer::NameToID("Background"), SortingLayer::HashedID("Background"));
        EXPECT_EQ(SortingLayer::IDToName(77), "UI");
        // The layer value is the position in the list and not the id: Background 0, Default 1, UI
        // 2, Foreground 3.
        EXPECT_EQ(SortingLayer::GetLayerValueFromName("Default"), 1);
        EXPECT_EQ(SortingLayer::GetLayerValueFromName("Foreground"), 3);
        EXPECT_EQ(SortingLayer::GetLayerValueFromID(12345), 1) << "unknown ids sort as Default";
        // An unknown name gives 0, which is also the id of Default, so a result of 0 does not
        // prove that the name exists.
        EXPECT_EQ(SortingLayer::NameToID("Nope"), 0);
        EXPECT_EQ(SortingLayer::IDToName(12345), "");
        EXPECT_FALSE(SortingLayer::IsValid(12345));

        auto* r = GameObject::Create("r")->AddComponent<SpriteRenderer>();
        EXPECT_EQ(r->sortingLayerName(), "Default");
        r->set_sortingLayerName("UI");
        EXPECT_EQ(r->sortingLayerID(), 77);
    }
    {
        // Without the setting only Default exists; a list without Default gets it first.
        TestRuntime rt;
        EXPECT_EQ(SortingLayer::layers().size(), 1u);
        // Define replaces the whole list. Default is put in front, which moves Back to value 1 and
        // Front to value 2.
        SortingLayer::Define({"Back", "Front"});
        const auto layers = SortingLayer::layers();
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0].name(), "Default");
        EXPECT_EQ(layers[2].value(), 2);
    }
    // Removed last, after the runtime that was opened on this folder has gone out of scope.
    std::filesystem::remove_all(package);
}

}  // namespace
}  // namespace engine
