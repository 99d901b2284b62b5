/*
 * Stateless helpers for hierarchy paths, texture cut-outs, rectangle fitting, number lists, folder
 * trees, delayed clicks, date stamps and skeleton skins. Some build on others: the number lists
 * split the text and parse it piece by piece, a folder move lists the files first, moves them and
 * then deletes the source through DeleteDirectory, and OnUpClick hangs its press and release
 * handlers on the object's EventTriggerListener. Malformed numbers raise FormatError, and file
 * system errors pass through to the caller.
 */
#include "app/Extensions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

#include "app/EventTriggerListener.h"
#include "engine/app/Screen.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/log/Debug.h"
#include "engine/render/Camera.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventData.h"

namespace fs = std::filesystem;
using namespace engine;

namespace ContainerCoreMain {

// ------------------------------------------------------------ collections

std::vector<Texture2D*> Extensions::ToTextureArray(const std::vector<Ref<Asset>>& list) {
    std::vector<Texture2D*> out;
    out.reserve(list.size());
    // An asset of another type leaves a null in its place instead of being dropped, so index i of
    // the result still belongs to index i of the list.
    for (const Ref<Asset>& a : list) out.push_back(dynamic_cast<Texture2D*>(a.get()));
    return out;
}

// ------------------------------------------------------------ hierarchy

std::string Extensions::GetHierarchyPath(const Transform* transform) {
    if (transform == nullptr) throw ArgumentError("GetHierarchyPath: the transform is missing");
    std::string path;
    // Walks from the object up to its root and puts each name in front, so B below A builds "/B"
    // and then "/A/B".
    for (const Transform* t = transform; t != nullptr; t = t->parent()) path = "/" + t->gameObject()->name() + path;
    return path;
}

std::string Extensions::GetHierarchyPath(const GameObject* go) {
    if (go == nullptr) throw ArgumentError("GetHierarchyPath: the object is missing");
    // The transform's path starts with a slash, so substr(1) has at least that one character to
    // drop.
    return GetHierarchyPath(go->transform()).substr(1);
}

Transform* Extensions::FindByHierarchyPath(std::string_view path) {
    if (path.empty()) return nullptr;
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        // Pieces are views into path and may be empty: "A//B" gives "A", "" and "B", and the empty
        // piece then has to match a child's name like the others.
        pieces.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    Transform* current = nullptr;
    for (GameObject* root : SceneManager::GetActiveScene().GetRootGameObjects()) {
        if (root->name() == pieces.front()) {
            current = root->transform();
            break;
        }
    }
    // The search does not back up. If A has two children named B and only the second holds C,
    // "A/B/C" ends at the first B and gives null.
    for (std::size_t i = 1; current != nullptr && i < pieces.size(); ++i) {
        Transform* next = nullptr;
        for (Transform* child : current->children()) {
            if (child->gameObject()->name() == pieces[i]) {
                next = child;
                break;
            }
        }
        current = next;
    }
    return current;
}

// ------------------------------------------------------------ pictures and rectangles

namespace {

// A float truncated towards zero into the int range (NaN: 0).
int TruncInt(float v) {
    if (std::isnan(v)) return 0;
    // The limits are compared as double because float cannot hold the largest int exactly, and
    // casting a value outside the int range is undefined. So -0.7 gives 0 and 3e9 gives the
    // largest int.
    const double t = std::trunc(static_cast<double>(v));
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

std::int64_t Clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Texture2D* Extensions::CreateTextureFromAtlas(Texture2D* mainTexture, const Rect& rect, int fullWidth,
                                              int fullHeight) {
    if (mainTexture == nullptr || Handle<Texture2D>(mainTexture).IsNull())
        throw ArgumentError("CreateTextureFromAtlas: the texture is missing");
    // The caller's size of the picture, never more than the picture has.
    const std::int64_t fw = Clamp64(fullWidth, 0, mainTexture->width());
    const std::int64_t fh = Clamp64(fullHeight, 0, mainTexture->height());
    // The sums below are done in 64 bits, because a start plus a width near the int limit would
    // overflow an int.
    const std::int64_t x = TruncInt(rect.x), y = TruncInt(rect.y);
    const std::int64_t width = TruncInt(rect.width), height = TruncInt(rect.height);
    const std::int64_t x0 = Clamp64(x, 0, fw);
    const std::int64_t y0 = Clamp64(y, 0, fh);
    // With fw 100, x 90 and width 20, x0 is 90, xLast is 99 and w is 20: columns 90 to 99 are read
    // once, then column 99 ten more times. A negative x starts at 0 and keeps the full width.
    const std::int64_t xLast = std::min(x0 + width, fw - 1);
    const std::int64_t yLast = std::min(y0 + height, fh - 1);
    const std::int64_t w = Clamp64(width, 0, fw);
    const std::int64_t h = Clamp64(height, 0, fh);
    // Past this test fw and fh are at least 1, as are the requested width and height, so xLast and
    // yLast cannot be negative and each index below stays inside the picture.
    if (w == 0 || h == 0) return nullptr;
    if (!mainTexture->isReadable()) {
        Debug::LogError("CreateTextureFromAtlas: the texture \"" + mainTexture->name() + "\" is not readable",
                        mainTexture);
        return nullptr;
    }
    const std::vector<Color32> pixels = mainTexture->GetPixels32();
    // Rows of the real picture: its width is the stride, whatever the caller
    // took it to be.
    const std::int64_t stride = mainTexture->width();
    std::vector<Color32> out(static_cast<std::size_t>(w * h));
    for (std::int64_t i = 0; i < h; ++i) {
        // Both the row and the column are capped at the last valid one, which is what repeats the
        // edge pixels.
        const std::int64_t row = std::min(yLast, y0 + i);
        for (std::int64_t j = 0; j < w; ++j) {
            const std::int64_t column = std::min(xLast, x0 + j);
            out[static_cast<std::size_t>(i * w + j)] = pixels[static_cast<std::size_t>(row * stride + column)];
        }
    }
    auto* texture = Asset::Create<Texture2D>(static_cast<int>(w), static_cast<int>(h), TextureFormat::ARGB32, false);
    texture->SetPixels32(out);
    return texture;
}

Rect Extensions::BestFit(const Texture* tex, float width, float height, float scale, bool isRotate) {
    if (tex == nullptr) throw ArgumentError("BestFit: the texture is missing");
    float texWidth = static_cast<float>(tex->width());
    float texHeight = static_cast<float>(tex->height());
    // A picture shown turned by a quarter has its sides exchanged, so the fit has to use the
    // exchanged aspect.
    if (isRotate) std::swap(texWidth, texHeight);
    const float aspect = texWidth / texHeight;
    float fittedWidth = 0;
    float fittedHeight = 0;
    // Picks the side that limits the picture. A 200 x 100 texture in a 100 x 100 box has aspect 2
    // against the box's 1, so width limits and the result is 100 x 50 at (0, 25). Turned, its
    // aspect is 0.5, so height limits and it is 50 x 100 at (25, 0). The height > 0 test also
    // keeps the division from a zero height.
    if (width <= 0 || (height > 0 && width / height >= aspect)) {
        fittedHeight = height * scale;
        fittedWidth = fittedHeight * aspect;
    } else {
        fittedWidth = width * scale;
        fittedHeight = fittedWidth / aspect;
    }
    // Centring uses the box side as given, so on a side of 0 the picture lies evenly around 0: a
    // fitted width of 200 starts at -100.
    return Rect((width - fittedWidth) * 0.5f, (height - fittedHeight) * 0.5f, fittedWidth, fittedHeight);
}

Rect Extensions::IntersectionWith(const Rect& rect, const Rect& other) {
    // The larger minimum and the smaller maximum bound the overlap. For x spans 0 to 10 and 15 to
    // 20 that is 15 and 10, a width of -5, so callers must test the sign before using the result
    // as an area.
    return Rect::MinMaxRect(std::max(rect.xMin(), other.xMin()), std::max(rect.yMin(), other.yMin()),
                            std::min(rect.xMax(), other.xMax()), std::min(rect.yMax(), other.yMax()));
}

int Extensions::CountCornersVisibleFrom(const RectTransform* rectTransform, const Camera* camera) {
    if (rectTransform == nullptr) throw ArgumentError("CountCornersVisibleFrom: the rect transform is missing");
    if (camera == nullptr) throw ArgumentError("CountCornersVisibleFrom: the camera is missing");
    const Rect screen(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    Vector3 corners[4];
    rectTransform->GetWorldCorners(corners);
    int visible = 0;
    for (const Vector3& corner : corners) {
        const Vector3 p = camera->WorldToScreenPoint(corner);
        // The upper bounds are exclusive: on a screen 1920 wide, a corner at x 1919.5 counts and
        // one at 1920 does not.
        if (p.x >= screen.xMin() && p.x < screen.xMax() && p.y >= screen.yMin() && p.y < screen.yMax()) ++visible;
    }
    return visible;
}

bool Extensions::IsFullyVisibleFrom(const RectTransform* rectTransform, const Camera* camera) {
    return CountCornersVisibleFrom(rectTransform, camera) == 4;
}

bool Extensions::IsVisibleFrom(const RectTransform* rectTransform, const Camera* camera) {
    return CountCornersVisibleFrom(rectTransform, camera) > 0;
}

// ------------------------------------------------------------ number lists

namespace {

// from_chars skips no leading whitespace, and a trailing blank would fail the test that the whole
// piece was read, so both ends are trimmed first.
std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void ThrowFormat(std::string_view piece, const char* what) {
    throw FormatError("'" + std::string(piece) + "' is not " + what);
}

std::vector<std::string_view> Split(std::string_view str, char delimiter) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t at = str.find(delimiter, start);
        if (at == std::string_view::npos) {
            // The rest after the last delimiter is a piece even when empty, so "1,2," gives three
            // pieces and the number parsers refuse the last one.
            pieces.push_back(str.substr(start));
            return pieces;
        }
        pieces.push_back(str.substr(start, at - start));
        start = at + 1;
    }
}

char FirstOf(std::string_view delimiter) {
    if (delimiter.empty()) throw ArgumentError("the delimiter is empty");
    return delimiter.front();
}

}  // namespace

float Extensions::ParseFloat(std::string_view piece) {
    std::string_view s = TrimBlanks(piece);
    // from_chars takes a '-' but not a '+'. It reads "inf" and "nan" too;
    // those are refused below with every other value that is not finite.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this test "+-5" would pass, because from_chars accepts the minus that remains
        // once the plus is removed.
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) ThrowFormat(piece, "a number");
    }
    if (s.empty()) ThrowFormat(piece, "a number");
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The end check refuses text left over after a number, such as "12abc". A value too large for
    // a float, such as 1e40, comes back with an error code and is refused as well.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) ThrowFormat(piece, "a number");
    return value;
}

