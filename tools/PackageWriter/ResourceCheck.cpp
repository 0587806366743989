/*
 * Holds the description's numbered references against its resource counts and stops at the first
 * one out of range.
 */
#include "tools/PackageWriter/ResourceCheck.h"

#include "tools/PackageWriter/ResourceNames.h"

namespace packagewriter {

bool CheckResourceNumbers(const PackageDesc& desc, std::string& error) {
    for (const ResourceNumber& r : desc.resourceNumbers) {
        // With allowsNone set, each negative number passes, not just -1; zero and up is compared
        // unsigned with the count.
        if (r.number < 0 ? r.allowsNone : uint64_t(r.number) < ResourceCount(desc, r.kind)) continue;
        error = AtLine(r.line, r.what + ": no " + ResourceKindName(r.kind) + " " + std::to_string(r.number) + " " +
                                   ResourceRange(desc, r.kind) +
                                   (r.allowsNone ? "; -1 is none" : ""));
        return false;
    }
    return true;
}

}  // namespace packagewriter
