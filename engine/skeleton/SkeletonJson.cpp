// Reading skeleton files (docs/formats.md, "Skeletons").
#include <algorithm>
#include <set>

#include "engine/assets/ObjectDocument.h"
#include "engine/log/Debug.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/JsonRead.h"
#include "engine/skeleton/SkeletonData.h"

namespace engine::skeleton {

namespace {

// A skeleton file should stay far below these; larger ones are refused
// rather than allocated.
constexpr std::size_t kMaxBones = 4096;
// Counts vertices, so the limits on other lists are multiples of it: Floats takes up to 65536 * 8
// = 524288 numbers, a triangle list up to 65536 * 6 = 393216 indices.
constexpr std::size_t kMaxVertices = 65536;

// Builds one SkeletonData from one parsed document and is meant for a single Load, as linked_ is
// not emptied afterwards. Fail leaves by an exception, which FromJson turns into a null result, so
// the code after a check can rely on what was checked. The strings `w` and `where` hold the path
// of the entry being read, such as bones[3], for messages. Lengths and positions are multiplied by
// scale_; angles, scale factors and weights are not.
class Loader {
public:
    // Keeps a reference to `atlases`, not a copy: the list must outlive the loader, and FindRegion
    // needs every entry to be non-null.
    Loader(const std::string& fileName, const std::vector<std::shared_ptr<Atlas>>& atlases, float scale)
        : in_(fileName), atlases_(atlases), scale_(scale) {}

    // The steps look names up in what earlier steps stored: slots name bones, skins name slots,
    // and animations name bones, slots and events. Linked meshes wait until the last skin is read,
    // since a parent may stand in a later skin. Another order would make good files fail.
    std::shared_ptr<SkeletonData> Load(const Json& doc) {
        in_.Object(doc, "skeleton file");
        data_ = std::make_shared<SkeletonData>();
        if (const Json* s = in_.Member(doc, "skeleton")) {
            in_.Object(*s, "skeleton");
            data_->name = in_.String(*s, "name", "skeleton", "");
            data_->version = in_.String(*s, "version", "skeleton", "");
            data_->x = in_.Float(*s, "x", "skeleton", 0) * scale_;
            data_->y = in_.Float(*s, "y", "skeleton", 0) * scale_;
            data_->width = in_.Float(*s, "width", "skeleton", 0) * scale_;
            data_->height = in_.Float(*s, "height", "skeleton", 0) * scale_;
        }
        ReadBones(doc);
        ReadSlots(doc);
        ReadEvents(doc);
        ReadSkins(doc);
        ResolveLinkedMeshes();
        ReadAnimations(doc);
        return data_;
    }

private:
    // Looks a parent up among the bones already stored, so a parent comes before its children in
    // the list and no bone can be its own ancestor. The first bone finds the list empty, so it can
    // only be the root.
    void ReadBones(const Json& doc) {
        const Json& bones = in_.Array(doc, "bones", "skeleton file");
        if (bones.empty()) in_.Fail("bones: a skeleton needs a root bone");
        if (bones.size() > kMaxBones) in_.Fail("bones: too many");
        for (std::size_t i = 0; i < bones.size(); ++i) {
            const Json& b = bones[i];
            const std::string w = "bones[" + std::to_string(i) + "]";
            in_.Object(b, w);
            auto bd = std::make_shared<BoneData>();
            bd->index = static_cast<int>(i);
            bd->name = in_.String(b, "name", w);
            if (data_->FindBone(bd->name)) in_.Fail(w + ".name: \"" + bd->name + "\" is used twice");
            const std::string parent = in_.String(b, "parent", w, "");
            if (!parent.empty()) {
                bd->parent = data_->FindBone(parent);
                if (!bd->parent) in_.Fail(w + ".parent: no bone \"" + parent + "\" before it");
            } else if (i > 0) {
                in_.Fail(w + ".parent: only the first bone may be a root");
            }
            // With scale 0.01 a length of 250 becomes 2.5, while a rotation of 90 stays 90.
            bd->length = in_.Float(b, "length", w, 0) * scale_;
            bd->x = in_.Float(b, "x", w, 0) * scale_;
            bd->y = in_.Float(b, "y", w, 0) * scale_;
            bd->rotation = in_.Float(b, "rotation", w, 0);
            bd->scaleX = in_.Float(b, "scaleX", w, 1);
            bd->scaleY = in_.Float(b, "scaleY", w, 1);
            bd->shearX = in_.Float(b, "shearX", w, 0);
            bd->shearY = in_.Float(b, "shearY", w, 0);
            data_->bones.push_back(std::move(bd));
        }
    }

