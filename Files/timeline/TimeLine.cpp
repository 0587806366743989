/*
 * Builds a timeline from its package entry, compiles its events and edits its moments during play.
 * The moments sit in m_moments, and an event taken out of one goes through DropEvent, which
 * deletes it at once or parks it in m_retired while a run is open. EndRun empties m_retired when
 * the last open run closes, so BeginRun and EndRun have to be paired around the code of a moment.
 */
#include "Files/timeline/TimeLine.h"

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
    // An entry with no actions still yields an event, one with no code loaded, unlike a zero
    // offset, which leaves the pointer null.
    if (actions == 0) return true;
    // The offsets are widened to 64 bits before the addition, so one near the top of the 32-bit
    // range cannot wrap round to a low address.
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
    for (int32_t i = 0; i < count; ++i) {
        int32_t time = 0;
        uint32_t eventAt = 0;
        // Inside the moment list checked above.
        r.I32(list + 8 * uint64_t(i), time, "a timeline moment");
        r.U32(list + 8 * uint64_t(i) + 4, eventAt, "a timeline moment");
        // Goes in at i whatever its time is, so the list keeps the package's order.
        m_moments.Insert(i, TimeLineMoment{time, -1, nullptr});
        // Stored before any failure, so that Clear releases it.
        if (!ReadMomentEvent(r, eventAt, m_moments.At(i).event)) return false;
    }
    return true;
}

bool CTimeLine::Compile() {
    g_EventType = EVENT_TIMELINE_MOMENT;
    for (int32_t i = 0; i < GetMomentCount(); ++i) {
        const TimeLineMoment& m = m_moments.At(i);
        g_EventNumber = m.time;
        if (m.event && !m.event->Compile()) return false;
    }
    return true;
}

CEvent* CTimeLine::GetEvent(int32_t index) const {
    if (index < 0 || index >= GetMomentCount()) return nullptr;
    const TimeLineMoment& m = m_moments.At(index);
    return m.script >= 0 ? nullptr : m.event;
}

int32_t CTimeLine::GetScript(int32_t index) const {
    return index >= 0 && index < GetMomentCount() ? m_moments.At(index).script : -1;
}

int32_t CTimeLine::GetMomentTime(int32_t index) const {
    return index >= 0 && index < GetMomentCount() ? m_moments.At(index).time : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const { return m_moments.FindTime(time); }

int32_t CTimeLine::FindMomentAtOrAfter(double x) const { return m_moments.FirstAtOrAbove(x); }

int32_t CTimeLine::FindMomentAtOrBefore(double x) const { return m_moments.LastAtOrBelow(x); }

// With times 10, 20 and 30, adding 20 gives place 2, finds 20 just before it and adds nothing.
// Adding 25 also gives place 2 and lands between 20 and 30.
void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
    // After every moment from the first whose time is not above it.
    const int32_t at = m_moments.FirstNotAtOrBelow(time);
    if (at > 0 && m_moments.At(at - 1).time == time) return;
    m_moments.Insert(at, TimeLineMoment{time, script < 0 ? -1 : script, nullptr});
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    int32_t at = FindMoment(time);
    if (at < 0) return;
    TimeLineMoment& m = m_moments.At(at);
    // The moment lets go of the event before DropEvent may delete it, so GetEvent cannot hand out
    // a dead pointer.
    CEvent* previous = m.event;
    m.event = nullptr;
    m.script = script < 0 ? -1 : script;
    DropEvent(previous);
}

void CTimeLine::ClearMoment(int32_t time) {
    int32_t at = FindMomentAtOrAfter(time);
    if (at >= GetMomentCount() || m_moments.At(at).time != time) return;
    DropEvent(m_moments.Erase(at).event);
}

void CTimeLine::Clear() {
    m_moments.ForEach([this](TimeLineMoment& m) {
        CEvent* event = m.event;
        m.event = nullptr;
        DropEvent(event);
    });
    m_moments.Clear();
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
    // Runs nest when a moment's code performs another moment of the same timeline. With two open,
    // the inner EndRun leaves one, and the retired events must wait because the outer event may be
    // among them.
    if (m_running > 0) --m_running;
    if (m_running > 0) return;
    for (int32_t i = 0; i < m_retired.GetLength(); ++i) MEM_DELETE(m_retired[i]);
    m_retired.SetLength(0);
}
