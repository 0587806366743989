/*
 * Answers what resources of a kind the description has, how many there are and how to say so in a
 * message. Names, count and range build on one another, so a new kind needs a table row and a
 * switch case.
 */
#include "tools/PackageWriter/ResourceNames.h"

#include <algorithm>

namespace packagewriter {

namespace {

struct KindNames {
    const char* name;     // as messages say it
    const char* section;  // its section's kind
};
// Indexed by the ResourceKind value, so the rows must stand in the order of the enumerators.
const KindNames kKindNames[] = {
    {"sprite", "sprite"}, {"object", "object"}, {"background", "background"}, {"room", "room"}, {"audio group", "audiogroup"},
};

template <typename T>
std::vector<std::string> Names(const std::vector<T>& records) {
    std::vector<std::string> names;
    for (const T& record : records) names.push_back(record.name);
    return names;
}

}  // namespace

const char* ResourceKindName(ResourceKind kind) { return kKindNames[size_t(kind)].name; }

std::vector<std::string> ResourceNames(const PackageDesc& desc, ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Sprite: return Names(desc.sprites);
    case ResourceKind::Object: return Names(desc.objects);
    case ResourceKind::Background: return Names(desc.backgrounds);
    case ResourceKind::Room: return Names(desc.rooms);
    case ResourceKind::AudioGroup: return Names(desc.audioGroups);
    }
    return {};
}

size_t ResourceCount(const PackageDesc& desc, ResourceKind kind) {
    const size_t count = ResourceNames(desc, kind).size();
    // With no audio group sections the count is still 1, so number 0 passes and 1 does not.
    return kind == ResourceKind::AudioGroup ? std::max<size_t>(count, 1) : count;
}

std::string ResourceRange(const PackageDesc& desc, ResourceKind kind) {
    const size_t count = ResourceCount(desc, kind);
    const std::string name = ResourceKindName(kind);
    // Only kinds other than audio groups can get here, as their count may be zero.
    if (count == 0) return std::string("(there is no [") + kKindNames[size_t(kind)].section + "] section)";
    if (count == 1) return "(the only " + name + " is 0)";
    return "(the " + name + "s are 0 to " + std::to_string(count - 1) + ")";
}

}  // namespace packagewriter
