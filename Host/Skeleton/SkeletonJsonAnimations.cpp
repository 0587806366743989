// The animations of a skeleton: bone timelines (rotate, translate, scale,
// shear, inherit), slot timelines (colour, attachment), deform keys of
// attachments, draw order, event keys and the constraints' timelines.
#include "Host/Skeleton/SkeletonJsonValues.h"

namespace skel::json {

namespace {

// A curve is "stepped", "linear", four numbers in a list, or its first
// number with the other three as "c2", "c3" and "c4".
void ReadCurve(json_object* key, Curve& curve) {
    // Member also answers null for a JSON null, so a missing or null "curve" leaves the curve as
    // ReadTimes appended it, with its default values.
    json_object* c = Member(key, "curve");
    if (!c) return;
    if (json_object_is_type(c, json_type_string)) {
        std::string kind = json_object_get_string(c);
        if (kind == "stepped") curve.kind = Curve::STEPPED;
        else if (kind != "linear") Fail("unknown curve \"" + kind + "\"");
        // Returning here skips the check for four numbers. "linear" changes nothing and relies on
        // a fresh Curve's default kind.
        return;
    }
    std::vector<float> points;
    if (json_object_is_type(c, json_type_array)) {
        points = Floats(key, "curve");
    } else {
        // A single number gives x1, and the other three fall back to 0, 1 and 1. With "curve":
        // 0.25 and "c3": 0.75 the control points are (0.25, 0) and (0.75, 1). A value of another
        // JSON type fails inside Number.
        points = {Number(key, "curve", 0), Number(key, "c2", 0), Number(key, "c3", 1), Number(key, "c4", 1)};
    }
    if (points.size() != 4) Fail("a curve has four numbers");
    curve.kind = Curve::BEZIER;
    curve.cx1 = points[0], curve.cy1 = points[1], curve.cx2 = points[2], curve.cy2 = points[3];
    // With both x values in 0 .. 1 the curve's x never runs backwards, so each moment between two
    // keys has one value. The y values are left free, so a curve may overshoot its keys.
    if (curve.cx1 < 0 || curve.cx1 > 1 || curve.cx2 < 0 || curve.cx2 > 1) Fail("a curve's x lies outside 0 .. 1");
}

// Answers the list it was given, but callers use it for its check alone. They call it before
// ReadTimes, which takes the length without looking at the type. A JSON null also fails here.
json_object* Keys(json_object* keys, const std::string& kind) {
    if (!json_object_is_type(keys, json_type_array) || json_object_array_length(keys) > kMostItems)
        Fail("timeline \"" + kind + "\" is not a list");
    return keys;
}

// Keys must come in time order; answers the key count.
size_t ReadTimes(json_object* keys, Timeline& t, float& duration) {
    // Expects a fresh Timeline, because the count returned is also used as the size of t.times and
    // t.curves. Each reader then makes a second pass over the same keys to fill values, flags or
    // names in parallel.
    size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        float time = Number(key, "time", 0);
        // Equal times pass, so two keys may share one moment. The first key is only tested for
        // being negative, since there is no earlier one to compare with.
        if (time < 0 || (!t.times.empty() && time < t.times.back())) Fail("keys out of time order");
        t.times.push_back(time);
        // The duration is shared by all timelines of the animation and only grows, so it ends as
        // the time of the latest key or event.
        if (time > duration) duration = time;
        // A default curve is appended for every key, with or without "curve", which keeps curves
        // and times the same length.
        t.curves.push_back({});
        ReadCurve(key, t.curves.back());
    }
    return n;
}

// Reads one value list per key (each named value with its fallback).
void ReadValueKeys(json_object* keys, Timeline& t, Animation& anim,
                   std::initializer_list<std::pair<const char*, float>> values) {
    size_t n = ReadTimes(keys, t, anim.duration);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        // Values lie flat, in the order of the initializer list. A translate timeline with 3 keys
        // holds 6 numbers, and key i has its x at 2 * i and its y at 2 * i + 1.
        for (const auto& [name, fallback] : values) t.values.push_back(Number(key, name, fallback));
    }
    // A timeline without keys is dropped, so those stored have at least one time. The other
    // readers here keep the same rule. After the move t must not be used again.
    if (n) anim.timelines.push_back(std::move(t));
}

