#pragma once
// Position, rotation and scale of a scene object, and the hierarchy.
// World matrices are cached and invalidated for the subtree on any change.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

struct SceneData;

enum class Space { World = 0, Self = 1 };
VELOR_ENUM_NAMES(Space, "Space", {"World", Space::World}, {"Self", Space::Self})

class Transform : public Component {
public:
    static constexpr std::string_view kTypeName = "Transform";
    // Transform and the types derived from it are transform kinds: an object
    // holds exactly one (ComponentType::transformKind).
    static constexpr bool kTransformKind = true;

    // ---- hierarchy ---------------------------------------------------
    Transform* parent() const { return parent_; }
    void set_parent(Transform* parent) { SetParent(parent, true); }
    // Re-parents (null: the root of the object's scene). With
    // worldPositionStays the world pose is kept, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;  // throws ArgumentError when out of range
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();
    // A descendant by relative path "a/b/c" (direct children for one segment).
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    // ---- local pose --------------------------------------------------
    const Vector3& localPosition() const { return localPosition_; }
    void set_localPosition(const Vector3& v);
    const Quaternion& localRotation() const { return localRotation_; }
    void set_localRotation(const Quaternion& q);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void set_localEulerAngles(const Vector3& e) { set_localRotation(Quaternion::Euler(e)); }
    const Vector3& localScale() const { return localScale_; }
    void set_localScale(const Vector3& v);

    // ---- world pose --------------------------------------------------
    Vector3 position() const;
    void set_position(const Vector3& v);
    Quaternion rotation() const;
    void set_rotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    void SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation);

    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    void set_right(const Vector3& v) { set_rotation(Quaternion::FromToRotation(Vector3::right(), v)); }
    void set_up(const Vector3& v) { set_rotation(Quaternion::FromToRotation(Vector3::up(), v)); }
    void set_forward(const Vector3& v) { set_rotation(Quaternion::LookRotation(v)); }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Directions ignore scale; vectors do not.
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& translation, Space relativeTo = Space::Self);
    void Translate(const Vector3& translation, const Transform* relativeTo);
    void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up());
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up());

    // Set when the pose changed; whoever reads it clears it.
    bool hasChanged() const { return hasChanged_; }
    void set_hasChanged(bool v) { hasChanged_ = v; }

    void CopyFrom(const Component& original) override;

protected:
    // For transform kinds that place themselves from data of their own
    // (RectTransform). A kind that sets watchesLocalPosition_ hears every
    // write of the local position made through this class, after it is made;
    // plain transforms pay one untaken branch per write and nothing per read.
    virtual void OnLocalPositionWritten() {}
    // After the transform joined a parent (or a scene's roots).
    virtual void OnAttached() {}
    // After it replaced the object's plain Transform, whose place, local
    // pose and children it now holds.
    virtual void OnTookOver() {}
    void Invalidate();

    Vector3 localPosition_{0, 0, 0};
    bool watchesLocalPosition_ = false;

private:
    friend class GameObject;
    friend class SceneManager;

    void LocalPositionWritten() {
        if (watchesLocalPosition_) OnLocalPositionWritten();
    }
    void AttachTo(Transform* parent, int index);  // raw hierarchy change
    void Detach();
    static void SetSceneOfTree(Transform* t, SceneData* scene);
    // Takes over the place, pose and children of `old` (the object's
    // Transform being replaced by another kind).
    void TakeOver(Transform& old);

    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable Matrix4x4 world_ = Matrix4x4::identity();
    mutable bool worldDirty_ = true;
    bool hasChanged_ = true;
};

}  // namespace engine
