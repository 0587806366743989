// The JSON skeleton description: "bones" (parents before children),
// "slots", "skins" (skin → slot → attachment name → attachment) and
// "animations" (bone, slot and draw-order timelines).
#include <json-c/json.h>

#include <cmath>
#include <cstdlib>

#include "Host/Skeleton/SkeletonReaders.h"

namespace skel {

namespace {

// Far beyond any real skeleton; keeps hostile files from asking for
// unbounded work.
constexpr size_t kMostItems = 1 << 16;
constexpr int kDepth = 32;

struct Failure {
    std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{"Invalid skeleton: " + text}; }

json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

float Number(json_object* o, const char* key, float fallback) {
    json_object* v = Member(o, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
        Fail(std::string("\"") + key + "\" is not a number");
    double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(std::string("\"") + key + "\" is out of range");
    return float(d);
}

std::string Text(json_object* o, const char* key, const char* fallback) {
    json_object* v = Member(o, key);
    if (!v) {
        if (!fallback) Fail(std::string("\"") + key + "\" is missing");
        return fallback;
    }
    if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a string");
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

json_object* Array(json_object* o, const char* key) {
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_array)) Fail(std::string("\"") + key + "\" is not a list");
    if (json_object_array_length(v) > kMostItems) Fail(std::string("\"") + key + "\" is too long");
    return v;
}

json_object* Object(json_object* o, const char* key) {
    json_object* v = Member(o, key);
    if (v && !json_object_is_type(v, json_type_object)) Fail(std::string("\"") + key + "\" is not an object");
    return v;
}

std::vector<float> Floats(json_object* o, const char* key) {
    std::vector<float> out;
    json_object* a = Array(o, key);
    if (!a) return out;
    size_t n = json_object_array_length(a);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(a, i);
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
            Fail(std::string("\"") + key + "\" holds a value that is not a number");
        double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(std::string("\"") + key + "\" holds a number out of range");
        out.push_back(float(d));
    }
    return out;
}

// "rrggbbaa" into four floats.
void Colour(const std::string& hex, float* out) {
    if (hex.size() != 8) Fail("colour \"" + hex + "\" is not 8 hex digits");
    for (int i = 0; i < 4; ++i) {
        char part[3] = {hex[size_t(2 * i)], hex[size_t(2 * i + 1)], 0};
        char* end = nullptr;
        long v = std::strtol(part, &end, 16);
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(part[0]))) Fail("colour \"" + hex + "\"");
        out[i] = float(v) / 255.0f;
    }
}

template <typename F>
void ForEachMember(json_object* o, F f) {
    if (!o) return;
    if (!json_object_is_type(o, json_type_object)) Fail("a list or value stands where an object belongs");
    if (size_t(json_object_object_length(o)) > kMostItems) Fail("an object has too many members");
    json_object_object_foreach(o, key, value) f(std::string(key), value);
}

// ---- attachments ----

