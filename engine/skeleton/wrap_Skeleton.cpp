// Scripts see the skeleton runtime's types under the table `skeleton`
// (skeleton.Skeleton, skeleton.Bone...): they are handed out by the
// skeleton components and shared with them (held as shared objects).
#include <string>

#include "engine/lua/Binder.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"

// A base is registered ahead of the classes that name it: Attachment comes before RegionAttachment
// and MeshAttachment, which pull it in through Base. The unary plus before a getter or setter
// lambda turns it into a plain function pointer, which works only while the lambda captures
// nothing. A property given a getter but no setter, such as an atlas's pages, gives scripts no way
// to assign it here.
VELOR_LUA_BINDINGS(SkeletonRuntime) {
    using namespace engine::lua;
    namespace s = engine::skeleton;

    // ---- atlas ---------------------------------------------------------
    Class<s::AtlasPage>("skeleton.AtlasPage")
        .Property("name", &s::AtlasPage::name)
        .Property("width", &s::AtlasPage::width)
        .Property("height", &s::AtlasPage::height)
        .Property("material", &s::AtlasPage::material)
        .Property("texture", &s::AtlasPage::texture)
        .Static("FromMaterial", [](engine::Material* m) { return s::AtlasPage::FromMaterial(m); });
    // This is the one class in this function with a constructor, so a script can build a region
    // itself, fill in its fields and pass it to an attachment's GetRemappedClone. UpdateUVs is
    // bound as a separate call, because assigning a property bound straight to a member runs no
    // other code of the region.
    Class<s::AtlasRegion>("skeleton.AtlasRegion")
        .Constructor<>()
        .Property("name", &s::AtlasRegion::name)
        .Property("page", &s::AtlasRegion::page)
        .Property("x", &s::AtlasRegion::x)
        .Property("y", &s::AtlasRegion::y)
        .Property("u", &s::AtlasRegion::u)
        .Property("v", &s::AtlasRegion::v)
        .Property("u2", &s::AtlasRegion::u2)
        .Property("v2", &s::AtlasRegion::v2)
        .Property("rotate", &s::AtlasRegion::rotate)
        .Property("width", &s::AtlasRegion::width)
        .Property("height", &s::AtlasRegion::height)
        .Property("originalWidth", &s::AtlasRegion::originalWidth)
        .Property("originalHeight", &s::AtlasRegion::originalHeight)
        .Property("offsetX", &s::AtlasRegion::offsetX)
        .Property("offsetY", &s::AtlasRegion::offsetY)
        .Property("index", &s::AtlasRegion::index)
        .Method("UpdateUVs", &s::AtlasRegion::UpdateUVs);
    // These lambdas name no return type, so they return by value even where the accessor gives a
    // reference. A script therefore gets its own list of pages or regions, not a view into the
    // atlas. FindRegion is wrapped to give the binder one concrete signature taking a std::string.
    Class<s::Atlas>("skeleton.Atlas")
        .Property("pages", +[](const s::Atlas& a) { return a.pages(); })
        .Property("regions", +[](const s::Atlas& a) { return a.regions(); })
        .Method("FindRegion", [](const s::Atlas& a, const std::string& name) { return a.FindRegion(name); });

    // ---- attachments ---------------------------------------------------
    Class<s::Attachment>("skeleton.Attachment")
        .Property("name", +[](const s::Attachment& a) { return a.name(); },
                  +[](s::Attachment* a, const std::string& n) { a->set_name(n); })
        .Property("path", +[](const s::Attachment& a) { return a.path(); },
                  +[](s::Attachment* a, const std::string& p) { a->set_path(p); })
        .Property("type", +[](const s::Attachment& a) { return static_cast<int>(a.type()); })
        .Property("color", &s::Attachment::color)
        .Property("region", +[](const s::Attachment& a) { return a.region(); })
        .Property("material", &s::Attachment::material)
        .Method("Copy", &s::Attachment::Copy)
        .Method("GetRemappedClone",
                [](const s::Attachment& a, std::shared_ptr<s::AtlasRegion> region, bool linked, bool keepSize,
                   float scale) { return s::GetRemappedClone(a, std::move(region), linked, keepSize, scale); },
                Defaults(true, false, 0.01f));
    using R = s::RegionAttachment;
    // Name, path, color and the other shared attachment members come from the base. The offset and
    // uvs getters copy the stored floats into a new vector, so changing the returned list does not
    // touch the attachment; changes go through SetUVs, SetRegion or UpdateOffset. The last
    // argument of SetRegion may be left out and is then true.
    Class<R>("skeleton.RegionAttachment")
        .Base<s::Attachment>()
        .Property("x", &R::x)
        .Property("y", &R::y)
        .Property("rotation", &R::rotation)
        .Property("scaleX", &R::scaleX)
        .Property("scaleY", &R::scaleY)
        .Property("width", &R::width)
        .Property("height", &R::height)
        .Property("offset", +[](const R& r) { return std::vector<float>(r.offset.begin(), r.offset.end()); })
        .Property("uvs", +[](const R& r) { return std::vector<float>(r.uvs.begin(), r.uvs.end()); })
        .Method("SetRegion", &R::SetRegion, Defaults(true))
        .Method("SetUVs", &R::SetUVs)
        .Method("UpdateOffset", &R::UpdateOffset)
        .Method("ComputeWorldVertices", [](const R& r, const s::Bone& bone) {
            // Room for the four corners of the quad, an x and a y for each: 4 * 2 = 8 floats.
            std::vector<float> out(8);
            // The callee gets a bare pointer and cannot tell how long the buffer is, so the vector
            // must have its full size before this call; reserving capacity would not be enough.
            r.ComputeWorldVertices(bone, out.data());
            // Each call returns a fresh list, so a script may keep or edit one result without
            // affecting the next.
            return out;
        });
    using M = s::MeshAttachment;
    // The parent mesh goes through accessor functions, while most of the rest is bound straight to
    // members. Its setter takes a shared_ptr by value and moves it on, so the mesh can share
    // ownership without an extra reference count change. As with regions, UpdateUVs is a call of
    // its own that scripts make after changing what the uvs are worked out from.
    Class<M>("skeleton.MeshAttachment")
        .Base<s::Attachment>()
        .Property("bones", &M::bones)
        .Property("vertices", &M::vertices)
        .Property("worldVerticesLength", &M::worldVerticesLength)
        .Property("triangles", &M::triangles)
        .Property("edges", &M::edges)
        .Property("hullLength", &M::hullLength)
        .Property("regionUVs", &M::regionUVs)
        .Property("uvs", &M::uvs)
        .Property("regionU", &M::regionU)
        .Property("regionV", &M::regionV)
        .Property("regionU2", &M::regionU2)
        .Property("regionV2", &M::regionV2)
        .Property("regionRotate", &M::regionRotate)
        .Property("width", &M::width)
        .Property("height", &M::height)
        .Property("parentMesh", +[](const M& m) { return m.parentMesh(); },
                  +[](M* m, std::shared_ptr<M> p) { m->set_parentMesh(std::move(p)); })
        .Method("NewLinkedMesh", &M::NewLinkedMesh)
        .Method("SetRegion", &M::SetRegion, Defaults(true))
        .Method("UpdateUVs", &M::UpdateUVs)
        .Method("ComputeWorldVertices", [](const M& m, const s::Slot& slot) {
            // The length counts floats, not vertices: a mesh of 5 vertices, with x and y for each,
            // needs 10. It must not be negative, since the cast to an unsigned size would turn
            // that into a huge allocation. Zero gives an empty list.
            std::vector<float> out(static_cast<std::size_t>(m.worldVerticesLength));
            // Takes the slot, where the region version takes a bone. As there, the output must
            // already be full size, because only a pointer is passed.
            m.ComputeWorldVertices(slot, out.data());
            return out;
        });

    // ---- data ----------------------------------------------------------
    Class<s::BoneData>("skeleton.BoneData")
        .Property("index", &s::BoneData::index)
        .Property("name", &s::BoneData::name)
        .Property("parent", &s::BoneData::parent)
        .Property("length", &s::BoneData::length)
        .Property("x", &s::BoneData::x)
        .Property("y", &s::BoneData::y)
        .Property("rotation", &s::BoneData::rotation)
        .Property("scaleX", &s::BoneData::scaleX)
        .Property("scaleY", &s::BoneData::scaleY);
    // The attachment is held here by name, not as an object; a script that wants the object looks
    // it up with the slot index and that name, for example through a skin's GetAttachment.
    Class<s::SlotData>("skeleton.SlotData")
        .Property("index", &s::SlotData::index)
        .Property("name", &s::SlotData::name)
        .Property("boneData", &s::SlotData::boneData)
        .Property("color", &s::SlotData::color)
        .Property("attachmentName", &s::SlotData::attachmentName);
    // The three values appear to scripts as Int, Float and String, not under their C++ member
    // names. Lua names are case sensitive, so the capitals matter.
    Class<s::EventData>("skeleton.EventData")
        .Property("name", &s::EventData::name)
        .Property("Int", &s::EventData::intValue)
        .Property("Float", &s::EventData::floatValue)
        .Property("String", &s::EventData::stringValue);
    // Attachments are addressed by a slot index together with a name, so the same name can be used
    // under different slots. The RemoveAttachment wrapper returns nothing to the script. In
    // NewPrivateCopy the single default belongs to the last parameter, includeDefault; name,
    // source and defaults have to be passed.
    Class<s::Skin>("skeleton.Skin")
        .Property("name", +[](const s::Skin& k) { return k.name(); })
        .Method("GetAttachment", [](const s::Skin& k, int slot, const std::string& n) { return k.GetAttachment(slot, n); })
        .Method("SetAttachment", &s::Skin::SetAttachment)
        .Method("RemoveAttachment", [](s::Skin* k, int slot, const std::string& n) { k->RemoveAttachment(slot, n); })
        .Method("FindNamesForSlot", &s::Skin::FindNamesForSlot)
        .Method("FindAttachmentsForSlot", &s::Skin::FindAttachmentsForSlot)
        .Method("AddSkin", &s::Skin::AddSkin)
        .Method("CopySkin", &s::Skin::CopySkin)
        .Method("Clear", &s::Skin::Clear)
        .Static("NewPrivateCopy", [](const std::string& name, const s::Skin* source, const s::Skin* defaults,
                                     bool includeDefault) {
            // Both skin pointers are passed on without a check here, so how a null source or
            // defaults is treated is up to Skin::NewPrivateCopy.
            return s::Skin::NewPrivateCopy(name, source, defaults, includeDefault);
        }, Defaults(true));
    using D = s::SkeletonData;
    // The indices from FindBoneIndex and FindSlotIndex go to scripts unchanged, with no shift to
    // Lua's counting from one. A slot index found here can therefore be given as it is to
    // GetAttachment or SetAttachment on a skin.
    Class<D>("skeleton.SkeletonData")
        .Property("name", &D::name)
        .Property("width", &D::width)
        .Property("height", &D::height)
        .Property("bones", &D::bones)
        .Property("slots", &D::slots)
        .Property("skins", &D::skins)
        .Property("defaultSkin", &D::defaultSkin)
        .Property("events", &D::events)
        .Property("animations", &D::animations)
        .Method("FindBone", [](const D& d, const std::string& n) { return d.FindBone(n); })
        .Method("FindBoneIndex", [](const D& d, const std::string& n) { return d.FindBoneIndex(n); })
        .Method("FindSlot", [](const D& d, const std::string& n) { return d.FindSlot(n); })
        .Method("FindSlotIndex", [](const D& d, const std::string& n) { return d.FindSlotIndex(n); })
        .Method("FindSkin", [](const D& d, const std::string& n) { return d.FindSkin(n); })
        .Method("FindEvent", [](const D& d, const std::string& n) { return d.FindEvent(n); })
        .Method("FindAnimation", [](const D& d, const std::string& n) { return d.FindAnimation(n); });

    // ---- posed skeleton ------------------------------------------------
    using B = s::Bone;
    // Upper and lower case do not reliably separate world from local values: ScaleX and scaleX are
    // the same member, so after setting ScaleX to 2, scaleX also reads 2. The world scale is
    // WorldScaleX. A to D, WorldX and WorldY hold the world transform, so after changing local
    // values call UpdateWorldTransform before reading them.
    Class<B>("skeleton.Bone")
        .Property("data", &B::data)
        .Property("parent", &B::parent)
        .Property("x", &B::x)
        .Property("y", &B::y)
        .Property("rotation", &B::rotation)
        .Property("scaleX", &B::scaleX)
        .Property("scaleY", &B::scaleY)
        .Property("shearX", &B::shearX)
        .Property("shearY", &B::shearY)
        .Property("A", &B::a)
        .Property("B", &B::b)
        .Property("C", &B::c)
        .Property("D", &B::d)
        .Property("WorldX", &B::worldX)
        .Property("WorldY", &B::worldY)
        .Property("WorldRotationX", &B::WorldRotationX)
        .Property("WorldRotationY", &B::WorldRotationY)
        .Property("WorldScaleX", &B::WorldScaleX)
        .Property("WorldScaleY", &B::WorldScaleY)
        .Property("ScaleX", &B::scaleX)
        .Property("ScaleY", &B::scaleY)
        .Method("SetToSetupPose", &B::SetToSetupPose)
        .Method("UpdateWorldTransform", &B::UpdateWorldTransform)
        .Method("LocalToWorld", [](const B& b, float x, float y) {
            // Left without a value because LocalToWorld takes both by reference and fills them in.
            float wx, wy;
            b.LocalToWorld(x, y, wx, wy);
            // The tuple carries both coordinates out of one call, x first.
            return std::make_tuple(wx, wy);
        })
        .Method("WorldToLocal", [](const B& b, float x, float y) {
            // Output variables again, this time for the opposite conversion, from world space into
            // the bone's own space.
            float lx, ly;
            b.WorldToLocal(x, y, lx, ly);
            return std::make_tuple(lx, ly);
        });
    using S = s::Slot;
    // Data and data name the same member, so scripts may use either. Attachment is assigned
    // through set_attachment instead of by writing a member, so whatever the slot does on a change
    // of attachment still happens. The slot receives a shared_ptr and can keep the attachment
    // alive by itself.
    Class<S>("skeleton.Slot")
        .Property("Data", &S::data)
        .Property("data", &S::data)
        .Property("bone", &S::bone)
        .Property("color", &S::color)
        .Property("Attachment", +[](const S& sl) { return sl.attachment(); },
                  +[](S* sl, std::shared_ptr<s::Attachment> a) { sl->set_attachment(std::move(a)); })
        .Property("attachmentTime", &S::attachmentTime)
        .Method("SetToSetupPose", &S::SetToSetupPose);
    using K = s::Skeleton;
    // Two methods are registered twice under one name and differ in argument type. SetSkin takes a
    // skin's name or a Skin object; only the name form returns a result. GetAttachment takes the
    // slot as an index or a name, as in GetAttachment(3, "hat") and GetAttachment("head", "hat"),
    // while SetAttachment takes slot names only. Assigning the Skin property does the same as the
    // object form of SetSkin. The draw order has a getter only.
    Class<K>("skeleton.Skeleton")
        .Property("data", &K::data)
        .Property("Data", &K::data)
        .Property("bones", &K::bones)
        .Property("slots", &K::slots)
        .Property("drawOrder", +[](const K& k) { return k.drawOrder(); })
        .Property("RootBone", &K::rootBone)
        .Property("Skin", +[](const K& k) { return k.skin(); },
                  +[](K* k, std::shared_ptr<s::Skin> skin) { k->set_skin(std::move(skin)); })
        .Property("color", &K::color)
        .Property("x", &K::x)
        .Property("y", &K::y)
        .Property("ScaleX", &K::ScaleX)
        .Property("ScaleY", &K::ScaleY)
        .Property("time", &K::time, &K::set_time)
        .Method("FindBone", [](const K& k, const std::string& n) { return k.FindBone(n); })
        .Method("FindSlot", [](const K& k, const std::string& n) { return k.FindSlot(n); })
        .Method("FindSlotIndex", [](const K& k, const std::string& n) { return k.FindSlotIndex(n); })
        .Method("SetSkin", [](K* k, const std::string& n) { return k->SetSkin(n); })
        .Method("SetSkin", [](K* k, std::shared_ptr<s::Skin> skin) { k->set_skin(std::move(skin)); })
        .Method("GetAttachment", [](const K& k, int slot, const std::string& n) { return k.GetAttachment(slot, n); })
        .Method("GetAttachment",
                [](const K& k, const std::string& slot, const std::string& n) { return k.GetAttachment(slot, n); })
        .Method("SetAttachment",
                [](K* k, const std::string& slot, const std::string& n) { return k->SetAttachment(slot, n); })
        .Method("SetToSetupPose", &K::SetToSetupPose)
        .Method("SetBonesToSetupPose", &K::SetBonesToSetupPose)
        .Method("SetSlotsToSetupPose", &K::SetSlotsToSetupPose)
        .Method("UpdateWorldTransform", &K::UpdateWorldTransform)
        .Method("Update", &K::Update);
}