    // Stores the slots in file order; a file without slots is accepted. attachmentName stays plain
    // text and is not checked here, because the skins that hold the attachments are read later.
    void ReadSlots(const Json& doc) {
        const Json& slots = in_.Array(doc, "slots", "skeleton file", true);
        if (slots.size() > kMaxBones) in_.Fail("slots: too many");
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Json& s = slots[i];
            const std::string w = "slots[" + std::to_string(i) + "]";
            in_.Object(s, w);
            auto sd = std::make_shared<SlotData>();
            sd->index = static_cast<int>(i);
            sd->name = in_.String(s, "name", w);
            if (data_->FindSlot(sd->name)) in_.Fail(w + ".name: \"" + sd->name + "\" is used twice");
            const std::string bone = in_.String(s, "bone", w);
            sd->boneData = data_->FindBone(bone);
            if (!sd->boneData) in_.Fail(w + ".bone: no bone \"" + bone + "\"");
            sd->color = in_.HexColor(s, "color", w, Color::white());
            sd->attachmentName = in_.String(s, "attachment", w, "");
            const std::string blend = in_.String(s, "blend", w, "normal");
            if (blend == "normal") sd->blendMode = BlendMode::Normal;
            else if (blend == "additive") sd->blendMode = BlendMode::Additive;
            else if (blend == "multiply") sd->blendMode = BlendMode::Multiply;
            else if (blend == "screen") sd->blendMode = BlendMode::Screen;
            else in_.Fail(w + ".blend: normal, additive, multiply or screen expected");
            data_->slots.push_back(std::move(sd));
        }
    }

    // The values read here are defaults: an event key in an animation that leaves out int, float
    // or string takes them from this entry.
    void ReadEvents(const Json& doc) {
        const Json& events = in_.Array(doc, "events", "skeleton file", true);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Json& e = events[i];
            const std::string w = "events[" + std::to_string(i) + "]";
            in_.Object(e, w);
            auto ed = std::make_shared<EventData>();
            ed->name = in_.String(e, "name", w);
            ed->intValue = in_.Int(e, "int", w, 0);
            ed->floatValue = in_.Float(e, "float", w, 0);
            ed->stringValue = in_.String(e, "string", w, "");
            data_->events.push_back(std::move(ed));
        }
    }

    // Files attachments under slot index and name, so the slot list must be complete. A skin joins
    // data_->skins only after its attachments are read, which is one more reason why linked meshes
    // are merely queued here: FindSkin could not yet find the skin they stand in.
    void ReadSkins(const Json& doc) {
        const Json& skins = in_.Array(doc, "skins", "skeleton file", true);
        for (std::size_t i = 0; i < skins.size(); ++i) {
            const Json& s = skins[i];
            const std::string w = "skins[" + std::to_string(i) + "]";
            in_.Object(s, w);
            auto skin = std::make_shared<Skin>(in_.String(s, "name", w));
            if (data_->FindSkin(skin->name())) in_.Fail(w + ".name: \"" + skin->name() + "\" is used twice");
            if (const Json* slots = in_.Member(s, "attachments")) {
                in_.Object(*slots, w + ".attachments");
                for (const auto& [slotName, entries] : slots->items()) {
                    const std::string sw = w + ".attachments." + slotName;
                    const int slotIndex = data_->FindSlotIndex(slotName);
                    if (slotIndex < 0) in_.Fail(sw + ": no slot \"" + slotName + "\"");
                    in_.Object(entries, sw);
                    for (const auto& [name, a] : entries.items())
                        skin->SetAttachment(slotIndex, name, ReadAttachment(a, name, skin->name(), slotIndex, sw + "." + name));
                }
            }
            // Has to come before the push_back, whose move empties `skin`.
            if (skin->name() == "default") data_->defaultSkin = skin;
            data_->skins.push_back(std::move(skin));
        }
    }