std::unique_ptr<Attachment> ReadAttachment(const std::string& name, json_object* map, const SkeletonData& data,
                                           const Atlas& atlas) {
    std::string type = Text(map, "type", "region");
    std::string path = Text(map, "path", name.c_str());
    auto regionOf = [&]() -> const AtlasRegion& {
        const AtlasRegion* r = atlas.FindRegion(path);
        if (!r) Fail("region \"" + path + "\" is not in the atlas");
        return *r;
    };
    if (type == "region") {
        const AtlasRegion& region = regionOf();
        auto a = Attachment_FromRegion(name, region, atlas.PageOf(region));
        a->x = Number(map, "x", 0);
        a->y = Number(map, "y", 0);
        a->scaleX = Number(map, "scaleX", 1);
        a->scaleY = Number(map, "scaleY", 1);
        a->rotation = Number(map, "rotation", 0);
        a->width = Number(map, "width", 32);
        a->height = Number(map, "height", 32);
        a->UpdateOffset();
        return a;
    }
    auto a = std::make_unique<Attachment>();
    a->name = name;
    if (type == "boundingbox") {
        a->kind = ATTACHMENT_BOUNDING_BOX;
        a->vertices = Floats(map, "vertices");
        if (a->vertices.size() % 2 != 0) Fail("bounding box \"" + name + "\" has an odd number of coordinates");
        a->vertexCount = int32_t(a->vertices.size() / 2);
        return a;
    }
    if (type != "mesh" && type != "skinnedmesh") Fail("attachment \"" + name + "\" has unknown type \"" + type + "\"");
    const AtlasRegion& region = regionOf();
    const AtlasPage& page = atlas.PageOf(region);
    a->kind = type == "mesh" ? ATTACHMENT_MESH : ATTACHMENT_SKINNED_MESH;
    a->region = region;
    a->texture = page.texture;
    a->pageName = page.name;
    std::vector<float> regionUVs = Floats(map, "uvs");
    if (regionUVs.size() % 2 != 0) Fail("mesh \"" + name + "\" has an odd number of texture coordinates");
    a->vertexCount = int32_t(regionUVs.size() / 2);
    a->vertices = Floats(map, "vertices");
    if (a->kind == ATTACHMENT_MESH) {
        if (a->vertices.size() != regionUVs.size()) Fail("mesh \"" + name + "\" has vertices and uvs of unequal count");
    } else {
        // Per vertex: bone count, then (bone, x, y, weight) per bone.
        size_t k = 0;
        for (int32_t v = 0; v < a->vertexCount; ++v) {
            if (k >= a->vertices.size()) Fail("skinned mesh \"" + name + "\" has too few vertices");
            float bones = a->vertices[k++];
            if (bones < 0 || bones != std::floor(bones) || bones > float(data.bones.size()))
                Fail("skinned mesh \"" + name + "\" has a bad bone count");
            for (int32_t j = 0; j < int32_t(bones); ++j, k += 4) {
                if (k + 4 > a->vertices.size()) Fail("skinned mesh \"" + name + "\" has too few vertices");
                float bone = a->vertices[k];
                if (bone < 0 || bone != std::floor(bone) || bone >= float(data.bones.size()))
                    Fail("skinned mesh \"" + name + "\" names a bone that does not exist");
            }
        }
        if (k != a->vertices.size()) Fail("skinned mesh \"" + name + "\" has more vertices than uvs");
    }
    std::vector<float> triangles = Floats(map, "triangles");
    if (triangles.size() % 3 != 0) Fail("mesh \"" + name + "\" has a partial triangle");
    for (float t : triangles) {
        if (t < 0 || t != std::floor(t) || t >= float(a->vertexCount))
            Fail("mesh \"" + name + "\" has a triangle index out of range");
        a->triangles.push_back(uint16_t(t));
    }
    if (a->vertexCount > 65535) Fail("mesh \"" + name + "\" has too many vertices");
    // Texture coordinates within the region, onto the page.
    a->uvs.resize(regionUVs.size());
    float w = region.u2 - region.u, h = region.v2 - region.v;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        float s = regionUVs[i], t = regionUVs[i + 1];
        if (region.rotate) {
            a->uvs[i] = region.u + (1 - t) * w;
            a->uvs[i + 1] = region.v + s * h;
        } else {
            a->uvs[i] = region.u + s * w;
            a->uvs[i + 1] = region.v + t * h;
        }
    }
    return a;
}

// ---- animations ----

void ReadCurve(json_object* key, Curve& curve) {
    json_object* c = Member(key, "curve");
    if (!c) return;
    if (json_object_is_type(c, json_type_string)) {
        std::string kind = json_object_get_string(c);
        if (kind == "stepped") curve.kind = Curve::STEPPED;
        else if (kind != "linear") Fail("unknown curve \"" + kind + "\"");
        return;
    }
    std::vector<float> points = Floats(key, "curve");
    if (points.size() != 4) Fail("a curve has four numbers");
    curve.kind = Curve::BEZIER;
    curve.cx1 = points[0], curve.cy1 = points[1], curve.cx2 = points[2], curve.cy2 = points[3];
    if (curve.cx1 < 0 || curve.cx1 > 1 || curve.cx2 < 0 || curve.cx2 > 1) Fail("a curve's x lies outside 0 .. 1");
}

// Keys must come in time order; answers the key count.
size_t ReadTimes(json_object* keys, Timeline& t, float& duration) {
    size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        float time = Number(key, "time", 0);
        if (time < 0 || (!t.times.empty() && time < t.times.back())) Fail("keys out of time order");
        t.times.push_back(time);
        if (time > duration) duration = time;
        t.curves.push_back({});
        ReadCurve(key, t.curves.back());
    }
    return n;
}