void ReadBoneTimelines(json_object* bones, const SkeletonData& data, Animation& anim) {
    ForEachMember(bones, [&](const std::string& boneName, json_object* timelines) {
        int32_t bone = data.FindBone(boneName);
        // Fail throws, so one unknown name ends the reading of the whole skeleton rather than
        // skipping the timeline.
        if (bone < 0) Fail("animation \"" + anim.name + "\" keys bone \"" + boneName + "\" that does not exist");
        ForEachMember(timelines, [&](const std::string& kind, json_object* keys) {
            // The check runs before the kind is looked at, so even a kind that is then ignored has
            // to be a list.
            Keys(keys, kind);
            Timeline t;
            t.target = bone;
            if (kind == "rotate") {
                t.kind = TIMELINE_ROTATE;
                ReadValueKeys(keys, t, anim, {{"angle", 0}});
            } else if (kind == "translate" || kind == "shear") {
                t.kind = kind == "shear" ? TIMELINE_SHEAR : TIMELINE_TRANSLATE;
                ReadValueKeys(keys, t, anim, {{"x", 0}, {"y", 0}});
            } else if (kind == "scale") {
                t.kind = TIMELINE_SCALE;
                // A missing axis falls back to 1 here, where the other value timelines of bones
                // use 0: a factor of 1 leaves the size as it is.
                ReadValueKeys(keys, t, anim, {{"x", 1}, {"y", 1}});
            } else if (kind == "inherit") {
                t.kind = TIMELINE_INHERIT;
                size_t n = ReadTimes(keys, t, anim.duration);
                // Modes are not numbers to blend, so they go into flags, one per key, and values
                // stays empty.
                for (size_t i = 0; i < n; ++i)
                    t.flags.push_back(uint8_t(InheritNamed(Text(json_object_array_get_idx(keys, i), "inherit", "normal"))));
                if (n) anim.timelines.push_back(std::move(t));
            }
            // Other kinds are not played.
        });
    });
}

void ReadSlotTimelines(json_object* slots, const SkeletonData& data, Animation& anim) {
    ForEachMember(slots, [&](const std::string& slotName, json_object* timelines) {
        int32_t slot = data.FindSlot(slotName);
        if (slot < 0) Fail("animation \"" + anim.name + "\" keys slot \"" + slotName + "\" that does not exist");
        ForEachMember(timelines, [&](const std::string& kind, json_object* keys) {
            Keys(keys, kind);
            Timeline t;
            t.target = slot;
            // Only these two kinds go on. The return leaves the inner lambda, so reading continues
            // with the slot's next timeline.
            if (kind == "color") t.kind = TIMELINE_COLOUR;
            else if (kind == "attachment") t.kind = TIMELINE_ATTACHMENT;
            else return;
            size_t n = ReadTimes(keys, t, anim.duration);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = json_object_array_get_idx(keys, i);
                if (t.kind == TIMELINE_COLOUR) {
                    float c[4];
                    // A key without "color" is read as all ones. "ff8000ff" becomes 1, 0.502, 0,
                    // 1, since 0x80 is 128 and 128 / 255 is 0.502.
                    Colour(Text(key, "color", "ffffffff"), c);
                    t.values.insert(t.values.end(), c, c + 4);
                } else {
                    json_object* name = Member(key, "name");
                    // The bool of each entry tells whether the key names an attachment. A missing
                    // or null "name" stores false, which is how a key records that the slot has
                    // none.
                    if (name && json_object_is_type(name, json_type_string)) t.names.push_back({true, Text(key, "name", "")});
                    else if (!name || json_object_is_type(name, json_type_null)) t.names.push_back({false, ""});
                    else Fail("an attachment key's name is not a string");
                }
            }
            if (n) anim.timelines.push_back(std::move(t));
        });
    });
}

