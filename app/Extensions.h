#pragma once
// Small operations the container core and the common UI share: hierarchy
// paths, emptiness tests, a press-and-release click with scale feedback, a
// random pick, a best-fit rectangle for pictures, number lists, moving and
// deleting folder trees, the 14-digit date stamp, and a few texture,
// rectangle and visibility helpers. (The script library has a global
// Extensions of its own; this one lives in ContainerCoreMain.)
//
// Scripts reach ToFloatArray, ToIntArray, DeleteDirectory and MoveDirectory
// on ContainerCoreMain.Extensions, and the rest that scripts use as methods
// of the engine types: go:GetHierarchyPath(), transform:GetHierarchyPath(),
// go:OnUpClick(fn, doScale), texture:CreateTextureFromAtlas(...),
// rect:IntersectionWith(other), rectTransform:IsVisibleFrom(camera) and
// rectTransform:IsFullyVisibleFrom(camera) and skeletonGraphic:ChangeSkin(name).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Delegate.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/time/Clock.h"

namespace engine {
class Camera;
class PointerEventData;
class RectTransform;
class SkeletonGraphic;
class Texture;
class Texture2D;
class Transform;
}  // namespace engine

namespace ContainerCoreMain {

// A piece of a number list that is not a number.
class FormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Extensions {
public:
    using ClickHandler = engine::Delegate<void(engine::GameObject*, engine::PointerEventData&)>;

    // The tween id of the press-and-release click's scale tweens.
    static constexpr const char* kClickTweenId = "common_button_rotate";

    // ---- collections ---------------------------------------------------
    // The elements whose key was not seen before, in source order (the
    // first element of each key wins).
    template <typename TSource, typename KeySelector>
    static std::vector<TSource> DistinctBy(const std::vector<TSource>& source, KeySelector keySelector);

    template <typename C>
    static bool IsEmpty(const C* collection) {
        return collection == nullptr || collection->size() == 0;
    }
    template <typename C>
    static bool IsEmpty(const C& collection) {
        return collection.size() == 0;
    }
    template <typename C>
    static bool IsNotEmpty(const C* collection) {
        return !IsEmpty(collection);
    }
    template <typename C>
    static bool IsNotEmpty(const C& collection) {
        return !IsEmpty(collection);
    }

    // An element at a uniform index (the engine's random generator); the
    // element type's default for an empty list.
    template <typename T>
    static T GetRandom(const std::vector<T>& list) {
        if (list.empty()) return T{};
        return list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
    }

    // `length` elements from `offset`; ArgumentError when they are not all
    // inside the array.
    template <typename T>
    static std::vector<T> SubArray(const std::vector<T>& array, int offset, int length) {
        if (offset < 0 || length < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > array.size())
            throw engine::ArgumentError("SubArray: offset " + std::to_string(offset) + " and length " +
                                        std::to_string(length) + " do not fit an array of " +
                                        std::to_string(array.size()));
        return std::vector<T>(array.begin() + offset, array.begin() + offset + length);
    }

    // Each element that is a 2D texture, null for the others.
    static std::vector<engine::Texture2D*> ToTextureArray(const std::vector<engine::Ref<engine::Asset>>& list);

    // The T on the component's object, added when there is none.
    template <typename T>
    static T* GetOrAddComponent(engine::Component* script) {
        if (script == nullptr) return nullptr;
        engine::GameObject* go = script->gameObject();
        if (T* found = go->GetComponent<T>()) return found;
        return go->AddComponent<T>();
    }

    // ---- hierarchy -----------------------------------------------------
    // Names from the root down, joined by "/": "A/B" for an object, "/A/B"
    // for its transform.
    static std::string GetHierarchyPath(const engine::GameObject* go);
    static std::string GetHierarchyPath(const engine::Transform* transform);
    // The first root of the active scene named as the first piece, then the
    // first child of each further name; null when a piece is missing (and
    // for an empty path, or one starting with "/").
    static engine::Transform* FindByHierarchyPath(std::string_view path);

