/*
 * Puts a skeleton into the scene: builds it from its data asset, steps its animation and copies
 * the resulting geometry and materials to the mesh components beside it. Initialize makes the
 * skeleton, and the animated kind then makes its state on top; Update poses, and LateUpdate meshes
 * whatever pose it finds. Because valid_ and skeleton_ are shared with the subclasses, an
 * overriding Initialize has to call the base one first and check valid_ before going on.
 */
#include "engine/skeleton/SkeletonRenderer.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/skeleton/SkeletonStep.h"
#include "engine/time/Time.h"

namespace engine {

VELOR_COMPONENT(SkeletonRenderer)
VELOR_COMPONENT(SkeletonAnimation)
VELOR_COMPONENT(SkeletonAnimator)

// ---------------------------------------------------------------- renderer

MeshRenderer* SkeletonRenderer::meshRenderer() const { return GetComponent<MeshRenderer>(); }

void SkeletonRenderer::Awake() { Initialize(false); }

void SkeletonRenderer::OnDestroy() {
    // The filter is cleared only while it still shows this mesh, so a mesh that other code put
    // there stays.
    if (MeshFilter* filter = GetComponent<MeshFilter>())
        if (filter->sharedMesh() == mesh_.get()) filter->set_sharedMesh(nullptr);
    if (mesh_) Object::DestroyImmediate(mesh_.get());
    mesh_ = nullptr;
}

// The skeleton and valid_ survive, so the next LateUpdate fills the mesh again, now from the reset
// skeleton.
void SkeletonRenderer::ClearState() {
    if (mesh_) mesh_->Clear();
    if (skeleton_) skeleton_->SetToSetupPose();
}

void SkeletonRenderer::Initialize(bool overwrite) {
    if (valid_ && !overwrite) return;
    // Dropped before the early returns, so a rebuild with no asset or unreadable data leaves an
    // invalid component with no skeleton and a cleared mesh.
    valid_ = false;
    skeleton_.reset();
    if (mesh_) mesh_->Clear();
    ::engine::SkeletonDataAsset* asset = skeletonDataAsset_.get();
    if (!asset) return;
    auto data = asset->GetSkeletonData(false);
    if (!data) return;
    skeleton_ = skeleton::NewInitialSkeleton(data, initialFlipX, initialFlipY, initialSkinName, this);
    // Must come before UpdateMesh, which reads world transforms and does not compute them.
    skeleton_->UpdateWorldTransform();
    valid_ = true;
    // UpdateMesh gives up when either component is absent, so both are added first.
    if (!GetComponent<MeshFilter>()) gameObject()->AddComponent<MeshFilter>();
    if (!GetComponent<MeshRenderer>()) gameObject()->AddComponent<MeshRenderer>();
    UpdateMesh();
    // In a SkeletonAnimation this runs before the new state is made, so handlers still see the
    // previous state, or null the first time.
    OnRebuild.Invoke(this);
}

void SkeletonRenderer::LateUpdate() {
    if (valid_) UpdateMesh();
}

void SkeletonRenderer::UpdateMesh() {
    if (!skeleton_) return;
    MeshFilter* filter = GetComponent<MeshFilter>();
    MeshRenderer* renderer = GetComponent<MeshRenderer>();
    if (!filter || !renderer) return;
    if (!mesh_) {
        mesh_ = Asset::Create<Mesh>("Skeleton Mesh");
        mesh_->MarkDynamic();
    }
    if (filter->sharedMesh() != mesh_.get()) filter->set_sharedMesh(mesh_);

    builder_.Build(*skeleton_, zSpacing);
    Mesh& m = *mesh_;
    const int runs = static_cast<int>(builder_.runs.size());
    m.set_triangles({});  // no old index may outlive the old vertices
    m.set_vertices(builder_.positions);
    m.set_uv(builder_.uvs);
    m.set_colors(builder_.colors);
    // With nothing to draw, the mesh keeps one sub-mesh without triangles.
    m.set_subMeshCount(std::max(1, runs));
    std::vector<Ref<Material>> materials;
    materials.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto& run = builder_.runs[static_cast<std::size_t>(i)];
        // Indices already count from the start of the shared vertices, so each range is copied
        // without an offset.
        m.SetTriangles(std::vector<int>(builder_.indices.begin() + run.firstIndex,
                                        builder_.indices.begin() + run.firstIndex + run.indexCount),
                       i);
        Material* material = run.material;
        // An entry holding a null material counts as no override, and the page material is drawn.
        if (const auto it = CustomMaterialOverride.find(material); it != CustomMaterialOverride.end() && it->second)
            material = it->second.get();
        materials.emplace_back(material);
    }
    // Compared with the list last sent, not with what the renderer holds, so materials set there
    // by other code stay until this list changes.
    if (materials != drawnMaterials_) {
        drawnMaterials_ = materials;
        renderer->set_sharedMaterials(std::move(materials));
    }
}