int Extensions::ParseInt(std::string_view piece) {
    std::string_view s = TrimBlanks(piece);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) ThrowFormat(piece, "an integer");
    }
    if (s.empty()) ThrowFormat(piece, "an integer");
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // Overflow gets its own message: 2147483648 is "not a 32-bit integer", while "1.5" stops at
    // the point and is "not an integer".
    if (ec == std::errc::result_out_of_range) ThrowFormat(piece, "a 32-bit integer");
    if (ec != std::errc() || end != s.data() + s.size()) ThrowFormat(piece, "an integer");
    return value;
}

std::vector<float> Extensions::ToFloatArray(std::string_view str, char delimiter) {
    std::vector<float> out;
    // One bad piece throws out of the loop, so the caller gets either the whole list or nothing.
    for (std::string_view piece : Split(str, delimiter)) out.push_back(ParseFloat(piece));
    return out;
}

std::vector<float> Extensions::ToFloatArray(std::string_view str, std::string_view delimiter) {
    return ToFloatArray(str, FirstOf(delimiter));
}

std::vector<int> Extensions::ToIntArray(std::string_view str, char delimiter) {
    std::vector<int> out;
    for (std::string_view piece : Split(str, delimiter)) {
        // Logged before parsing, so when a piece is refused it is the last one in the log.
        Debug::Log("===>" + std::string(piece) + "    with " + std::string(1, delimiter));
        out.push_back(ParseInt(piece));
    }
    return out;
}

