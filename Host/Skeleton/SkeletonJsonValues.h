// The checked readers of JSON values that the skeleton reader's parts
// share: every number finite and bounded, every list and object of a
// bounded size, and a failure thrown with its reason.
#pragma once

#include <json-c/json.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Host/Skeleton/SkeletonData.h"

namespace skel::json {

// Far beyond any real skeleton; keeps hostile files from asking for
// unbounded work.
inline constexpr size_t kMostItems = 1 << 16;
inline constexpr int kDepth = 32;

struct Failure {
    std::string text;
};

[[noreturn]] inline void Fail(const std::string& text) { throw Failure{"Invalid skeleton: " + text}; }

inline json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

inline float Number(json_object* o, const char* key, float fallback) {
    json_object* v = Member(o, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
        Fail(std::string("\"") + key + "\" is not a number");
    double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(std::string("\"") + key + "\" is out of range");
    return float(d);
}

inline std::string Text(json_object* o, const char* key, const char* fallback) {
    json_object* v = Member(o, key);
    if (!v) {
        if (!fallback) Fail(std::string("\"") + key + "\" is missing");
        return fallback;
    }
    if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a string");
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

inline json_object* Array(json_object* o, const char* key) {
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_array)) Fail(std::string("\"") + key + "\" is not a list");
    if (json_object_array_length(v) > kMostItems) Fail(std::string("\"") + key + "\" is too long");
    return v;
}

inline json_object* Object(json_object* o, const char* key) {
    json_object* v = Member(o, key);
    if (v && !json_object_is_type(v, json_type_object)) Fail(std::string("\"") + key + "\" is not an object");
    return v;
}

inline std::vector<float> Floats(json_object* o, const char* key) {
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
inline void Colour(const std::string& hex, float* out) {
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
inline void ForEachMember(json_object* o, F f) {
    if (!o) return;
    if (!json_object_is_type(o, json_type_object)) Fail("a list or value stands where an object belongs");
    if (size_t(json_object_object_length(o)) > kMostItems) Fail("an object has too many members");
    json_object_object_foreach(o, key, value) f(std::string(key), value);
}

inline bool Bool(json_object* o, const char* key, bool fallback) {
    json_object* v = Member(o, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_boolean)) Fail(std::string("\"") + key + "\" is not true or false");
    return json_object_get_boolean(v) != 0;
}

// A whole number from 0 to below the limit, as an index.
inline int32_t Index(float value, size_t limit, const std::string& what) {
    if (value < 0 || value != std::floor(value) || value >= float(limit)) Fail(what);
    return int32_t(value);
}

// Each element of a list that holds at most kMostItems.
template <typename F>
inline void ForEachElement(json_object* list, F f) {
    if (!list) return;
    for (size_t i = 0, n = json_object_array_length(list); i < n; ++i) f(json_object_array_get_idx(list, i));
}

// Mixes under either of their names.
inline float Mix(json_object* key, const char* name, const char* older, float fallback) {
    return Member(key, name) ? Number(key, name, fallback) : Number(key, older, fallback);
}

// A transform constraint's six mixes (rotate, x, y, scale x, scale y,
// shear y), each under its own name or the older shared one; 1 unless given.
inline void TransformMixes(json_object* o, float out[6]) {
    out[0] = Mix(o, "mixRotate", "rotateMix", 1);
    out[1] = Mix(o, "mixX", "translateMix", 1);
    out[2] = Mix(o, "mixY", "translateMix", 1);
    out[3] = Mix(o, "mixScaleX", "scaleMix", 1);
    out[4] = Mix(o, "mixScaleY", "scaleMix", 1);
    out[5] = Mix(o, "mixShearY", "shearMix", 1);
}

// A path constraint's three mixes (rotate, x, y).
inline void PathMixes(json_object* o, float out[3]) {
    out[0] = Mix(o, "mixRotate", "rotateMix", 1);
    out[1] = Mix(o, "mixX", "translateMix", 1);
    out[2] = Mix(o, "mixY", "translateMix", 1);
}

inline Inherit InheritNamed(const std::string& mode) {
    if (mode == "normal") return Inherit::NORMAL;
    if (mode == "onlyTranslation") return Inherit::ONLY_TRANSLATION;
    if (mode == "noRotationOrReflection") return Inherit::NO_ROTATION_OR_REFLECTION;
    if (mode == "noScale") return Inherit::NO_SCALE;
    if (mode == "noScaleOrReflection") return Inherit::NO_SCALE_OR_REFLECTION;
    Fail("unknown inherit mode \"" + mode + "\"");
}

// ---- the reader's parts ----

// A linked mesh waits until every skin is read for the mesh it shares.
struct LinkedMesh {
    Attachment* mesh;
    std::string skin;
    int32_t slot;
    std::string parent;
    bool deform;
};

std::unique_ptr<Attachment> ReadAttachment(const std::string& name, int32_t slot, json_object* map,
                                           const SkeletonData& data, const Atlas& atlas,
                                           std::vector<LinkedMesh>& linked);
void ResolveLinkedMeshes(const SkeletonData& data, const std::vector<LinkedMesh>& linked, const Atlas& atlas);
// After the skins, the events and the constraints.
void ReadAnimation(json_object* map, const SkeletonData& data, Animation& anim);

}  // namespace skel::json
