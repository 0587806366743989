// Save and load groups on the request list.
#include "Files/Buffer/BufferAsync.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

namespace {

// Null means no group is open; otherwise an owned copy of the name, freed by GroupEnd or Reset.
char* g_GroupName = nullptr;
// Both lists are newest first, and at most one of them holds entries: Save refuses while loads are
// pending, Load while saves are. Outside a group they are empty between calls, because Queue takes
// the entry at once.
BufferAsyncEntry* g_PendingSaves = nullptr;
BufferAsyncEntry* g_PendingLoads = nullptr;

// Frees a whole chain with the names and data it owns. The next pointer is read first because the
// entry holding it is gone after the last MEM_FREE.
void FreeEntries(BufferAsyncEntry* entry) {
    while (entry != nullptr) {
        BufferAsyncEntry* next = entry->next;
        MEM_FREE(entry->fileName);
        MEM_FREE(entry->data);
        MEM_FREE(entry);
        entry = next;
    }
}

// The group is a plain directory prefix: group "default" and file "a.dat" give "default/a.dat".
std::string GroupPath(const char* group, const char* fileName) { return std::string(group) + "/" + fileName; }

// A file in the save area hides the bundled one of the same name, even when reading it fails. The
// bytes belong to the caller, who releases them with MEM_FREE; null means neither place has the
// file.
uint8_t* ReadSaveFirst(const std::string& name, int32_t* size) {
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
    if (LoadSave_BundleFileExists(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), size);
    return nullptr;
}

// One failed entry sets the status of the whole request to 0, but the loop goes on and the
// remaining files are still written.
void RunSaves(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (BufferAsyncEntry* e = request->m_Entries; e != nullptr; e = e->next) {
        // The whole path is resolved and every directory of it made, the
        // group's own included: a first save works on a fresh save area.
        std::string path = LoadSave_ResolveSavePath(GroupPath(request->m_GroupName, e->fileName).c_str());
        if (path.empty() || !LoadSave_WriteResolvedFile(path.c_str(), e->data, e->size)) request->m_Status = 0;
    }
}

// Like the saves, a failing entry is skipped and the rest still load, so status 0 can come with
// some buffers already filled.
void RunLoads(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (BufferAsyncEntry* e = request->m_Entries; e != nullptr; e = e->next) {
        IBuffer* buffer = Buffer_Get(e->buffer);
        // An index alone is not enough: the slot may hold a newer buffer by now, and the serial
        // taken in NewEntry tells the two apart.
        if (buffer == nullptr || Buffer_GetSerial(e->buffer) != e->bufferSerial) {
            request->m_Status = 0;  // the game deleted the buffer meanwhile
            continue;
        }
        int32_t size = 0;
        uint8_t* bytes = ReadSaveFirst(GroupPath(request->m_GroupName, e->fileName), &size);
        // With group "g" and file "a.dat" the order is "g/a.dat" in the save area, then in the
        // bundle, then plain "a.dat" in the same two places. This lets a group load files that
        // were never saved under its name.
        if (bytes == nullptr) bytes = ReadSaveFirst(e->fileName, &size);
        if (bytes == nullptr) {
            request->m_Status = 0;
            continue;
        }
        // A file that exists but is empty leaves the buffer as it was and does not count as a
        // failure.
        if (size > 0) Buffer_CopyFromMemory(buffer, bytes, size, 0, e->size, e->offset, true, false, false);
        MEM_FREE(bytes);
    }
}

// The request's poll step, doing all its file work in one call. The cast holds because only the
// ASYNC_SAVE_LOAD_REQ_CONTEXT constructor installs it.
void BufferAsync_Process(HTTP_REQ_CONTEXT* record) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    // A second call on a finished request must not write or load the files again.
    if (request->m_State.load() == ASYNC_STATE_FINISHED) return;
    if (request->m_Mode == BUFFER_ASYNC_SAVE) RunSaves(request);
    else RunLoads(request);
    // Set last, so that m_Status is final by the time the request counts as finished.
    request->m_State = ASYNC_STATE_FINISHED;
}

// Builds the event's map, hands it to the map table and passes its index back through map. The
// "id" is the number Queue returned to the game, which is how a script matches the event to its
// call.
int32_t BufferAsync_PostResult(HTTP_REQ_CONTEXT* record, void*, int32_t* map) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    CDS_Map* m = MEM_NEW(CDS_Map);
    m->AddKeyValue("id", request->m_Id, nullptr);
    m->AddKeyValue("status", request->m_Status, nullptr);
    m->AddKeyValue("error", request->m_Error, nullptr);
    *map = DsTable_Add(DS_KIND_MAP, m);
    return ASYNC_EVENT_SAVE_LOAD;
}

// Hands the entries to a new request; the pending lists are emptied.
int32_t Queue(int32_t mode, BufferAsyncEntry* entries, const char* groupName) {
    // The request owns the entries from here on and frees them in its destructor; a pointer left
    // behind would let FreePending free them a second time.
    g_PendingSaves = nullptr;
    g_PendingLoads = nullptr;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = MEM_NEW(ASYNC_SAVE_LOAD_REQ_CONTEXT, entries, groupName, mode);
    return request->m_Id;
}

void FreePending() {
    FreeEntries(g_PendingSaves);
    FreeEntries(g_PendingLoads);
    g_PendingSaves = nullptr;
    g_PendingLoads = nullptr;
}

// The name becomes a single directory in GroupPath, so both kinds of slash are refused along with
// whitespace.
bool IsGroupNameCharacterAllowed(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\\' && c != '/';
}