std::vector<int> Extensions::ToIntArray(std::string_view str, std::string_view delimiter) {
    return ToIntArray(str, FirstOf(delimiter));
}

// ------------------------------------------------------------ folders

void Extensions::DeleteDirectory(const fs::path& target_dir) {
    // A link is removed as a link: what it points at may be anywhere.
    if (fs::is_symlink(fs::symlink_status(target_dir))) {
        fs::remove(target_dir);
        return;
    }
    // Entries are collected before anything is deleted, because it is unspecified whether a
    // directory iterator notices changes made while it runs.
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(target_dir)) {
        // symlink_status looks at the entry itself, so a link to a folder lands among the files
        // and is not descended into.
        const fs::file_status st = entry.symlink_status();
        if (fs::is_directory(st)) folders.push_back(entry.path());
        else files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        const fs::file_status st = fs::symlink_status(file);
        // Clear read-only (the link itself has no permissions of its own).
        if (fs::is_regular_file(st))
            fs::permissions(file, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow);
        fs::remove(file);
    }
    // Subfolders go before the folder itself, since fs::remove refuses a folder that still has
    // entries.
    for (const fs::path& folder : folders) DeleteDirectory(folder);
    fs::remove(target_dir);
}

namespace {

std::string TrimEndBackslashesAndBlanks(std::string s) {
    while (!s.empty() && (s.back() == '\\' || s.back() == ' ')) s.pop_back();
    return s;
}

// The files below `folder`, grouped by folder: the folder's own first (by
// name), then each subfolder's, depth first. Links are listed as files and
// never followed.
void ListFiles(const fs::path& folder, std::vector<std::pair<fs::path, std::vector<fs::path>>>& groups) {
    std::vector<fs::path> files;
    std::vector<fs::path> subfolders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (fs::is_directory(entry.symlink_status())) subfolders.push_back(entry.path());
        else files.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting is what makes the order of the moves
    // repeatable.
    std::sort(files.begin(), files.end());
    std::sort(subfolders.begin(), subfolders.end());
    // A folder that holds only subfolders adds no group of its own, yet its subfolders are still
    // visited below.
    if (!files.empty()) groups.emplace_back(folder, std::move(files));
    for (const fs::path& sub : subfolders) ListFiles(sub, groups);
}

void MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    // Only a move between file systems falls through to copying; other errors are thrown with both
    // paths.
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("MoveDirectory: cannot move", from, to, ec);
    // Another file system: copy, then remove the original.
    if (fs::is_symlink(fs::symlink_status(from))) fs::copy_symlink(from, to);
    else fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Reached only after the copy succeeded, since a failed copy throws and leaves the original in
    // place.
    fs::remove(from);
}

}  // namespace

