// The JSON skeleton description: "bones" (parents before children),
// "slots", the constraints ("ik", "transform", "path"), "skins" (skin →
// slot → attachment name → attachment), "events" and "animations".
#include <algorithm>

#include "Host/Skeleton/SkeletonJsonValues.h"
#include "Host/Skeleton/SkeletonReaders.h"

namespace skel {

namespace {

using namespace json;

// Far beyond real skeletons; bounds the work of a pose for hostile files.
constexpr size_t kMostConstraints = 1024;

// "inherit" wins over "transform", and the two switches count only when neither gives a mode. With
// inheritRotation false and inheritScale left out, the bone gets NO_ROTATION_OR_REFLECTION.
Inherit BoneInherit(json_object* b) {
    // The mode by name, or the two older switches.
    std::string mode = Member(b, "inherit") ? Text(b, "inherit", nullptr) : Text(b, "transform", "");
    if (mode.empty()) {
        bool rotation = Bool(b, "inheritRotation", true), scale = Bool(b, "inheritScale", true);
        // Both switches off must be tested first, or the next test would take that case and lose
        // the scale switch.
        if (!rotation && !scale) return Inherit::ONLY_TRANSLATION;
        if (!rotation) return Inherit::NO_ROTATION_OR_REFLECTION;
        return scale ? Inherit::NORMAL : Inherit::NO_SCALE;
    }
    return InheritNamed(mode);
}

// Appends the bones in file order, so a bone's index is its place in the list and every later
// reader can turn names into indices. FindBone sees just the bones already appended, which is what
// enforces parents before children.
void ReadBones(json_object* root, SkeletonData& data) {
    ForEachElement(Array(root, "bones"), [&](json_object* b) {
        BoneData bone;
        bone.name = Text(b, "name", nullptr);
        // FindBone answers the first match, so a second bone of the same name could never be
        // reached by name.
        if (data.FindBone(bone.name) >= 0) Fail("bone \"" + bone.name + "\" is named twice");
        if (Member(b, "parent")) {
            // A parent must come first: no bone can then be its own ancestor.
            std::string parent = Text(b, "parent", nullptr);
            bone.parent = data.FindBone(parent);
            if (bone.parent < 0) Fail("bone \"" + bone.name + "\" has parent \"" + parent + "\" that is not before it");
        } else if (!data.bones.empty()) {
            Fail("bone \"" + bone.name + "\" has no parent; only the first bone is the root");
        }
        bone.length = Number(b, "length", 0);
        bone.x = Number(b, "x", 0);
        bone.y = Number(b, "y", 0);
        bone.rotation = Number(b, "rotation", 0);
        bone.scaleX = Number(b, "scaleX", 1);
        bone.scaleY = Number(b, "scaleY", 1);
        bone.shearX = Number(b, "shearX", 0);
        bone.shearY = Number(b, "shearY", 0);
        bone.inherit = BoneInherit(b);
        // Appended only after the parent lookup, so a bone that names itself as parent is refused
        // as well.
        data.bones.push_back(std::move(bone));
    });
    // Past this point bone 0 exists and is the root: the first bone cannot name a parent, since
    // none is before it, and each later one must.
    if (data.bones.empty()) Fail("there is no bone");
}

// Needs the bones read already, because each slot stores its bone as an index. Slot indices are in
// turn what skins and path constraints refer to.
void ReadSlots(json_object* root, SkeletonData& data) {
    ForEachElement(Array(root, "slots"), [&](json_object* s) {
        SlotData slot;
        slot.name = Text(s, "name", nullptr);
        if (data.FindSlot(slot.name) >= 0) Fail("slot \"" + slot.name + "\" is named twice");
        std::string bone = Text(s, "bone", nullptr);
        slot.bone = data.FindBone(bone);
        if (slot.bone < 0) Fail("slot \"" + slot.name + "\" is on bone \"" + bone + "\" that does not exist");
        // Opaque white stands when the slot gives no colour.
        float c[4] = {1, 1, 1, 1};
        if (Member(s, "color")) Colour(Text(s, "color", nullptr), c);
        slot.r = c[0], slot.g = c[1], slot.b = c[2], slot.a = c[3];
        json_object* a = Member(s, "attachment");
        // An attachment of JSON null leaves the slot bare, just as a missing one does;
        // hasAttachment records the difference from a named one.
        if (a && !json_object_is_type(a, json_type_null)) {
            slot.attachment = Text(s, "attachment", nullptr);
            slot.hasAttachment = true;
        }
        std::string blend = Text(s, "blend", "normal");
        if (blend == "normal") slot.blend = BLEND_NORMAL;
        else if (blend == "additive") slot.blend = BLEND_ADDITIVE;
        else if (blend == "multiply") slot.blend = BLEND_MULTIPLY;
        else if (blend == "screen") slot.blend = BLEND_SCREEN;
        else Fail("slot \"" + slot.name + "\" has unknown blend mode \"" + blend + "\"");
        data.slots.push_back(std::move(slot));
    });
}

// Turns the bone name under the key into an index that is never negative; the owner text serves
// the error message alone.
int32_t BoneNamed(const SkeletonData& data, json_object* o, const char* key, const std::string& owner) {
    std::string name = Text(o, key, nullptr);
    int32_t bone = data.FindBone(name);
    if (bone < 0) Fail(owner + " names bone \"" + name + "\" that does not exist");
    return bone;
}

// The common part of a constraint: its name, order and bones.
template <typename C>
void ReadConstraintBase(json_object* o, const SkeletonData& data, C& c, const char* what) {
    // The owner text is built once the name is known, so that each later message can say which
    // constraint is at fault.
    c.name = Text(o, "name", nullptr);
    const std::string owner = std::string(what) + " \"" + c.name + "\"";
    c.order = Index(Number(o, "order", 0), kMostItems, owner + " has a bad order");
    ForEachElement(Array(o, "bones"), [&](json_object* b) {
        // Checked before the conversion, because json_object_get_string would turn a number into
        // text and answer null for a JSON null, from which no std::string can be made.
        if (!json_object_is_type(b, json_type_string)) Fail(owner + " lists a bone that is not a name");
        std::string name = json_object_get_string(b);
        int32_t bone = data.FindBone(name);
        if (bone < 0) Fail(owner + " names bone \"" + name + "\" that does not exist");
        c.bones.push_back(bone);
    });
    // An empty list is refused, so a constraint always has a bones[0] to work on.
    if (c.bones.empty()) Fail(owner + " constrains no bone");
}

// Stores each kind of constraint in its own vector and a kind-and-index reference to it in
// constraintOrder, which is sorted at the end. Bones and slots must be read first, since names are
// resolved to indices here.
void ReadConstraints(json_object* root, SkeletonData& data) {
    ForEachElement(Array(root, "ik"), [&](json_object* o) {
        IkConstraintData c;
        ReadConstraintBase(o, data, c, "IK constraint");
        if (c.bones.size() > 2) Fail("IK constraint \"" + c.name + "\" has more than two bones");
        // The pair must be listed parent first. Swapped, or with another bone between them, it is
        // refused, as the two would not share one joint.
        if (c.bones.size() == 2 && data.bones[size_t(c.bones[1])].parent != c.bones[0])
            Fail("IK constraint \"" + c.name + "\" has a second bone that is not the first one's child");
        c.target = BoneNamed(data, o, "target", "IK constraint \"" + c.name + "\"");
        c.mix = Number(o, "mix", 1);
        c.softness = Number(o, "softness", 0);
        c.bendPositive = Bool(o, "bendPositive", true);
        // The size before the push on the next line is the index the constraint is about to get: 0
        // for the first. Swapping the two lines would make each reference one too high.
        data.constraintOrder.push_back({CONSTRAINT_IK, int32_t(data.ikConstraints.size())});
        data.ikConstraints.push_back(std::move(c));
    });
    ForEachElement(Array(root, "transform"), [&](json_object* o) {
        TransformConstraintData c;
        ReadConstraintBase(o, data, c, "transform constraint");
        c.target = BoneNamed(data, o, "target", "transform constraint \"" + c.name + "\"");
        c.offsetRotation = Number(o, "rotation", 0);
        c.offsetX = Number(o, "x", 0);
        c.offsetY = Number(o, "y", 0);
        c.offsetScaleX = Number(o, "scaleX", 0);
        c.offsetScaleY = Number(o, "scaleY", 0);
        c.offsetShearY = Number(o, "shearY", 0);
        // Six mixes in the order rotate, x, y, scale x, scale y, shear y, the same as the values
        // of a transform timeline's key.
        float m[6];
        TransformMixes(o, m);
        c.mixRotate = m[0], c.mixX = m[1], c.mixY = m[2], c.mixScaleX = m[3], c.mixScaleY = m[4], c.mixShearY = m[5];
        c.local = Bool(o, "local", false);
        c.relative = Bool(o, "relative", false);
        data.constraintOrder.push_back({CONSTRAINT_TRANSFORM, int32_t(data.transformConstraints.size())});
        data.transformConstraints.push_back(std::move(c));
    });
    ForEachElement(Array(root, "path"), [&](json_object* o) {
        PathConstraintData c;
        ReadConstraintBase(o, data, c, "path constraint");
        std::string target = Text(o, "target", nullptr);
        // Unlike the other two kinds, the target is a slot, as the path is an attachment and
        // attachments belong to slots.
        c.targetSlot = data.FindSlot(target);
        if (c.targetSlot < 0) Fail("path constraint \"" + c.name + "\" names slot \"" + target + "\" that does not exist");
        std::string position = Text(o, "positionMode", "percent"), spacing = Text(o, "spacingMode", "length"),
                    rotate = Text(o, "rotateMode", "tangent");
        // For all three modes the default name matches the value the struct starts with, so it
        // needs no assignment; a name that is neither that nor a listed one fails.
        if (position == "fixed") c.positionMode = PositionMode::FIXED;
        else if (position != "percent") Fail("path constraint \"" + c.name + "\" has unknown position mode");
        if (spacing == "fixed") c.spacingMode = SpacingMode::FIXED;
        else if (spacing == "percent") c.spacingMode = SpacingMode::PERCENT;
        else if (spacing != "length") Fail("path constraint \"" + c.name + "\" has unknown spacing mode");
        if (rotate == "chain") c.rotateMode = RotateMode::CHAIN;
        else if (rotate == "chainScale") c.rotateMode = RotateMode::CHAIN_SCALE;
        else if (rotate != "tangent") Fail("path constraint \"" + c.name + "\" has unknown rotate mode");
        c.offsetRotation = Number(o, "rotation", 0);
        c.position = Number(o, "position", 0);
        c.spacing = Number(o, "spacing", 0);
        float m[3];
        PathMixes(o, m);
        c.mixRotate = m[0], c.mixX = m[1], c.mixY = m[2];
        data.constraintOrder.push_back({CONSTRAINT_PATH, int32_t(data.pathConstraints.size())});
        data.pathConstraints.push_back(std::move(c));
    });
    // Each constraint is applied at every pose.
    if (data.constraintOrder.size() > kMostConstraints) Fail("there are too many constraints");
    // By their order; constraints of equal order as they were listed.
    auto orderOf = [&](const ConstraintRef& r) {
        switch (r.kind) {
        case CONSTRAINT_IK: return data.ikConstraints[size_t(r.index)].order;
        case CONSTRAINT_TRANSFORM: return data.transformConstraints[size_t(r.index)].order;
        case CONSTRAINT_PATH: break;
        }
        return data.pathConstraints[size_t(r.index)].order;
    };
    // The sort must be stable to keep ties as listed, which across kinds means IK, then transform,
    // then path. An IK constraint of order 1 with a transform and a path constraint of order 0
    // ends up as transform, path, IK.
    std::stable_sort(data.constraintOrder.begin(), data.constraintOrder.end(),
                     [&](const ConstraintRef& a, const ConstraintRef& b) { return orderOf(a) < orderOf(b); });
}

// Builds one skin, keying each attachment by slot index and name, and adds it to the data. Linked
// meshes are noted in linked, which is shared by all skins and settled once the last is read.
void ReadSkin(const std::string& skinName, json_object* slotMap, SkeletonData& data, const Atlas& atlas,
              std::vector<LinkedMesh>& linked) {
    if (data.FindSkin(skinName)) Fail("skin \"" + skinName + "\" is named twice");
    auto skin = std::make_unique<Skin>();
    skin->name = skinName;
    ForEachMember(slotMap, [&](const std::string& slotName, json_object* attachments) {
        int32_t slot = data.FindSlot(slotName);
        if (slot < 0) Fail("skin \"" + skinName + "\" names slot \"" + slotName + "\" that does not exist");
        ForEachMember(attachments, [&](const std::string& name, json_object* map) {
            skin->attachments[{slot, name}] = ReadAttachment(name, slot, map, data, atlas, linked);
        });
    });
    // Taken before the move below empties the pointer. It stays valid afterwards because the Skin
    // lives on the heap: moving its unique_ptr or growing the vector does not move it.
    if (skinName == "default") data.defaultSkin = skin.get();
    data.skins.push_back(std::move(skin));
}

// Reads the values an event key starts from; those left out become 0, 0 and an empty string.
void ReadEventData(json_object* root, SkeletonData& data) {
    ForEachMember(Object(root, "events"), [&](const std::string& name, json_object* map) {
        if (!json_object_is_type(map, json_type_object)) Fail("event \"" + name + "\" is not an object");
        EventData e;
        e.name = name;
        float i = Number(map, "int", 0);
        // Makes the cast below well defined: 2.5 fails because its floor is 2, and the limit of
        // 2e9 stays under the int32_t maximum of 2147483647.
        if (i != std::floor(i) || std::fabs(i) > 2e9f) Fail("event \"" + name + "\" has an \"int\" that is not whole");
        e.intValue = int32_t(i);
        e.floatValue = Number(map, "float", 0);
        e.stringValue = Text(map, "string", "");
        data.events.push_back(std::move(e));
    });
}

// Reads the sections in order of dependence: slots name bones, constraints name both, skins name
// slots, and animations may refer to all of them. Moving a step up would make its lookups miss
// names that are in the file.
std::unique_ptr<SkeletonData> Read(json_object* root, const Atlas& atlas) {
    if (!json_object_is_type(root, json_type_object)) Fail("the description is not an object");
    auto data = std::make_unique<SkeletonData>();
    ReadBones(root, *data);
    ReadSlots(root, *data);
    ReadConstraints(root, *data);

    // Skins as an object by name, or as a list of {"name", "attachments"}.
    std::vector<LinkedMesh> linked;
    // A description with no skins takes the object branch below, not the list one.
    json_object* skins = Member(root, "skins");
    if (skins && json_object_is_type(skins, json_type_array)) {
        ForEachElement(Array(root, "skins"), [&](json_object* s) {
            ReadSkin(Text(s, "name", nullptr), Object(s, "attachments"), *data, atlas, linked);
        });
    } else {
        ForEachMember(Object(root, "skins"), [&](const std::string& name, json_object* slotMap) {
            ReadSkin(name, slotMap, *data, atlas, linked);
        });
    }
    // Waits until every skin is in, so that a linked mesh can have its parent in a skin listed
    // after its own.
    ResolveLinkedMeshes(*data, linked, atlas);

    // Before the animations, because an event key stores the index of its event data and starts
    // from its values.
    ReadEventData(root, *data);
    ForEachMember(Object(root, "animations"), [&](const std::string& name, json_object* map) {
        if (data->animations.size() >= kMostItems) Fail("too many animations");
        Animation anim;
        anim.name = name;
        ReadAnimation(map, *data, anim);
        data->animations.push_back(std::move(anim));
    });
    return data;
}

}  // namespace

// Parses the text, builds the data from the tree and frees the tree. On failure it returns null
// with the reason in error; on success error is left as it was.
std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string& error) {
    // json_tokener_parse_ex takes the length as an int, so anything above 0x7FFFFFFF would not
    // survive the cast.
    if (length > 0x7FFFFFFF) {
        error = "Invalid skeleton: the description is too large";
        return nullptr;
    }
    // The depth limit makes the parser refuse deeper nesting.
    json_tokener* tok = json_tokener_new_ex(kDepth);
    if (!tok) {
        error = "Invalid skeleton: out of memory";
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tok, text, int(length));
    // The status lives in the tokener, so it has to be read before the tokener is freed.
    enum json_tokener_error status = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // Text that stops partway leaves a status other than success, and a bare JSON null gives a
    // null root; both end here. json_object_put accepts null, so one call covers both.
    if (!root || status != json_tokener_success) {
        json_object_put(root);
        error = std::string("Invalid skeleton: ") + json_tokener_error_desc(status);
        return nullptr;
    }
    // Declared outside the try so that it is still null when Read throws; what Read had built by
    // then is freed as the exception leaves it.
    std::unique_ptr<SkeletonData> data;
    try {
        data = Read(root, atlas);
    } catch (const Failure& f) {
        error = f.text;
    }
    // Reached after success and after a Failure alike. The tree can go now because SkeletonData
    // keeps its own strings and numbers and no json_object.
    json_object_put(root);
    return data;
}

}  // namespace skel
