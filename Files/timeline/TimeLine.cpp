#include "Files/timeline/TimeLine.h"

#include <cstring>

#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

CTimeLine::~CTimeLine() {
    Clear();
    // A timeline is deleted only once its last run has ended.
    for (int32_t i = 0; i < m_retired.GetLength(); ++i) MEM_DELETE(m_retired[i]);
    m_retired.SetLength(0);
}

namespace {

// The event entry of a moment: {action count, offset of each action}; the
// first action's word at byte 32 is the code index.
bool ReadMomentEvent(PackageReader& r, uint32_t at, CEvent*& out) {
    out = nullptr;
    if (at == 0) return true;  // a moment without an action
    uint32_t actions = 0, firstAction = 0;
    int32_t codeIndex = -1;
    if (!r.U32(at, actions, "a timeline moment's actions")) return false;
    out = MEM_NEW(CEvent);
    if (actions == 0) return true;
    if (!r.U32(uint64_t(at) + 4, firstAction, "a timeline moment's action") ||
        !r.I32(uint64_t(firstAction) + 32, codeIndex, "a timeline moment's action"))
        return false;
    out->Load(codeIndex);
    return true;
}

}  // namespace

bool CTimeLine::LoadFromChunk(PackageReader& r, uint64_t entry) {
    Clear();
    int32_t count = 0;
    if (!r.I32(entry + 4, count, "a timeline's moment count")) return false;
    if (count < 0) return r.Fail("a timeline has a negative moment count (%d)", count);
    uint64_t list = entry + 8;
    if (!r.Need(list, uint64_t(count) * 8, "a timeline's moments")) return false;
    if (count == 0) return true;
    m_moments.SetLength(count);
    for (int32_t i = 0; i < count; ++i) m_moments[i] = TimeLineMoment{0, -1, nullptr};
    for (int32_t i = 0; i < count; ++i) {
        int32_t time = 0;
        uint32_t eventAt = 0;
        // Inside the moment list checked above.
        r.I32(list + 8 * uint64_t(i), time, "a timeline moment");
        r.U32(list + 8 * uint64_t(i) + 4, eventAt, "a timeline moment");
        m_moments[i].time = time;
        // Stored before any failure, so that Clear releases it.
        if (!ReadMomentEvent(r, eventAt, m_moments[i].event)) return false;
    }
    return true;
}

bool CTimeLine::Compile() {
    g_EventType = EVENT_TIMELINE_MOMENT;
    for (int32_t i = 0; i < GetMomentCount(); ++i) {
        g_EventNumber = m_moments[i].time;
        if (m_moments[i].event && !m_moments[i].event->Compile()) return false;
    }
    return true;
}

CEvent* CTimeLine::GetEvent(int32_t index) const {
    if (index < 0 || index >= GetMomentCount() || m_moments[index].script >= 0) return nullptr;
    return m_moments[index].event;
}

int32_t CTimeLine::GetScript(int32_t index) const {
    return index >= 0 && index < GetMomentCount() ? m_moments[index].script : -1;
}

int32_t CTimeLine::GetMomentTime(int32_t index) const { return m_moments.Get(index).time; }

int32_t CTimeLine::FindMoment(int32_t time) const {
    for (int32_t i = 0; i < GetMomentCount(); ++i)
        if (m_moments[i].time == time) return i;
    return -1;
}

int32_t CTimeLine::FindMomentAtOrAfter(double x) const {
    int32_t count = GetMomentCount();
    for (int32_t i = 0; i < count; ++i)
        if (double(m_moments[i].time) >= x) return i;
    return count;
}

int32_t CTimeLine::FindMomentAtOrBefore(double x) const {
    for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
        if (double(m_moments[i].time) <= x) return i;
    return -1;
}

void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
    int32_t count = GetMomentCount();
    int32_t at = 0;
    while (at < count && m_moments[at].time <= time) ++at;
    if (at > 0 && m_moments[at - 1].time == time) return;
    m_moments.SetLength(count + 1);
    TimeLineMoment* moments = m_moments.Data();
    std::memmove(moments + at + 1, moments + at, sizeof(TimeLineMoment) * size_t(count - at));
    moments[at] = TimeLineMoment{time, script < 0 ? -1 : script, nullptr};
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    int32_t at = FindMoment(time);
    if (at < 0) return;
    CEvent* previous = m_moments[at].event;
    m_moments[at].event = nullptr;
    m_moments[at].script = script < 0 ? -1 : script;
    DropEvent(previous);
}

void CTimeLine::ClearMoment(int32_t time) {
    int32_t count = GetMomentCount();
    int32_t at = FindMomentAtOrAfter(time);
    if (at >= count || m_moments[at].time != time) return;
    CEvent* event = m_moments[at].event;
    TimeLineMoment* moments = m_moments.Data();
    std::memmove(moments + at, moments + at + 1, sizeof(TimeLineMoment) * size_t(count - at - 1));
    m_moments.SetLength(count - 1);
    DropEvent(event);
}

void CTimeLine::Clear() {
    int32_t count = GetMomentCount();
    for (int32_t i = 0; i < count; ++i) {
        CEvent* event = m_moments[i].event;
        m_moments[i].event = nullptr;
        DropEvent(event);
    }
    m_moments.SetLength(0);
}

void CTimeLine::DropEvent(CEvent* event) {
    if (!event) return;
    if (!Running()) {
        MEM_DELETE(event);
        return;
    }
    int32_t n = m_retired.GetLength();
    m_retired.SetLength(n + 1);
    m_retired[n] = event;
}

void CTimeLine::EndRun() {
    if (m_running > 0) --m_running;
    if (m_running > 0) return;
    for (int32_t i = 0; i < m_retired.GetLength(); ++i) MEM_DELETE(m_retired[i]);
    m_retired.SetLength(0);
}