// Deform keys hold the vertices from "offset" on; the rest stay. An
// unweighted attachment's keys become whole vertex lists (its own
// vertices moved); a weighted one's stay offsets, one pair per weight.
void ReadDeform(json_object* deform, const SkeletonData& data, Animation& anim) {
    ForEachMember(deform, [&](const std::string& skinName, json_object* slots) {
        const Skin* skin = data.FindSkin(skinName);
        if (!skin) Fail("animation \"" + anim.name + "\" deforms skin \"" + skinName + "\" that does not exist");
        ForEachMember(slots, [&](const std::string& slotName, json_object* attachments) {
            int32_t slot = data.FindSlot(slotName);
            if (slot < 0) Fail("animation \"" + anim.name + "\" deforms slot \"" + slotName + "\" that does not exist");
            ForEachMember(attachments, [&](const std::string& name, json_object* keys) {
                // A linked mesh gets its vertices in ResolveLinkedMeshes, so that has to run
                // before animations are read. Otherwise the size taken below would not match the
                // mesh.
                const Attachment* a = skin->Find(slot, name);
                if (!a || a->kind == ATTACHMENT_REGION || a->kind == ATTACHMENT_POINT)
                    Fail("animation \"" + anim.name + "\" deforms \"" + name + "\" that has no vertices to deform");
                Keys(keys, "deform");
                size_t size = a->vertices.size();
                // The weighted list holds one bone count per vertex and four numbers per weight.
                // Three vertices with two bones each take 3 + 6 * 4 = 27 numbers, so (27 - 3) / 4
                // * 2 gives 12, an x and y for each of the 6 weights.
                if (a->weighted) size = size_t(a->vertices.size() - size_t(a->vertexCount)) / 4 * 2;
                Timeline t;
                t.kind = TIMELINE_DEFORM;
                t.target = slot;
                // The timeline points at the skin's attachment without owning it, so the
                // attachment must stay where it is for as long as the animation is used.
                t.attachment = a;
                size_t n = ReadTimes(keys, t, anim.duration);
                for (size_t i = 0; i < n; ++i) {
                    json_object* key = json_object_array_get_idx(keys, i);
                    // Starting from zeros means that whatever the key leaves out is not moved. A
                    // key without "vertices" therefore gives the undeformed shape.
                    std::vector<float> v(size, 0.0f);
                    std::vector<float> given = Floats(key, "vertices");
                    float offset = Number(key, "offset", 0);
                    // This bound is what keeps the copy below inside v. With 4 unweighted vertices
                    // the size is 8, so an offset of 2 with 4 numbers fills v[2] to v[5], while an
                    // offset of 6 with 4 numbers fails.
                    if (offset < 0 || offset != std::floor(offset) || size_t(offset) + given.size() > size)
                        Fail("a deform key of \"" + name + "\" holds more vertices than it has");
                    for (size_t k = 0; k < given.size(); ++k) v[size_t(offset) + k] = given[k];
                    // Adding the attachment's own positions turns the offsets into final ones.
                    // Weighted vertices are relative to several bones, so theirs remain offsets.
                    if (!a->weighted)
                        for (size_t k = 0; k < size; ++k) v[k] += a->vertices[k];
                    t.deforms.push_back(std::move(v));
                }
                if (n) anim.timelines.push_back(std::move(t));
            });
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
            // A key without "offsets" stores an empty order, while an empty "offsets" list stores
            // the full order 0, 1, 2 and so on. Whoever reads drawOrders must accept both sizes.
            t.drawOrders.push_back({});
            continue;
        }
        // order maps a place to the slot drawn there, with -1 for a free place. With 4 slots and
        // slot 0 moved by 2, order[2] is 0 and unchanged is 1, 2, 3, which gives 1, 2, 0, 3.
        std::vector<int32_t> order(size_t(count), -1), unchanged;
        int32_t original = 0;
        size_t m = json_object_array_length(offsets);
        for (size_t k = 0; k < m; ++k) {
            json_object* entry = json_object_array_get_idx(offsets, k);
            int32_t slot = data.FindSlot(Text(entry, "slot", nullptr));
            // FindSlot's negative answer for an unknown name is caught here too, as is a slot
            // listed twice, because original has already passed it. The loop below relies on slot
            // not being less than original to come to an end.
            if (slot < original) Fail("draw order offsets name slots that do not exist or out of order");
            while (original != slot) unchanged.push_back(original++);
            float offset = Number(entry, "offset", 0);
            float target = float(original) + offset;
            // The tests run left to right, so order is indexed only once target is known to be a
            // whole number within range. The last test refuses two slots moved to the same place.
            if (offset != std::floor(offset) || target < 0 || target >= float(count) || order[size_t(target)] != -1)
                Fail("a draw order offset moves a slot outside the order");
            order[size_t(target)] = original++;
        }
        while (original < count) unchanged.push_back(original++);
        // Filling from the back while taking from the back keeps the unmoved slots in their
        // relative order. Every slot is either placed or in unchanged, so the free places and the
        // waiting slots are equal in number.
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

void ReadEvents(json_object* keys, const SkeletonData& data, Animation& anim) {
    // Starting at 0 makes the first comparison refuse negative times as well. Events at the same
    // time are accepted and keep their file order.
    float last = 0;
    ForEachElement(keys, [&](json_object* key) {
        Event e;
        e.time = Number(key, "time", 0);
        if (e.time < last) Fail("keys out of time order");
        last = e.time;
        std::string name = Text(key, "name", nullptr);
        e.data = -1;
        // The search does not stop at a match, so if two events share a name the later one is
        // used.
        for (size_t i = 0; i < data.events.size(); ++i)
            if (data.events[i].name == name) e.data = int32_t(i);
        if (e.data < 0) Fail("animation \"" + anim.name + "\" fires event \"" + name + "\" that does not exist");
        const EventData& d = data.events[size_t(e.data)];
        // The key's int, float and string each fall back separately to the event's own definition,
        // so a key may override just one of them.
        float i = Number(key, "int", float(d.intValue));
        // The limit lies below the int32_t maximum of 2147483647, so the conversion that follows
        // cannot overflow.
        if (i != std::floor(i) || std::fabs(i) > 2e9f) Fail("an event's \"int\" is not a whole number");
        e.intValue = int32_t(i);
        e.floatValue = Number(key, "float", d.floatValue);
        e.stringValue = Text(key, "string", d.stringValue.c_str());
        if (e.time > anim.duration) anim.duration = e.time;
        anim.events.push_back(std::move(e));
    });
}

// Answers an index into the list passed in, so it has meaning only together with the timeline's
// kind: IK 0 and transform 0 are different constraints. There is no return at the end because Fail
// throws.
template <typename C>
int32_t FindConstraint(const std::vector<C>& list, const std::string& name, const Animation& anim) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return int32_t(i);
    Fail("animation \"" + anim.name + "\" keys constraint \"" + name + "\" that does not exist");
}

void ReadConstraintTimelines(json_object* map, const SkeletonData& data, Animation& anim) {
    ForEachMember(Object(map, "ik"), [&](const std::string& name, json_object* keys) {
        Keys(keys, name);
        Timeline t;
        t.kind = TIMELINE_IK;
        t.target = FindConstraint(data.ikConstraints, name, anim);
        size_t n = ReadTimes(keys, t, anim.duration);
        for (size_t i = 0; i < n; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            // Each IK key adds two values and one flag, so key i has its mix at values[2 * i] and
            // its bend direction at flags[i].
            t.values.push_back(Number(key, "mix", 1));
            t.values.push_back(Number(key, "softness", 0));
            t.flags.push_back(Bool(key, "bendPositive", true) ? 1 : 0);
        }
        if (n) anim.timelines.push_back(std::move(t));
    });
    ForEachMember(Object(map, "transform"), [&](const std::string& name, json_object* keys) {
        Keys(keys, name);
        Timeline t;
        t.kind = TIMELINE_TRANSFORM;
        t.target = FindConstraint(data.transformConstraints, name, anim);
        size_t n = ReadTimes(keys, t, anim.duration);
        for (size_t i = 0; i < n; ++i) {
            float values[6];
            // Six values per key. A key holding only "translateMix": 0.5 gives 1, 0.5, 0.5, 1, 1,
            // 1, because x and y both fall back to that older name.
            TransformMixes(json_object_array_get_idx(keys, i), values);
            t.values.insert(t.values.end(), values, values + 6);
        }
        if (n) anim.timelines.push_back(std::move(t));
    });
    // "path" wins when both names are present, and "paths" is then not read.
    json_object* paths = Member(map, "path") ? Object(map, "path") : Object(map, "paths");
    ForEachMember(paths, [&](const std::string& name, json_object* timelines) {
        int32_t index = FindConstraint(data.pathConstraints, name, anim);
        ForEachMember(timelines, [&](const std::string& kind, json_object* keys) {
            Keys(keys, kind);
            Timeline t;
            t.target = index;
            if (kind == "position" || kind == "spacing") {
                t.kind = kind == "position" ? TIMELINE_PATH_POSITION : TIMELINE_PATH_SPACING;
                // The timeline's kind is also the name of the number in its keys, so a "position"
                // key holds "position".
                ReadValueKeys(keys, t, anim, {{kind.c_str(), 0}});
            } else if (kind == "mix") {
                t.kind = TIMELINE_PATH_MIX;
                size_t n = ReadTimes(keys, t, anim.duration);
                for (size_t i = 0; i < n; ++i) {
                    float values[3];
                    PathMixes(json_object_array_get_idx(keys, i), values);
                    t.values.insert(t.values.end(), values, values + 3);
                }
                if (n) anim.timelines.push_back(std::move(t));
            }
        });
    });
}

}  // namespace

// Needs anim.name set beforehand for the failure messages, and data complete, since names are
// turned into indices at once. Timelines are appended in the order of these calls. An absent
// section is null, which the loops take as empty.
void ReadAnimation(json_object* map, const SkeletonData& data, Animation& anim) {
    ReadBoneTimelines(Object(map, "bones"), data, anim);
    ReadSlotTimelines(Object(map, "slots"), data, anim);
    ReadDeform(Member(map, "deform") ? Object(map, "deform") : Object(map, "ffd"), data, anim);
    if (json_object* keys = Array(map, "drawOrder")) ReadDrawOrder(keys, data, anim);
    else if (json_object* keys2 = Array(map, "draworder")) ReadDrawOrder(keys2, data, anim);
    ReadEvents(Array(map, "events"), data, anim);
    ReadConstraintTimelines(map, data, anim);
}

}  // namespace skel::json
