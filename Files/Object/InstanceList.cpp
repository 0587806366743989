#include "Files/Object/InstanceList.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "Files/Object/CountedSequence.h"
#include "Files/Object/Instance.h"
#include "Platform/Chain.h"

namespace {

bool IsLive(const CInstance* i) { return !i->i_marked && !i->i_deactivated; }

// Re-placing at least this share of the list makes the counted order anew.
constexpr int32_t kRecountShare = 8;

}  // namespace

// The members of one depth sit together in a depth-ordered list.
struct DepthRun {
    CInstance* first;
    CInstance* last;
    int32_t count;
};
struct DepthIndex {
    std::map<float, DepthRun> runs;
};

class InstanceOrder : public CountedSequence<CInstance, &CInstance::orderChunk> {};

CInstanceList::~CInstanceList() { DropIndex(); }

CInstanceList& CInstanceList::operator=(const CInstanceList& other) {
    if (this == &other) return *this;
    DropIndex();
    head = other.head;
    tail = other.tail;
    count = other.count;
    m_liveCount = other.m_liveCount;
    return *this;
}

void CInstanceList::DropIndex() {
    delete m_index;
    m_index = nullptr;
    delete m_order;
    m_order = nullptr;
}

// From the links: only a list in depth order (no member appended out of
// order, no depth that is not a number) gets an index.
bool CInstanceList::BuildIndex() {
    if (m_index) return true;
    auto* index = new DepthIndex;
    for (CInstance* i = head; i; i = i->next) {
        float depth = i->listedDepth;
        if (std::isnan(depth) || (i->previous && depth < i->previous->listedDepth)) {
            delete index;
            return false;
        }
        auto run = index->runs.emplace_hint(index->runs.end(), depth, DepthRun{i, i, 0});
        run->second.last = i;
        ++run->second.count;
    }
    m_index = index;
    return true;
}

// The members in list order, counted: made from a walk.
void CInstanceList::BuildOrder() {
    if (!m_order) m_order = new InstanceOrder;
    m_order->Build([this](auto add) {
        for (CInstance* i = head; i; i = i->next) add(i, i->i_id, IsLive(i));
    });
}

void CInstanceList::Link(CInstance* at, CInstance* instance) {
    Chain_InsertBefore(*this, at, instance);
    instance->list = this;
    InstanceGrid_ListInsert(this, instance);
    if (IsLive(instance)) ++m_liveCount;
    if (m_order) m_order->Insert(instance, instance->i_id, at, IsLive(instance));
}

void CInstanceList::Unlink(CInstance* instance) {
    InstanceGrid_ListRemove(this, instance);
    if (IsLive(instance)) --m_liveCount;
    if (m_order) m_order->Erase(instance);
    Chain_Remove(*this, instance);
    instance->list = nullptr;
}

void CInstanceList::InsertByDepth(CInstance* instance) {
    float depth = instance->i_depth;
    instance->recordedDepth = depth;
    instance->listedDepth = depth;
    // Before the first member of greater depth: a NaN is greater than
    // nothing, so it goes last and the walk serves while it is there.
    if (std::isnan(depth) || !BuildIndex()) {
        delete m_index;
        m_index = nullptr;
        CInstance* at = head;
        while (at && !(double(at->recordedDepth) > double(depth))) at = at->next;
        Link(at, instance);
        return;
    }
    auto above = m_index->runs.upper_bound(depth);
    Link(above == m_index->runs.end() ? nullptr : above->second.first, instance);
    DepthRun& run = m_index->runs[depth];
    if (run.count++ == 0) run.first = instance;
    run.last = instance;
}

void CInstanceList::Append(CInstance* instance) {
    instance->listedDepth = std::numeric_limits<float>::quiet_NaN();
    delete m_index;
    m_index = nullptr;
    Link(nullptr, instance);
}

bool CInstanceList::Contains(const CInstance* instance) const { return instance && instance->list == this; }

bool CInstanceList::Remove(CInstance* instance) {
    // Only a member is unlinked: a stray call must not break the links.
    if (!Contains(instance)) return false;
    if (m_index) {
        auto found = m_index->runs.find(instance->listedDepth);
        if (found == m_index->runs.end()) {
            delete m_index;
            m_index = nullptr;
        } else {
            DepthRun& run = found->second;
            if (run.first == instance) run.first = instance->next;
            if (run.last == instance) run.last = instance->previous;
            if (--run.count == 0) m_index->runs.erase(found);
        }
    }
    Unlink(instance);
    return true;
}

void CInstanceList::Reinsert(CInstance* const* items, int32_t n) {
    std::vector<CInstance*> moving;
    for (int32_t k = 0; k < n; ++k)
        if (Contains(items[k])) moving.push_back(items[k]);
    // Many moving: the counted order is made again after them, in one walk,
    // rather than kept up through every removal and placement.
    const bool recount = m_order && int32_t(moving.size()) * kRecountShare >= count;
    if (recount) {
        delete m_order;
        m_order = nullptr;
    }
    for (CInstance* i : moving) Remove(i);
    for (CInstance* i : moving) InsertByDepth(i);
    if (recount) BuildOrder();
}

bool CInstanceList::NthLive(int32_t n, int32_t& id) {
    if (n < 0 || n >= m_liveCount) return false;
    if (!m_order) BuildOrder();
    return m_order->NthLive(n, id);
}

void CInstanceList::LivenessChanged(CInstance* member, bool live) {
    if (!Contains(member)) return;
    m_liveCount += live ? 1 : -1;
    if (m_order) m_order->SetLive(member, live);
}

void CInstanceList::IdChanged(CInstance* member) {
    if (Contains(member) && m_order) m_order->SetId(member, member->i_id);
}