    // Asks the atlases in the order given and takes the first match, so when two of them hold a
    // region of the same name the earlier one wins. No return follows Fail because Fail throws.
    std::shared_ptr<AtlasRegion> FindRegion(const std::string& path, const std::string& where) {
        for (const auto& atlas : atlases_)
            if (auto r = atlas->FindRegion(path)) return r;
        in_.Fail(where + ": no atlas region \"" + path + "\"");
    }

    // Tests the length before reserving, so an oversized list is refused before memory is set
    // aside for its copy. Each number is multiplied by `scale`: uvs use the default of 1,
    // unweighted vertices pass scale_.
    std::vector<float> Floats(const Json& j, const char* key, const std::string& where, float scale = 1.0f) {
        const Json& arr = in_.Array(j, key, where);
        if (arr.size() > kMaxVertices * 8) in_.Fail(where + "." + key + ": too long");
        std::vector<float> out;
        out.reserve(arr.size());
        for (std::size_t i = 0; i < arr.size(); ++i)
            out.push_back(in_.Float(arr[i], where + "." + key + "[" + std::to_string(i) + "]") * scale);
        return out;
    }

    // Makes one region or mesh attachment and gives it its atlas region. `name` is the key within
    // the skin and doubles as the region path unless the entry has a path of its own. A linked
    // mesh is returned unfinished, with colour, size and region but without a parent, which
    // ResolveLinkedMeshes sets.
    std::shared_ptr<Attachment> ReadAttachment(const Json& a, const std::string& name, const std::string& skinName,
                                               int slotIndex, const std::string& w) {
        in_.Object(a, w);
        const std::string type = in_.String(a, "type", w, "region");
        const std::string path = in_.String(a, "path", w, name);
        if (type == "region") {
            auto r = std::make_shared<RegionAttachment>(name);
            r->set_path(path);
            r->x = in_.Float(a, "x", w, 0) * scale_;
            r->y = in_.Float(a, "y", w, 0) * scale_;
            r->rotation = in_.Float(a, "rotation", w, 0);
            r->scaleX = in_.Float(a, "scaleX", w, 1);
            r->scaleY = in_.Float(a, "scaleY", w, 1);
            r->color = in_.HexColor(a, "color", w, Color::white());
            auto region = FindRegion(path, w);
            // Without a width the region's original one is used, so the region has to be found
            // first: 200 pixels at scale 0.01 give 2 units.
            r->width = in_.Float(a, "width", w, static_cast<float>(region->originalWidth)) * scale_;
            r->height = in_.Float(a, "height", w, static_cast<float>(region->originalHeight)) * scale_;
            r->SetRegion(region, true);
            return r;
        }
        if (type == "mesh" || type == "linkedmesh") {
            auto m = std::make_shared<MeshAttachment>(name);
            m->set_path(path);
            m->color = in_.HexColor(a, "color", w, Color::white());
            m->width = in_.Float(a, "width", w, 0) * scale_;
            m->height = in_.Float(a, "height", w, 0) * scale_;
            m->SetRegion(FindRegion(path, w), false);
            if (type == "linkedmesh") {
                // The skin defaults to the one being read. The queue and the skin share the same
                // mesh object, so setting its parent later also completes the skin's entry.
                linked_.push_back({m, in_.String(a, "skin", w, skinName), in_.String(a, "parent", w), slotIndex, w});
                return m;
            }
            m->regionUVs = Floats(a, "uvs", w);
            if (m->regionUVs.size() % 2 != 0 || m->regionUVs.size() / 2 > kMaxVertices)
                in_.Fail(w + ".uvs: pairs of numbers expected");
            const int count = static_cast<int>(m->regionUVs.size() / 2);
            // Two floats, x and y, per vertex: 8 numbers in uvs make a count of 4 and a length of
            // 8.
            m->worldVerticesLength = count * 2;
            const Json& verts = in_.Array(a, "vertices", w);
            // The length tells the two layouts apart. An unweighted vertex takes two numbers, as
            // its uvs do, while a weighted one takes at least five (a bone count and four numbers
            // for one bone). Four vertices are thus 8 numbers unweighted and 20 or more weighted.
            if (verts.size() == m->regionUVs.size()) {
                m->vertices = Floats(a, "vertices", w, scale_);
            } else {
                // Weighted: per vertex, a bone count then (bone, x, y, weight) per bone.
                std::size_t i = 0;
                for (int v = 0; v < count; ++v) {
                    if (i >= verts.size()) in_.Fail(w + ".vertices: too short for " + std::to_string(count) + " vertices");
                    const int n = in_.Int(verts[i++], w + ".vertices");
                    if (n < 1 || n > 16) in_.Fail(w + ".vertices: bone count 1 to 16 expected");
                    // Two lists are filled side by side: bones takes the count and then the
                    // indices, vertices takes x, y and weight for each bone. A vertex held by
                    // bones 2 and 5 uses 9 numbers of the file, adds 2, 2, 5 to bones and six
                    // floats to vertices.
                    m->bones.push_back(n);
                    for (int k = 0; k < n; ++k) {
                        // A bone's four numbers must all be there before the first is read: with 9
                        // numbers and i at 5, 5 + 4 = 9 still passes.
                        if (i + 4 > verts.size()) in_.Fail(w + ".vertices: too short");
                        const int bone = in_.Int(verts[i], w + ".vertices");
                        if (bone < 0 || bone >= static_cast<int>(data_->bones.size()))
                            in_.Fail(w + ".vertices: bone index " + std::to_string(bone) + " out of range");
                        m->bones.push_back(bone);
                        m->vertices.push_back(in_.Float(verts[i + 1], w + ".vertices") * scale_);
                        m->vertices.push_back(in_.Float(verts[i + 2], w + ".vertices") * scale_);
                        // The weight is a share, not a length, so scale_ is left out.
                        m->vertices.push_back(in_.Float(verts[i + 3], w + ".vertices"));
                        i += 4;
                    }
                }
                // Leftover numbers mean that vertices describes more points than uvs, so the mesh
                // is refused rather than cut short.
                if (i != verts.size()) in_.Fail(w + ".vertices: longer than " + std::to_string(count) + " vertices");
            }
            const Json& tris = in_.Array(a, "triangles", w);
            if (tris.size() % 3 != 0 || tris.size() > kMaxVertices * 6) in_.Fail(w + ".triangles: index triples expected");
            for (std::size_t i = 0; i < tris.size(); ++i) {
                const int t = in_.Int(tris[i], w + ".triangles");
                // Each stored index is thus below count and names an existing vertex and uv pair.
                if (t < 0 || t >= count) in_.Fail(w + ".triangles: index " + std::to_string(t) + " out of range");
                m->triangles.push_back(t);
            }
            // The file counts hull vertices while the field counts floats: a hull of 4 is stored
            // as 8. Without the member, all vertices are taken to be on the hull.
            m->hullLength = in_.Int(a, "hull", w, count) * 2;
            for (const Json& e : in_.Array(a, "edges", w, true)) m->edges.push_back(in_.Int(e, w + ".edges"));
            m->UpdateUVs();
            return m;
        }
        in_.Fail(w + ".type: region, mesh or linkedmesh expected");
    }

