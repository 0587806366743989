/*
 * Holds the timelines and their names in two arrays that are resized together, so one index serves
 * both. Loading fills the slots from the package and leaves the names pointing into it, while
 * timelines added during play get allocated names. Deleting empties a slot without shortening the
 * arrays, so the other indices stay as they are. The lookups therefore have to expect empty slots.
 */
#include "Files/timeline/TimeLineTable.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Constants.h"
#include "Files/Object/Object.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Runner/PrepareGame.h"
#include "Platform/MemoryManager.h"

namespace {

cARRAY_CLASS<CTimeLine> g_TimeLines;
cARRAY_MEMORY<const char> g_TimeLineNames;

void ReleaseName(int32_t index) {
    const char* name = g_TimeLineNames.Get(index);
    g_TimeLineNames.Set(index, nullptr);
    // IsAllocated tells a copy made by TimeLine_Add from a name inside the package, which is no
    // block of its own and must not be freed here.
    if (name && MemoryManager::IsAllocated(name)) MEM_FREE(const_cast<char*>(name));
}

}  // namespace

void TimeLine_Reset() {
    TimeLine_FreeAll();
    PrepareGame_SetStep(PREPARE_TIMELINES, TimeLine_Prepare);
    Code_Constant_SetFinder(ConstantResource::TimeLine, TimeLine_Find);
}

bool TimeLine_Load(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the timeline table")) return false;
    // The old timelines go only after the offset table has been read, so a failure there leaves
    // them in place.
    TimeLine_FreeAll();
    if (count == 0) return true;
    g_TimeLines.SetLength(int32_t(count));
    g_TimeLineNames.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a timeline offset")) return false;
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a timeline entry") || !r.CString(nameOffset, name, "the name of a timeline"))
            return false;
        CTimeLine* timeline = MEM_NEW(CTimeLine);
        // Stored before its moments are read, so that a timeline whose loading fails halfway
        // already belongs to the table.
        g_TimeLines.Set(int32_t(i), timeline);
        g_TimeLineNames.Set(int32_t(i), name);
        if (!timeline->LoadFromChunk(r, offset)) return false;
    }
    return true;
}

bool TimeLine_Prepare() {
    for (int32_t i = 0; i < g_TimeLines.GetLength(); ++i) {
        CTimeLine* timeline = g_TimeLines.Get(i);
        if (!timeline) continue;
        // Names the timeline in any report of its compile step.
        g_EventObject = i;
        if (!timeline->Compile()) return false;
    }
    return true;
}

int32_t TimeLine_Count() { return g_TimeLines.GetLength(); }
bool TimeLine_Exists(int32_t index) { return g_TimeLines.Get(index) != nullptr; }
CTimeLine* TimeLine_Data(int32_t index) { return g_TimeLines.Get(index); }

const char* TimeLine_GetName(int32_t index) {
    const char* name = TimeLine_Exists(index) ? g_TimeLineNames.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_TimeLines.GetLength(); ++i) {
        const char* own = g_TimeLineNames.Get(i);
        if (g_TimeLines.Get(i) && own && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

int32_t TimeLine_Add() {
    int32_t index = g_TimeLines.GetLength();
    g_TimeLines.SetLength(index + 1);
    g_TimeLineNames.SetLength(index + 1);
    // The prefix has 13 characters and an index at most 10 digits, so with the terminator 24 bytes
    // are enough.
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    // The table keeps the pointer after this function returns, so the name cannot stay in the
    // local buffer.
    char* copy = static_cast<char*>(MEM_ALLOC(std::strlen(name) + 1));
    std::memcpy(copy, name, std::strlen(name) + 1);
    g_TimeLineNames.Set(index, copy);
    g_TimeLines.Set(index, MEM_NEW(CTimeLine));
    return index;
}

bool TimeLine_Delete(int32_t index) {
    // Takes the timeline out of its slot without destroying it, as its running state is still
    // needed below. From here on TimeLine_Data no longer finds it, which is how
    // TimeLine_PerformMoment notices the deletion.
    CTimeLine* timeline = g_TimeLines.Detach(index);
    if (!timeline) return false;
    ReleaseName(index);
    // A running moment's timeline is deleted by its run when that ends
    // (TimeLine_PerformMoment); the slot is empty from now on either way.
    if (!timeline->Running()) MEM_DELETE(timeline);
    return true;
}

void TimeLine_FreeAll() {
    g_TimeLines.SetLength(0);
    g_TimeLineNames.SetLength(0);
}

void TimeLine_Shutdown() { TimeLine_FreeAll(); }
