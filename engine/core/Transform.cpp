/*
 * Keeps each object's place in the hierarchy and its pose. The local position, rotation and scale
 * are what is stored; the world matrix is a cache that Invalidate marks dirty down the tree and
 * localToWorldMatrix rebuilds on demand through the parents. An attached transform is listed in
 * its parent's children_ or, as a root, in its scene's roots, and Detach, AttachTo and SetParent
 * keep that list, parent_ and the scene in step. SetParent also runs component handlers that may
 * destroy objects, so it holds handles across those calls.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/detail/Scenes.h"

namespace engine {

VELOR_COMPONENT(Transform)


// ---- hierarchy ------------------------------------------------------------------

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) throw ArgumentError("Transform child out of bounds");
    return children_[index];
}

// A transform counts as its own child here, which is how SetParent refuses to parent an object to
// itself.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// Expects a transform that is in no list, as Detach leaves it. A null parent makes it a root of
// the scene its object already names. An index below 0 or past the end appends.
void Transform::AttachTo(Transform* parent, int index) {
    parent_ = parent;
    SceneData* scene = parent ? parent->gameObject()->scene_ : gameObject()->scene_;
    auto& list = parent ? parent->children_ : scene->roots;
    if (index < 0 || index > static_cast<int>(list.size())) list.push_back(this);
    else list.insert(list.begin() + index, this);
    // The whole subtree follows the new parent into its scene.
    if (gameObject()->scene_ != scene) SetSceneOfTree(this, scene);
    Invalidate();
    OnAttached();
}

// Leaves the transform in no list with its scene unchanged, so an AttachTo has to follow.
void Transform::Detach() {
    auto& list = parent_ ? parent_->children_ : gameObject()->scene_->roots;
    std::erase(list, this);
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) {
        Debug::LogError("SetParent: an object cannot be parented to itself or its descendants", this);
        return;
    }
    if (gameObject()->destroying() || (parent && parent->gameObject()->destroying())) return;
    // The handlers called below can destroy either object, and a raw pointer would not show it.
    Handle<Transform> self(this);
    Handle<Transform> target(parent);
    gameObject()->NotifyComponents(&Component::OnBeforeTransformParentChanged);
    // A handler may have destroyed either end, or made the move a cycle.
    if (!self || (parent && (!target || parent->IsChildOf(this))) || gameObject()->destroying()) return;
    // A handler may have made this very move already.
    if (parent == parent_) return;
    Vector3 pos;
    Quaternion rot;
    Vector3 scale;
    if (worldPositionStays) {
        // Read before Detach, because the world pose depends on the old parent.
        pos = position();
        rot = rotation();
        scale = lossyScale();
    }
    Handle<Transform> oldParent(parent_);
    Detach();
    AttachTo(parent, -1);
    if (worldPositionStays) {
        // Turns the saved world pose into the new parent's space. With an unrotated parent at x =
        // 10 and scale 2, an object at world x = 14 and scale 1 gets local x = 2 and local scale
        // 0.5.
        localPosition_ = parent ? parent->InverseTransformPoint(pos) : pos;
        localRotation_ = parent ? Quaternion::Inverse(parent->rotation()) * rot : rot;
        Vector3 ps = parent ? parent->lossyScale() : Vector3(1, 1, 1);
        // A parent scale of 0 on an axis gives a local scale of 0 there, not an infinity or NaN.
        auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
        localScale_ = Vector3(div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z));
        // The local values changed after AttachTo's own Invalidate, so a matrix cached in between
        // must not survive.
        Invalidate();
        LocalPositionWritten();
    }
    GameObject* go = gameObject();
    // A root has no parent to switch it off, so it counts as being under an active one.
    go->UpdateActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : true);
    // Each notification may destroy objects, so the handles are asked again before each of the
    // next ones. The old parent hears first, then the new parent, then the runtime's event, then
    // the moved object.
    if (Transform* p = oldParent.get()) p->gameObject()->NotifyComponents(&Component::OnTransformChildrenChanged);
    if (Transform* p = target.get()) p->gameObject()->NotifyComponents(&Component::OnTransformChildrenChanged);
    if (Runtime* rt = Runtime::Current(); rt && self) rt->transformParentChanged().Invoke(this);
    if (self) gameObject()->NotifyComponents(&Component::OnTransformParentChanged);
}

int Transform::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : gameObject()->scene_->roots;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : gameObject()->scene_->roots;
    const int before = GetSiblingIndex();
    std::erase(list, this);
    // Clamped after the removal, so `index` is the final place: in A, B, C, moving A to 1 gives B,
    // A, C, and 3 becomes 2.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
    if (parent_ && index != before) parent_->gameObject()->NotifyComponents(&Component::OnTransformChildrenChanged);
}

void Transform::SetAsLastSibling() {
    auto& list = parent_ ? parent_->children_ : gameObject()->scene_->roots;
    // The size is one past the last place, and SetSiblingIndex clamps it.
    SetSiblingIndex(static_cast<int>(list.size()));
}

void Transform::DetachChildren() {
    // A copy, because each SetParent erases from children_.
    auto children = children_;
    for (Transform* c : children) c->SetParent(nullptr, true);
}

// Walks the path part by part: "../Arm/Hand" goes up once, then to the child Arm and its child
// Hand. Empty parts are skipped, so "a//b" equals "a/b". The first live child of a name is taken,
// with no return to try a later namesake.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        if (part == "..") {
            next = t->parent_;
        } else {
            for (Transform* c : t->children_)
                if (c->gameObject()->name() == part && !c->gameObject()->destroying()) {
                    next = c;
                    break;
                }
        }
        if (!next) return nullptr;
        t = next;
    }
    // An empty path, or one that leads back to the start, finds nothing.
    return t == this ? nullptr : const_cast<Transform*>(t);
}

// ---- pose -----------------------------------------------------------------------

void Transform::Invalidate() {
    // Set before the early return, so a change is noted even while the matrix is still dirty.
    hasChanged_ = true;
    // A dirty node's subtree is dirty already: attaching marks the newcomer.
    if (worldDirty_) return;
    worldDirty_ = true;
    for (Transform* c : children_) c->Invalidate();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (worldDirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        // Asking the parent rebuilds it first, so a clean node has no dirty ancestor. Invalidate
        // needs this to stop at a dirty node without missing a clean one below.
        world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

void Transform::set_localPosition(const Vector3& v) {
    localPosition_ = v;
    Invalidate();
    LocalPositionWritten();
}
void Transform::set_localRotation(const Quaternion& q) {
    localRotation_ = q.normalized();
    Invalidate();
}
void Transform::set_localScale(const Vector3& v) {
    localScale_ = v;
    Invalidate();
}

Vector3 Transform::position() const { return localToWorldMatrix().GetPosition(); }

void Transform::set_position(const Vector3& v) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(v) : v;
    Invalidate();
    LocalPositionWritten();
}

// Composed from the local rotations, parent on the left, because the matrix mixes scale in. The
// cost grows with depth.
Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

void Transform::set_rotation(const Quaternion& q) {
    // Solves parent * local = q for the local rotation.
    localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
    Invalidate();
}

// A plain product per axis that ignores the rotations in between: parents of scale 2 and 3 over a
// local 0.5 give 3.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    set_rotation(rotation);
    set_position(position);
}

void Transform::SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    localPosition_ = position;
    localRotation_ = rotation.normalized();
    Invalidate();
    LocalPositionWritten();
}

// The inverse is worked out anew on each call, which adds up when many points are converted.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return localToWorldMatrix().inverse().MultiplyPoint3x4(p);
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return localToWorldMatrix().inverse().MultiplyVector(v);
}

void Transform::Translate(const Vector3& t, Space relativeTo) {
    if (relativeTo == Space::World) set_position(position() + t);
    else set_position(position() + TransformDirection(t));
}

// A null `relativeTo` means world axes.
void Transform::Translate(const Vector3& t, const Transform* relativeTo) {
    if (relativeTo) set_position(position() + relativeTo->TransformDirection(t));
    else set_position(position() + t);
}

void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
    Quaternion e = Quaternion::Euler(eulers);
    // Multiplying on the right turns about the object's own axes; on the left, about the world's.
    if (relativeTo == Space::Self) set_localRotation(localRotation_ * e);
    else set_rotation(e * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
    if (relativeTo == Space::Self) set_localRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    else set_rotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // Turns the offset from the point: half a turn about y around the origin takes (1, 0, 0) to
    // (-1, 0, 0). The object then turns by the same amount.
    set_position(point + q * (position() - point));
    set_rotation(q * rotation());
}

void Transform::LookAt(const Transform& target, const Vector3& worldUp) { LookAt(target.position(), worldUp); }

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 dir = worldPosition - position();
    // This is a squared length, so targets nearer than about 1e-6 give no usable direction and the
    // rotation stays.
    if (dir.sqrMagnitude() < 1e-12f) return;
    set_rotation(Quaternion::LookRotation(dir, worldUp));
}

// Requires `original` to be a Transform, as the cast is unchecked. Only the local pose is copied;
// the parent and children stay.
void Transform::CopyFrom(const Component& original) {
    const auto& t = static_cast<const Transform&>(original);
    localPosition_ = t.localPosition_;
    localRotation_ = t.localRotation_;
    localScale_ = t.localScale_;
    Invalidate();
}

// Puts this transform in the place of `old`: it takes the pose, the parent and the children, and
// `old` ends up with neither parent nor children.
void Transform::TakeOver(Transform& old) {
    localPosition_ = old.localPosition_;
    localRotation_ = old.localRotation_;
    localScale_ = old.localScale_;
    hasChanged_ = old.hasChanged_;
    parent_ = old.parent_;
    children_ = std::move(old.children_);
    old.children_.clear();
    for (Transform* c : children_) c->parent_ = this;
    auto& list = parent_ ? parent_->children_ : gameObject()->scene_->roots;
    // Replaced in place, so the sibling index does not change. For a root, this object must
    // already name the scene that lists `old`.
    std::replace(list.begin(), list.end(), &old, this);
    old.parent_ = nullptr;
    // Same pose, same world matrix: the cache (and its dirty state, which
    // Invalidate relies on for the subtree) carries over.
    world_ = old.world_;
    worldDirty_ = old.worldDirty_;
}

// Changes only the scene pointers, for the node and all its descendants; the root lists are left
// to the caller.
void Transform::SetSceneOfTree(Transform* t, SceneData* scene) {
    t->gameObject()->scene_ = scene;
    for (Transform* c : t->children_) SetSceneOfTree(c, scene);
}

}  // namespace engine
