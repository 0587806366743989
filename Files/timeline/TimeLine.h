// One timeline: moments in ascending time order, each running either an
// event's code or a script. The game's code can add, change and clear
// moments while the timeline runs; an action dropped while one of the
// timeline's moments is running stays alive until that run ends, so code
// never runs out of a record that has been deleted under it.
#pragma once

#include <cstdint>

#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Files/timeline/TimeLineMoments.h"

class CEvent;
class PackageReader;

class CTimeLine {
public:
    CTimeLine() = default;
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;
    virtual ~CTimeLine();

    // The TMLN entry at entry: {name offset, moment count n, n x {time,
    // event offset}}. False (the reason in the reader) when any of it lies
    // outside the package.
    bool LoadFromChunk(PackageReader& reader, uint64_t entry);
    // Compiles every moment's event, the current-event variables naming
    // each moment for any report of the step.
    bool Compile();

    int32_t GetMomentCount() const { return m_moments.Count(); }
    // Null for a script moment, a moment without code, or out of range.
    CEvent* GetEvent(int32_t index) const;
    // The script a moment runs; -1 for an event moment or out of range.
    int32_t GetScript(int32_t index) const;
    // 0 out of range.
    int32_t GetMomentTime(int32_t index) const;

    // Index of the moment at exactly time, or -1.
    int32_t FindMoment(int32_t time) const;
    // The first moment whose time is not below x; the count when none.
    int32_t FindMomentAtOrAfter(double x) const;
    // The last moment whose time is not above x; -1 when none.
    int32_t FindMomentAtOrBefore(double x) const;

    // A new moment at time running script, in time order; nothing when a
    // moment has that time already.
    void AddMomentScript(int32_t time, int32_t script);
    // The moment at time (when there is one) runs script from now on.
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment at exactly time.
    void ClearMoment(int32_t time);
    // Removes every moment.
    void Clear();

    // A moment of this timeline runs between these two; Running() while any does.
    void BeginRun() { ++m_running; }
    void EndRun();
    bool Running() const { return m_running > 0; }

private:
    // Deletes an event now, or after the running moment when one is running.
    void DropEvent(CEvent* event);

    TimeLineMoments m_moments;
    cARRAY_STRUCTURE<CEvent*> m_retired;
    int32_t m_running = 0;
};