    // ---- pictures and rectangles ----------------------------------------
    // A new w x h ARGB32 texture (no mipmaps, not applied) of the rectangle
    // of `mainTexture`; reads past the right or top edge repeat the last
    // column or row. fullWidth and fullHeight are the size the caller takes
    // the picture to have; they are clamped to its real size. Null for an
    // empty rectangle, or a texture that is missing or not readable.
    static engine::Texture2D* CreateTextureFromAtlas(engine::Texture2D* mainTexture, const engine::Rect& rect,
                                                     int fullWidth, int fullHeight);
    // The picture's size fitted into the box (aspect kept, times `scale`)
    // and centred in it. A box side of 0 or less does not bound that side.
    static engine::Rect BestFit(const engine::Texture* tex, float width, float height, float scale, bool isRotate);
    // The overlap of two rectangles; disjoint ones give a negative width or
    // height.
    static engine::Rect IntersectionWith(const engine::Rect& rect, const engine::Rect& other);

    // How many of the rect transform's world corners the camera projects
    // into the screen (left and bottom edges in, right and top out).
    static int CountCornersVisibleFrom(const engine::RectTransform* rectTransform, const engine::Camera* camera);
    static bool IsFullyVisibleFrom(const engine::RectTransform* rectTransform, const engine::Camera* camera);
    static bool IsVisibleFrom(const engine::RectTransform* rectTransform, const engine::Camera* camera);

    // ---- number lists --------------------------------------------------
    // Splits at every occurrence of the delimiter (of a string, its first
    // character) and parses each piece, the same way whatever the process
    // locale: an optional sign, digits with an optional fraction and
    // exponent, blanks around. FormatError for a piece that is not one (an
    // empty text is one empty piece).
    static std::vector<float> ToFloatArray(std::string_view str, char delimiter);
    static std::vector<float> ToFloatArray(std::string_view str, std::string_view delimiter);
    // The same for 32-bit integers; each piece is logged before it is parsed.
    static std::vector<int> ToIntArray(std::string_view str, char delimiter);
    static std::vector<int> ToIntArray(std::string_view str, std::string_view delimiter);

    // ---- folders -------------------------------------------------------
    // Deletes the folder and everything in it. Links inside are removed as
    // links, never followed; a link given as the folder is removed itself.
    // The file system's error (std::filesystem::filesystem_error) reaches
    // the caller, a missing folder included.
    static void DeleteDirectory(const std::filesystem::path& target_dir);
    // Moves every file under `source` to the same place under `target`
    // (folders made as needed, files of the same name replaced), then
    // deletes the source folder (trimmed of trailing blanks and backslashes, as
    // its files were listed). Folders without files are not made at the target.
    // Stops at the first file that fails, with the file system's error; the
    // files already moved stay moved.
    static void MoveDirectory(const std::string& source, const std::string& target);

    // ---- clicks --------------------------------------------------------
    // Makes the object a button that answers on release: a press shrinks it
    // to 0.8 (when doScale), a release brings it back to 1 after 0.1 s over
    // 0.1 s and then calls onClick with the object and the release's event.
    // A second call replaces the first one's handlers.
    static void OnUpClick(engine::GameObject* go, ClickHandler onClick, bool doScale);

    // ---- skeletons -----------------------------------------------------
    // Shows the UI skeleton in skin `skinName`: every slot back to its setup
    // pose, the current animation state applied and the mesh rebuilt now.
    // A graphic that is not initialised, or a skin the data lacks, is
    // logged and left as it is.
    static void ChangeSkin(engine::SkeletonGraphic* sg, std::string_view skinName);

    // ---- dates ---------------------------------------------------------
    // "yyyyMMddHHmmss" of the given date and time.
    static std::string GetVeskoDateString(const engine::DateTime& time);

    // The parsing of one number-list piece (exposed for the list readers).
    static float ParseFloat(std::string_view piece);
    static int ParseInt(std::string_view piece);
};

template <typename TSource, typename KeySelector>
std::vector<TSource> Extensions::DistinctBy(const std::vector<TSource>& source, KeySelector keySelector) {
    using Key = std::remove_cvref_t<decltype(keySelector(std::declval<const TSource&>()))>;
    std::vector<TSource> out;
    if constexpr (requires(const Key& k) { std::hash<Key>{}(k); }) {
        std::unordered_set<Key> seen;
        for (const TSource& item : source)
            if (seen.insert(keySelector(item)).second) out.push_back(item);
    } else {
        // Keys without a hash: compared one by one.
        std::vector<Key> seen;
        for (const TSource& item : source) {
            Key key = keySelector(item);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(std::move(key));
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace ContainerCoreMain