    // Finds the parent of each queued mesh by skin, slot index and name, so a parent has to sit in
    // the same slot as the mesh linked to it. The type test comes first because the static cast to
    // MeshAttachment is only valid for a mesh.
    void ResolveLinkedMeshes() {
        for (const auto& l : linked_) {
            auto skin = data_->FindSkin(l.skin);
            if (!skin) in_.Fail(l.where + ".skin: no skin \"" + l.skin + "\"");
            auto parent = skin->GetAttachment(l.slotIndex, l.parent);
            if (!parent || parent->type() != AttachmentType::Mesh)
                in_.Fail(l.where + ".parent: no mesh \"" + l.parent + "\" in skin \"" + l.skin + "\"");
            auto p = std::static_pointer_cast<MeshAttachment>(parent);
            if (p->parentMesh()) p = p->parentMesh();
            l.mesh->set_parentMesh(p);
        }
    }

    // ------------------------------------------------------------ animations

    void ReadCurve(const Json& key, CurveTimeline& t, int frame, const std::string& w) {
        // An absent curve and "linear" both return without touching the timeline, so a frame
        // nobody sets a curve for has to count as linear.
        const Json* c = in_.Member(key, "curve");
        if (!c || (c->is_string() && c->get<std::string>() == "linear")) return;
        if (c->is_string() && c->get<std::string>() == "stepped") {
            t.SetStepped(frame);
            return;
        }
        if (c->is_array() && c->size() == 4) {
            const float cx1 = in_.Float((*c)[0], w + ".curve"), cy1 = in_.Float((*c)[1], w + ".curve");
            const float cx2 = in_.Float((*c)[2], w + ".curve"), cy2 = in_.Float((*c)[3], w + ".curve");
            // With both x values within 0 to 1 the curve's x never runs backwards, so each moment
            // has one value. The y values are free, which lets a curve overshoot: [0.3, -0.5, 0.7,
            // 1.5] is accepted.
            if (cx1 < 0 || cx1 > 1 || cx2 < 0 || cx2 > 1) in_.Fail(w + ".curve: control x values must be 0 to 1");
            t.SetBezier(frame, cx1, cy1, cx2, cy2);
            return;
        }
        in_.Fail(w + ".curve: \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2] expected");
    }