BufferAsyncEntry* NewEntry(int32_t buffer, const char* fileName, int32_t offset, int32_t size) {
    // Cleared memory matters: a load never sets data, and FreeEntries looks at that field for
    // every entry.
    BufferAsyncEntry* entry = static_cast<BufferAsyncEntry*>(MEM_ALLOC_CLEAR(sizeof(BufferAsyncEntry)));
    entry->buffer = buffer;
    entry->bufferSerial = Buffer_GetSerial(buffer);
    entry->fileName = VM_StrDup(fileName);
    entry->offset = offset;
    entry->size = size;
    return entry;
}

}  // namespace

// Takes over the entries but copies the group name, since GroupEnd frees its own copy right after
// queueing.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, const char* groupName,
                                                         int32_t mode)
    : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_PostResult, nullptr, nullptr, false), m_Entries(entries),
      m_GroupName(VM_StrDup(groupName)), m_Mode(mode) {
    m_Poll = BufferAsync_Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(m_Entries);
    MEM_FREE(m_GroupName);
}

// Opens a group, answering 0, or -1 after an error. Groups do not nest, and a null name counts as
// an empty one.
int32_t BufferAsync_GroupBegin(const char* name) {
    if (g_GroupName != nullptr) {
        Builtin_Error("only one buffer group at a time");
        return -1;
    }
    if (name == nullptr) name = "";
    for (const char* p = name; *p != '\0'; ++p) {
        if (!IsGroupNameCharacterAllowed(*p)) {
            Builtin_Error("Group name should not contain whitespace or slash characters.");
            return -1;
        }
    }
    // ".." would lead the group's directory out of the save area's subtree.
    if (strcmp(name, "..") == 0 || strcmp(name, ".") == 0) {
        Builtin_Error("Group name should not contain whitespace or slash characters.");
        return -1;
    }
    g_GroupName = VM_StrDup(name);
    return 0;
}

// Queues what the group collected as one request and answers its id. Only one branch can apply, as
// a group never mixes loads and saves.
int32_t BufferAsync_GroupEnd() {
    if (g_GroupName == nullptr) {
        Builtin_Error("no matching buffer_group_begin");
        return -1;
    }
    int32_t id = -1;
    if (g_PendingLoads != nullptr) {
        id = Queue(BUFFER_ASYNC_LOAD, g_PendingLoads, g_GroupName);
    } else if (g_PendingSaves != nullptr) {
        id = Queue(BUFFER_ASYNC_SAVE, g_PendingSaves, g_GroupName);
    } else {
        Builtin_Error("no content in group to save");
    }
    // The group closes even when it was empty and the answer is -1, so the next GroupBegin is not
    // refused.
    MEM_FREE(g_GroupName);
    g_GroupName = nullptr;
    return id;
}

// Outside a group the save is queued alone and its request id returned. Inside one the answer is
// -1 even on success; the id comes from GroupEnd.
int32_t BufferAsync_Save(int32_t buffer, const char* fileName, int32_t offset, int32_t size) {
    IBuffer* b = Buffer_Get(buffer);
    if (b == nullptr) {
        ReportScriptError("Illegal Buffer Index", false);
        return -1;
    }
    if (g_PendingLoads != nullptr) {
        Builtin_Error("mixing async save and loads in the same group");
        return -1;
    }
    // The size starts at 0 because CopyRangeOut fills in the count along with the data.
    BufferAsyncEntry* entry = NewEntry(buffer, fileName != nullptr ? fileName : "", offset, 0);
    // The bytes are taken now (within the buffer): later changes are not saved.
    b->CopyRangeOut(&entry->data, &entry->size, offset, size);
    entry->next = g_PendingSaves;
    g_PendingSaves = entry;
    if (g_GroupName == nullptr) return Queue(BUFFER_ASYNC_SAVE, g_PendingSaves, "default");
    return -1;
}

// Answers as Save does, but touches no bytes yet: the index, serial, offset and size are kept
// until RunLoads uses them.
int32_t BufferAsync_Load(int32_t buffer, const char* fileName, int32_t offset, int32_t size) {
    if (Buffer_Get(buffer) == nullptr) {
        ReportScriptError("Illegal Buffer Index", false);
        return -1;
    }
    if (g_PendingSaves != nullptr) {
        Builtin_Error("mixing async save and loads in the same group");
        return -1;
    }
    BufferAsyncEntry* entry = NewEntry(buffer, fileName != nullptr ? fileName : "", offset, size);
    entry->next = g_PendingLoads;
    g_PendingLoads = entry;
    if (g_GroupName == nullptr) return Queue(BUFFER_ASYNC_LOAD, g_PendingLoads, "default");
    return -1;
}

int32_t BufferAsync_GroupOption(const char* name, const RValue* value) {
    if (name == nullptr) return 0;
    const char* text = RValue_GetString(value);
    // The titles, the dialog flag and the slot layout serve platforms that
    // show a save dialog; there is none here, so they are accepted and dropped.
    if (strcmp(name, "subtitle") == 0 || strcmp(name, "slottitle") == 0 || strcmp(name, "showdialog") == 0) return 1;
    if (strcmp(name, "savepadindex") == 0 || strcmp(name, "saveslotsize") == 0) return 0;
    if (strcmp(name, "temprloc") == 0) {
        // Only a directory of the save area: a game cannot widen where it
        // may write.
        std::string path = LoadSave_ResolveSavePath(text);
        // The check is made on the resolved path, not on the text the game passed, and a path that
        // fails it is ignored without an error.
        if (!path.empty() && Path_IsInside(path, GetSavePrePend())) PathList_Add(&g_AllowedWritePaths, path.c_str(), true);
        return 0;
    }
    g_OutputConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name);
    return 0;
}

// Requests already queued are not affected, since their entries left the pending lists in Queue.
void BufferAsync_Reset() {
    FreePending();
    MEM_FREE(g_GroupName);
    g_GroupName = nullptr;
}