void Extensions::MoveDirectory(const std::string& source, const std::string& target) {
    const fs::path s = TrimEndBackslashesAndBlanks(source);
    const fs::path t = TrimEndBackslashesAndBlanks(target);
    std::vector<std::pair<fs::path, std::vector<fs::path>>> groups;
    // The whole list is built before the first move, so moving files cannot disturb the iteration.
    ListFiles(s, groups);
    for (const auto& [folder, files] : groups) {
        // The folder's place below the source, put below the target: only
        // the leading source part is replaced, so a name that recurs deeper
        // stays as it is.
        const fs::path destination = t / folder.lexically_relative(s);
        // For the source folder itself the relative path is ".", so its files land directly in the
        // target.
        fs::create_directories(destination);
        for (const fs::path& file : files) {
            const fs::path to = destination / file.filename();
            // symlink_status also sees a link whose target is gone, which a plain exists would
            // miss. A folder of that name is removed only when empty; otherwise fs::remove throws
            // and the move stops.
            if (fs::exists(fs::symlink_status(to))) fs::remove(to);
            MoveFile(file, to);
        }
    }
    // The folder the files came from: the trimmed path (a trailing blank or
    // backslash is part of a name here, not something the file system drops).
    DeleteDirectory(s);
}

// ------------------------------------------------------------ clicks

