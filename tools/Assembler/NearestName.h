// The assembler's and the package writer's refusals of a name that nothing
// defines suggest the nearest name that something does: the one reached by
// the fewest characters inserted, deleted or replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The nearest to one name of the names offered to it; of equally near
// ones, the first offered.
class NearestName {
public:
    explicit NearestName(const std::string& name) : m_name(name) {}
    // True when the candidate is nearer than every one offered before.
    bool Offer(const std::string& candidate);
    // "" while none was offered.
    const std::string& Name() const { return m_nearest; }

private:
    std::string m_name;
    std::string m_nearest;
    size_t m_best = SIZE_MAX;
};