// ---------------------------------------------------------------- animation

float SkeletonAnimation::FrameDeltaTime() const { return Time::deltaTime(); }

std::string SkeletonAnimation::AnimationName() const {
    if (!valid_) return animationName_;
    auto entry = state ? state->GetCurrent(0) : nullptr;
    return entry ? entry->animation()->name() : std::string();
}

void SkeletonAnimation::set_AnimationName(std::string name) {
    // The test is against the stored name, not what track 0 is playing, so repeating a name does
    // not restart it.
    if (name == animationName_) return;
    animationName_ = std::move(name);
    if (!valid_ || !state) return;
    if (animationName_.empty())
        state->ClearTrack(0);
    else
        TrySetAnimation(animationName_, loop);
}

std::shared_ptr<skeleton::TrackEntry> SkeletonAnimation::TrySetAnimation(const std::string& animationName,
                                                                         bool animationLoop) {
    if (!skeleton_ || !state) return nullptr;
    auto animation = skeleton_->data()->FindAnimation(animationName);
    if (!animation) return nullptr;
    return state->SetAnimation(0, std::move(animation), animationLoop);
}

void SkeletonAnimation::Initialize(bool overwrite) {
    // The base makes the same test but leaves valid_ true, so without this one a second
    // Initialize(false) would replace the running state.
    if (valid_ && !overwrite) return;
    SkeletonRenderer::Initialize(overwrite);
    if (!valid_) return;
    // A rebuild makes a new state object, so tracks and handlers of the old one do not carry over.
    state = std::make_shared<skeleton::AnimationState>(skeletonDataAsset_->GetAnimationStateData());
    // A step of zero time applies the first pose at once; the mesh made by the base Initialize
    // shows the setup pose until the next UpdateMesh.
    if (!animationName_.empty() && TrySetAnimation(animationName_, loop)) Update(0.0f);
}

void SkeletonAnimation::ClearState() {
    SkeletonRenderer::ClearState();
    if (state) state->ClearTracks();
}

void SkeletonAnimation::Update(float deltaTime) {
    if (!valid_ || !skeleton_ || !state) return;
    skeleton::StepAndPose(this, skeleton_, state, deltaTime * timeScale);
}

SkeletonAnimation* SkeletonAnimation::AddToGameObject(GameObject* go, ::engine::SkeletonDataAsset* data, bool quiet) {
    if (!go) return nullptr;
    if (data && !data->GetSkeletonData(quiet)) data = nullptr;
    auto* c = go->AddComponent<SkeletonAnimation>();
    if (data) {
        c->set_skeletonDataAsset(data);
        // Whether Awake ran before the asset was set or runs later, one of the two Initialize
        // calls builds and the other does nothing.
        c->Initialize(false);
    }
    return c;
}

SkeletonAnimation* SkeletonAnimation::NewSkeletonAnimationGameObject(::engine::SkeletonDataAsset* data, bool quiet) {
    return AddToGameObject(GameObject::Create("SkeletonAnimation"), data, quiet);
}

// ---------------------------------------------------------------- animator

void SkeletonAnimator::Update() {
    // Bones must be posed before this runs to show in the same frame, as LateUpdate only reads
    // world transforms.
    if (valid_ && skeleton_) skeleton_->UpdateWorldTransform();
}

}  // namespace engine