void ReadBoneTimelines(json_object* bones, const SkeletonData& data, Animation& anim) {
    ForEachMember(bones, [&](const std::string& boneName, json_object* timelines) {
        int32_t bone = data.FindBone(boneName);
        if (bone < 0) Fail("animation \"" + anim.name + "\" keys bone \"" + boneName + "\" that does not exist");
        ForEachMember(timelines, [&](const std::string& kind, json_object* keys) {
            if (!json_object_is_type(keys, json_type_array) || json_object_array_length(keys) > kMostItems)
                Fail("timeline \"" + kind + "\" is not a list");
            Timeline t;
            t.target = bone;
            if (kind == "rotate") t.kind = TIMELINE_ROTATE;
            else if (kind == "translate") t.kind = TIMELINE_TRANSLATE;
            else if (kind == "scale") t.kind = TIMELINE_SCALE;
            else return;  // kinds this layer does not play (shear and the like)
            size_t n = ReadTimes(keys, t, anim.duration);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = json_object_array_get_idx(keys, i);
                if (t.kind == TIMELINE_ROTATE) {
                    t.values.push_back(Number(key, "angle", 0));
                } else {
                    float base = t.kind == TIMELINE_SCALE ? 1.0f : 0.0f;
                    t.values.push_back(Number(key, "x", base));
                    t.values.push_back(Number(key, "y", base));
                }
            }
            if (n) anim.timelines.push_back(std::move(t));
        });
    });
}

void ReadSlotTimelines(json_object* slots, const SkeletonData& data, Animation& anim) {
    ForEachMember(slots, [&](const std::string& slotName, json_object* timelines) {
        int32_t slot = data.FindSlot(slotName);
        if (slot < 0) Fail("animation \"" + anim.name + "\" keys slot \"" + slotName + "\" that does not exist");
        ForEachMember(timelines, [&](const std::string& kind, json_object* keys) {
            if (!json_object_is_type(keys, json_type_array) || json_object_array_length(keys) > kMostItems)
                Fail("timeline \"" + kind + "\" is not a list");
            Timeline t;
            t.target = slot;
            if (kind == "color") t.kind = TIMELINE_COLOUR;
            else if (kind == "attachment") t.kind = TIMELINE_ATTACHMENT;
            else return;
            size_t n = ReadTimes(keys, t, anim.duration);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = json_object_array_get_idx(keys, i);
                if (t.kind == TIMELINE_COLOUR) {
                    float c[4];
                    Colour(Text(key, "color", "ffffffff"), c);
                    t.values.insert(t.values.end(), c, c + 4);
                } else {
                    json_object* name = Member(key, "name");
                    if (name && json_object_is_type(name, json_type_string)) t.names.push_back({true, Text(key, "name", "")});
                    else if (!name || json_object_is_type(name, json_type_null)) t.names.push_back({false, ""});
                    else Fail("an attachment key's name is not a string");
                }
            }
            if (n) anim.timelines.push_back(std::move(t));
        });
    });
}

// Each key lists slots (in slot order) that move by an offset; the others
// keep their order in the places left.
void ReadDrawOrder(json_object* keys, const SkeletonData& data, Animation& anim) {
    Timeline t;
    t.kind = TIMELINE_DRAW_ORDER;
    size_t n = ReadTimes(keys, t, anim.duration);
    const int32_t count = int32_t(data.slots.size());
    for (size_t i = 0; i < n; ++i) {
        json_object* offsets = Array(json_object_array_get_idx(keys, i), "offsets");
        if (!offsets) {
            t.drawOrders.push_back({});
            continue;
        }
        std::vector<int32_t> order(size_t(count), -1), unchanged;
        int32_t original = 0;
        size_t m = json_object_array_length(offsets);
        for (size_t k = 0; k < m; ++k) {
            json_object* entry = json_object_array_get_idx(offsets, k);
            int32_t slot = data.FindSlot(Text(entry, "slot", nullptr));
            if (slot < original) Fail("draw order offsets name slots that do not exist or out of order");
            while (original != slot) unchanged.push_back(original++);
            float offset = Number(entry, "offset", 0);
            float target = float(original) + offset;
            if (offset != std::floor(offset) || target < 0 || target >= float(count) || order[size_t(target)] != -1)
                Fail("a draw order offset moves a slot outside the order");
            order[size_t(target)] = original++;
        }
        while (original < count) unchanged.push_back(original++);
        for (int32_t k = count - 1; k >= 0; --k)
            if (order[size_t(k)] == -1) {
                if (unchanged.empty()) Fail("a draw order leaves a place empty");
                order[size_t(k)] = unchanged.back();
                unchanged.pop_back();
            }
        t.drawOrders.push_back(std::move(order));
    }
    if (n) anim.timelines.push_back(std::move(t));
}

