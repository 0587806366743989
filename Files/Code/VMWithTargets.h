// The instances a with-statement runs its block for, gathered in the order
// the block first meets them. Private to the with-statement.
#pragma once

#include <cstdint>

class CInstance;
class QBObjectBase;

class WithTargets {
public:
    WithTargets() = default;
    ~WithTargets();
    WithTargets(const WithTargets&) = delete;
    WithTargets& operator=(const WithTargets&) = delete;

    // An instance specifier: self (-1) and builtin (-6) name self, other
    // (-2) the other instance, all (-3) every active instance of the room,
    // 0 to 99999 an object with its descendants, 100000 up an instance id.
    // Anything else names nothing.
    void GatherSpecifier(int32_t specifier, CInstance* self, CInstance* other);
    // An object value: an instance names itself. False for an object that
    // is not an instance; such an object cannot stand in for self here.
    bool GatherObject(QBObjectBase* object);

    int32_t Count() const { return m_count; }
    CInstance* Get(int32_t i) const { return m_items[i]; }

private:
    void Add(CInstance* instance);
    void GatherAll();
    void GatherObjectIndex(int32_t index);

    static constexpr int32_t kInline = 8;
    CInstance* m_inline[kInline];
    CInstance** m_items = m_inline;
    int32_t m_count = 0;
    int32_t m_capacity = kInline;
};