    // `last` carries the previous key's time from call to call; callers start it at 0 for each
    // timeline. Equal times are allowed: 0, 0.5, 0.5 passes, but 0.5, 0.4 is refused. An absent
    // time counts as 0, so it fails after a key with a time above 0.
    float KeyTime(const Json& key, const std::string& w, float& last) {
        in_.Object(key, w);
        const float t = in_.Float(key, "time", w, 0);
        if (t < 0 || t < last) in_.Fail(w + ".time: keys must be in time order from 0");
        last = t;
        return t;
    }

    // Reads a list of keys, which may not be empty, into a timeline of type T for the bone
    // `target`. `members` names the numbers of a key in the order SetFrame gets them, each with
    // its default; there may be at most four, the size of `v`. `scale` multiplies the defaults
    // too, which does no harm with the values passed: 0 stays 0, and the default of 1 comes with a
    // scale of 1. `duration` is raised if this timeline ends later, and is never lowered.
    template <typename T>
    std::unique_ptr<T> ReadCurveKeys(const Json& keys, int target, const std::string& w,
                                     const std::vector<std::pair<const char*, float>>& members, float scale,
                                     float& duration) {
        if (!keys.is_array() || keys.empty()) in_.Fail(w + ": a list of keys expected");
        auto t = std::make_unique<T>(static_cast<int>(keys.size()), target);
        float last = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string kw = w + "[" + std::to_string(i) + "]";
            const float time = KeyTime(keys[i], kw, last);
            float v[4];
            for (std::size_t m = 0; m < members.size(); ++m)
                v[m] = in_.Float(keys[i], members[m].first, kw, members[m].second) * scale;
            t->SetFrame(static_cast<int>(i), time, v);
            ReadCurve(keys[i], *t, static_cast<int>(i), kw);
        }
        duration = std::max(duration, t->duration());
        return t;
    }

    // Makes one Animation per member of "animations", which may be absent. Bone, slot and event
    // names are resolved while reading, so an unknown name fails the whole file here instead of
    // showing up during play. The timelines share one `duration`, which ends up as the latest end
    // among them.
    void ReadAnimations(const Json& doc) {
        const Json* anims = in_.Member(doc, "animations");
        if (!anims) return;
        in_.Object(*anims, "animations");
        for (const auto& [name, a] : anims->items()) {
            const std::string w = "animations." + name;
            in_.Object(a, w);
            std::vector<std::unique_ptr<Timeline>> timelines;
            float duration = 0;
            if (const Json* bones = in_.Member(a, "bones")) {
                in_.Object(*bones, w + ".bones");
                for (const auto& [boneName, tl] : bones->items()) {
                    const std::string bw = w + ".bones." + boneName;
                    const int bone = data_->FindBoneIndex(boneName);
                    if (bone < 0) in_.Fail(bw + ": no bone \"" + boneName + "\"");
                    in_.Object(tl, bw);
                    for (const auto& [kind, keys] : tl.items()) {
                        const std::string kw = bw + "." + kind;
                        // Only translate keys are lengths, so only they take scale_. Absent
                        // members count as 0 for angles and translations but as 1 for scale
                        // factors.
                        if (kind == "rotate")
                            timelines.push_back(ReadCurveKeys<RotateTimeline>(keys, bone, kw, {{"angle", 0}}, 1, duration));
                        else if (kind == "translate")
                            timelines.push_back(ReadCurveKeys<TranslateTimeline>(keys, bone, kw, {{"x", 0}, {"y", 0}}, scale_, duration));
                        else if (kind == "scale")
                            timelines.push_back(ReadCurveKeys<ScaleTimeline>(keys, bone, kw, {{"x", 1}, {"y", 1}}, 1, duration));
                        else
                            in_.Fail(kw + ": rotate, translate or scale expected");
                    }
                }
            }
            if (const Json* slots = in_.Member(a, "slots")) {
                in_.Object(*slots, w + ".slots");
                for (const auto& [slotName, tl] : slots->items()) {
                    const std::string sw = w + ".slots." + slotName;
                    const int slot = data_->FindSlotIndex(slotName);
                    if (slot < 0) in_.Fail(sw + ": no slot \"" + slotName + "\"");
                    in_.Object(tl, sw);
                    for (const auto& [kind, keys] : tl.items()) {
                        const std::string kw = sw + "." + kind;
                        if (!keys.is_array() || keys.empty()) in_.Fail(kw + ": a list of keys expected");
                        // ReadCurveKeys reads separate numbers, whereas a colour key holds one hex
                        // string that yields all four values, hence a loop of its own.
                        if (kind == "color") {
                            auto t = std::make_unique<ColorTimeline>(static_cast<int>(keys.size()), slot);
                            float last = 0;
                            for (std::size_t i = 0; i < keys.size(); ++i) {
                                const std::string iw = kw + "[" + std::to_string(i) + "]";
                                const float time = KeyTime(keys[i], iw, last);
                                const Color c = in_.HexColor(keys[i], "color", iw, Color::white());
                                const float v[4] = {c.r, c.g, c.b, c.a};
                                t->SetFrame(static_cast<int>(i), time, v);
                                ReadCurve(keys[i], *t, static_cast<int>(i), iw);
                            }
                            duration = std::max(duration, t->duration());
                            timelines.push_back(std::move(t));
                        } else if (kind == "attachment") {
                            // Attachment keys have no curve, so ReadCurve is not called for them.
                            // A key without a name is accepted and stores an empty one.
                            auto t = std::make_unique<AttachmentTimeline>(slot);
                            float last = 0;
                            for (std::size_t i = 0; i < keys.size(); ++i) {
                                const std::string iw = kw + "[" + std::to_string(i) + "]";
                                t->times.push_back(KeyTime(keys[i], iw, last));
                                t->names.push_back(in_.String(keys[i], "name", iw, ""));
                            }
                            duration = std::max(duration, t->duration());
                            timelines.push_back(std::move(t));
                        } else {
                            in_.Fail(kw + ": color or attachment expected");
                        }
                    }
                }
            }
            if (const Json* order = in_.Member(a, "drawOrder")) {
                if (!order->is_array()) in_.Fail(w + ".drawOrder: a list of keys expected");
                auto t = std::make_unique<DrawOrderTimeline>();
                float last = 0;
                for (std::size_t i = 0; i < order->size(); ++i) {
                    const std::string iw = w + ".drawOrder[" + std::to_string(i) + "]";
                    t->times.push_back(KeyTime((*order)[i], iw, last));
                    std::vector<int> indices;
                    const Json& names = in_.Array((*order)[i], "order", iw, true);
                    // Known slots only, no repeats and, below, the full number together ensure
                    // that a non-empty order is a permutation of the slots. With 3 slots, 2, 0, 1
                    // passes, while 2, 0 is refused for its length and 2, 0, 0 for its repeat.
                    std::set<int> seen;
                    for (const Json& n : names) {
                        if (!n.is_string()) in_.Fail(iw + ".order: slot names expected");
                        const int s = data_->FindSlotIndex(n.get<std::string>());
                        if (s < 0 || !seen.insert(s).second)
                            in_.Fail(iw + ".order: \"" + n.get<std::string>() + "\" is not a slot or is listed twice");
                        indices.push_back(s);
                    }
                    if (!indices.empty() && indices.size() != data_->slots.size())
                        in_.Fail(iw + ".order: every slot once, or empty for the setup order");
                    t->orders.push_back(std::move(indices));
                }
                duration = std::max(duration, t->duration());
                timelines.push_back(std::move(t));
            }
            if (const Json* events = in_.Member(a, "events")) {
                if (!events->is_array()) in_.Fail(w + ".events: a list of keys expected");
                auto t = std::make_unique<EventTimeline>();
                float last = 0;
                for (std::size_t i = 0; i < events->size(); ++i) {
                    const Json& k = (*events)[i];
                    const std::string iw = w + ".events[" + std::to_string(i) + "]";
                    // Each key gets an Event of its own with its values settled now: if the
                    // event's entry has int 3, a key without int stores 3 and a key with int 7
                    // stores 7.
                    auto e = std::make_shared<Event>();
                    e->time = KeyTime(k, iw, last);
                    const std::string en = in_.String(k, "name", iw);
                    e->data = data_->FindEvent(en);
                    if (!e->data) in_.Fail(iw + ".name: no event \"" + en + "\"");
                    e->intValue = in_.Int(k, "int", iw, e->data->intValue);
                    e->floatValue = in_.Float(k, "float", iw, e->data->floatValue);
                    e->stringValue = in_.String(k, "string", iw, e->data->stringValue);
                    t->events.push_back(std::move(e));
                }
                duration = std::max(duration, t->duration());
                timelines.push_back(std::move(t));
            }
            // A duration given in the file wins, even over a longer timeline: with timelines
            // ending at 1.5 the result is 1.5, but a member of 2 gives 2 and a member of 1 gives
            // 1.
            duration = in_.Float(a, "duration", w, duration);
            data_->animations.push_back(std::make_shared<Animation>(name, std::move(timelines), duration));
        }
    }

    // What is needed to find a linked mesh's parent once the skins are complete. slotIndex is the
    // linked mesh's own slot, and `where` keeps its path in the file, because ResolveLinkedMeshes
    // works without the document and still has to name the entry in its messages.
    struct Linked {
        std::shared_ptr<MeshAttachment> mesh;
        std::string skin;
        std::string parent;
        int slotIndex;
        std::string where;
    };

    json::Reader in_;
    const std::vector<std::shared_ptr<Atlas>>& atlases_;
    float scale_;
    std::shared_ptr<SkeletonData> data_;
    std::vector<Linked> linked_;
};

}  // namespace

// Parses the text and runs a Loader over it. A read error gives null and never partly filled data,
// because the unfinished SkeletonData goes away with the loader when the exception leaves it.
// ReadError comes from the loader's own checks and Json::exception from the JSON library, whose
// text lacks the file name, so it is put in front.
std::shared_ptr<SkeletonData> SkeletonData::FromJson(std::string_view text, const std::string& fileName,
                                                     const std::vector<std::shared_ptr<Atlas>>& atlases,
                                                     float scale) {
    const std::optional<Json> doc = ObjectDocument::Parse(text, fileName);
    if (!doc) return nullptr;
    try {
        Loader loader(fileName, atlases, scale);
        return loader.Load(*doc);
    } catch (const json::ReadError& e) {
        Debug::LogError(e.what());
        return nullptr;
    } catch (const Json::exception& e) {
        Debug::LogError(fileName + ": " + e.what());
        return nullptr;
    }
}

}  // namespace engine::skeleton