std::unique_ptr<SkeletonData> Read(json_object* root, const Atlas& atlas) {
    if (!json_object_is_type(root, json_type_object)) Fail("the description is not an object");
    auto data = std::make_unique<SkeletonData>();

    if (json_object* bones = Array(root, "bones")) {
        for (size_t i = 0, n = json_object_array_length(bones); i < n; ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            BoneData bone;
            bone.name = Text(b, "name", nullptr);
            if (data->FindBone(bone.name) >= 0) Fail("bone \"" + bone.name + "\" is named twice");
            if (Member(b, "parent")) {
                // A parent must come first: no bone can then be its own ancestor.
                std::string parent = Text(b, "parent", nullptr);
                bone.parent = data->FindBone(parent);
                if (bone.parent < 0) Fail("bone \"" + bone.name + "\" has parent \"" + parent + "\" that is not before it");
            } else if (!data->bones.empty()) {
                Fail("bone \"" + bone.name + "\" has no parent; only the first bone is the root");
            }
            bone.length = Number(b, "length", 0);
            bone.x = Number(b, "x", 0);
            bone.y = Number(b, "y", 0);
            bone.rotation = Number(b, "rotation", 0);
            bone.scaleX = Number(b, "scaleX", 1);
            bone.scaleY = Number(b, "scaleY", 1);
            data->bones.push_back(std::move(bone));
        }
    }
    if (data->bones.empty()) Fail("there is no bone");

    if (json_object* slots = Array(root, "slots")) {
        for (size_t i = 0, n = json_object_array_length(slots); i < n; ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            SlotData slot;
            slot.name = Text(s, "name", nullptr);
            if (data->FindSlot(slot.name) >= 0) Fail("slot \"" + slot.name + "\" is named twice");
            std::string bone = Text(s, "bone", nullptr);
            slot.bone = data->FindBone(bone);
            if (slot.bone < 0) Fail("slot \"" + slot.name + "\" is on bone \"" + bone + "\" that does not exist");
            float c[4] = {1, 1, 1, 1};
            if (Member(s, "color")) Colour(Text(s, "color", nullptr), c);
            slot.r = c[0], slot.g = c[1], slot.b = c[2], slot.a = c[3];
            json_object* a = Member(s, "attachment");
            if (a && !json_object_is_type(a, json_type_null)) {
                slot.attachment = Text(s, "attachment", nullptr);
                slot.hasAttachment = true;
            }
            data->slots.push_back(std::move(slot));
        }
    }

    ForEachMember(Object(root, "skins"), [&](const std::string& skinName, json_object* slotMap) {
        if (data->FindSkin(skinName)) Fail("skin \"" + skinName + "\" is named twice");
        auto skin = std::make_unique<Skin>();
        skin->name = skinName;
        ForEachMember(slotMap, [&](const std::string& slotName, json_object* attachments) {
            int32_t slot = data->FindSlot(slotName);
            if (slot < 0) Fail("skin \"" + skinName + "\" names slot \"" + slotName + "\" that does not exist");
            ForEachMember(attachments, [&](const std::string& name, json_object* map) {
                skin->attachments[{slot, name}] = ReadAttachment(name, map, *data, atlas);
            });
        });
        if (skinName == "default") data->defaultSkin = skin.get();
        data->skins.push_back(std::move(skin));
    });

    ForEachMember(Object(root, "animations"), [&](const std::string& name, json_object* map) {
        if (data->animations.size() >= kMostItems) Fail("too many animations");
        Animation anim;
        anim.name = name;
        ReadBoneTimelines(Object(map, "bones"), *data, anim);
        ReadSlotTimelines(Object(map, "slots"), *data, anim);
        if (json_object* keys = Array(map, "draworder")) ReadDrawOrder(keys, *data, anim);
        else if (json_object* keys2 = Array(map, "drawOrder")) ReadDrawOrder(keys2, *data, anim);
        data->animations.push_back(std::move(anim));
    });
    return data;
}

}  // namespace

std::unique_ptr<SkeletonData> SkeletonJson_Read(const char* text, size_t length, const Atlas& atlas,
                                                std::string& error) {
    if (length > 0x7FFFFFFF) {
        error = "Invalid skeleton: the description is too large";
        return nullptr;
    }
    json_tokener* tok = json_tokener_new_ex(kDepth);
    if (!tok) {
        error = "Invalid skeleton: out of memory";
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tok, text, int(length));
    enum json_tokener_error status = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (!root || status != json_tokener_success) {
        json_object_put(root);
        error = std::string("Invalid skeleton: ") + json_tokener_error_desc(status);
        return nullptr;
    }
    std::unique_ptr<SkeletonData> data;
    try {
        data = Read(root, atlas);
    } catch (const Failure& f) {
        error = f.text;
    }
    json_object_put(root);
    return data;
}

}  // namespace skel