void Extensions::OnUpClick(GameObject* go, ClickHandler onClick, bool doScale) {
    if (go == nullptr || Handle<GameObject>(go).IsNull()) throw ArgumentError("OnUpClick: the object is missing");
    auto* listener = VESKO::MODULE::EventTriggerListener::Get(go);
    // The handlers outlive this call and the object may be destroyed between press and release, so
    // they hold a handle and test it rather than keep the raw pointer.
    Handle<GameObject> target(go);
    auto onDown = [target, doScale](GameObject*, PointerEventData&) {
        if (!doScale || target.IsNull()) return;
        Tween::Scale(target->transform(), 0.8f, 0.1f).SetEase(Ease::InBack).SetId(kClickTweenId);
    };
    auto onUp = [target, onClick = std::move(onClick)](GameObject*, PointerEventData& eventData) {
        if (target.IsNull()) return;
        // The click comes 0.2 s after the release: keep the event data for
        // it (the input module may drop a finger's data once it lifts).
        std::shared_ptr<PointerEventData> data =
            std::static_pointer_cast<PointerEventData>(eventData.weak_from_this().lock());
        // lock() gives null when no shared_ptr owns the event data; a copy then stands in until
        // the tween completes.
        if (data == nullptr) data = std::make_shared<PointerEventData>(eventData);
        // This runs whatever doScale says, so the object ends at scale 1 either way. The click
        // hangs on the tween's completion: 0.1 s delay plus 0.1 s of scaling.
        Tween::Scale(target->transform(), 1.0f, 0.1f)
            .SetDelay(0.1f)
            .SetEase(Ease::OutBack)
            .SetId(kClickTweenId)
            .OnComplete([target, onClick, data] {
                // Tested again, because the object may have been destroyed during those 0.2 s; the
                // click is then dropped.
                if (!target.IsNull()) onClick.Invoke(target.get(), *data);
            });
    };
    listener->SetCommonClick(onDown, onUp);
}

// ------------------------------------------------------------ dates

std::string Extensions::GetVeskoDateString(const DateTime& time) {
    char buffer[64];
    // Month to second are padded to two digits, so month 3 becomes "03". The year is not padded,
    // so the stamp has 14 digits, and sorts as text in time order, for four-digit years.
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d%02d%02d%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return buffer;
}

// ------------------------------------------------------------ skeletons

void Extensions::ChangeSkin(SkeletonGraphic* sg, std::string_view skinName) {
    // A null graphic gives a null skeleton, so the test below stops before it would call IsValid
    // on a null pointer.
    const auto skeleton = sg ? sg->Skeleton() : nullptr;
    if (!skeleton || !sg->IsValid()) {
        Debug::LogError("ChangeSkin: the skeleton graphic is not initialised");
        return;
    }
    if (!skeleton->SetSkin(skinName)) {
        Debug::LogError("ChangeSkin: no skin named \"" + std::string(skinName) + "\"");
        return;
    }
    // The skin is set first, then the slots are reset, and the mesh is rebuilt last so that it
    // shows both changes.
    skeleton->SetSlotsToSetupPose();
    sg->UpdateMesh();
}

}  // namespace ContainerCoreMain
