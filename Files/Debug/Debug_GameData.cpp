/*
 * Builds the payloads of the debugger's replies: one large description of the loaded game, and
 * answers to requests about its live state. Debug_HandleRequest writes the reply header, then
 * calls Debug_WriteGameStructure for command 2 or Debug_ProcessReadPacket for the data requests,
 * which passes each one to its writer. Request words come from a single DebugReader and answers go
 * to a single DebugWriter, so both must be used in exact wire order. A short request marks the
 * reader as failed, which ends up as a false result, and the caller then drops the partial reply
 * and closes the link.
 */
#include "Files/Debug/Debug_GameData.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Records.h"
#include "Files/Debug/Debug_Watch.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Object/Event.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/DebugInfo.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableNames.h"
#include "Files/timeline/TimeLineTable.h"
#include "Platform/MemoryManager.h"

namespace {

// Packs four characters with the first in the top byte: "OBJ_" gives 0x4F424A5F. U32 is
// little-endian, so the bytes travel as "_JBO". The array type of 5 admits only four-character
// literals plus their NUL, and the uint8_t casts stop a negative char from spreading its sign over
// the other bytes.
constexpr uint32_t kTag(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
constexpr uint32_t kVersion = 4;
constexpr uint32_t kPlatform = 0;
constexpr int32_t kEventRows = 11;
constexpr int32_t kBufferPage = 1024;
// Same bits as S32(-1). It stands where a code index or a buffer size would be, and the fields
// that normally follow are then left out, so the receiver has to test that word before reading on.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
// Smallest entries of each request, so that a count is checked against
// the bytes that came before anything is done for it.
constexpr size_t kIdEntry = 4, kHandleEntry = 8, kArrayEntry = 12, kDsEntry = 12, kBufferEntry = 8;

// A record without bytecode still sends its index, its name and a length of 0, so the entry keeps
// its shape.
void WriteCode(DebugWriter& w, const CCode* code) {
    w.U32(uint32_t(code->codeIndex));
    w.String(code->name);
    const VMBuffer* b = code->bytecode;
    w.BytesPadded(b ? b->data : nullptr, b && b->data ? size_t(b->size) : 0);
}

void WriteObjects(DebugWriter& w) {
    w.U32(kTag("OBJ_"));
    // Indices without an object are skipped, so the number of entries is known only after the
    // loop. The placeholder keeps room for it and the last line patches it in; this is why each
    // entry also carries its own index.
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    for (int32_t index = 0; index < g_ObjectCount; ++index) {
        const CObject* o = ObjectTable_Find(index);
        if (!o) continue;
        ++n;
        w.U32(uint32_t(o->index));
        w.U32(o->flags);
        w.U32(uint32_t(o->spriteIndex));
        w.U32(uint32_t(o->maskIndex));
        w.U32(uint32_t(o->depth));
        w.U32(uint32_t(o->parentIndex));
        w.String(o->name);
        // Each of the rows sends a count, even when it is 0, because the receiver finds a row by
        // its position alone.
        for (int32_t row = 0; row < kEventRows; ++row) {
            const ObjectEventRow& r = o->rows[row];
            const size_t present = w.Placeholder();
            uint32_t events = 0;
            for (int32_t sub = 0; sub < r.count; ++sub) {
                const CEvent* e = r.events ? r.events[sub] : nullptr;
                // Gaps in a row are left out and the subevent number is sent instead. With code at
                // 0 and 3 only, the row holds a count of 2 and entries numbered 0 and 3.
                if (!e || !e->code) continue;
                w.U32(uint32_t(sub));
                w.U32(uint32_t(e->code->codeIndex));
                w.U64(Debug_CodeHandle(e->code));
                w.String(e->code->name);
                ++events;
            }
            w.Patch(present, events);
        }
    }
    w.Patch(count, n);
}

// Unlike objects, scripts are sent for each index, since the entry's position is the script's
// number. An entry without code is shorter: -1 and then the name, with no handle between them.
void WriteScripts(DebugWriter& w) {
    w.U32(kTag("SCRT"));
    const int32_t scripts = Script_Count();
    w.U32(uint32_t(scripts > 0 ? scripts : 0));
    for (int32_t i = 0; i < scripts; ++i) {
        const CScript* s = Script_Data(i);
        const CCode* code = s ? s->GetCode() : nullptr;
        if (code) {
            w.U32(uint32_t(code->codeIndex));
            w.U64(Debug_CodeHandle(code));
        } else {
            w.S32(-1);
        }
        w.String(s ? Script_GetName(i) : "");
    }
}

void WriteNames(DebugWriter& w) {
    w.U32(kTag("FUNC"));
    const int32_t functions = Function_Count();
    w.U32(uint32_t(functions));
    // Function and builtin variable names are told apart by position, so a missing function sends
    // an empty name and does not shift those after it.
    for (int32_t i = 0; i < functions; ++i) {
        const BuiltinFunction* f = Function_Get(i);
        w.String(f ? f->name : "");
    }
    const int32_t builtins = BuiltinVariable_Count();
    w.U32(uint32_t(builtins));
    for (int32_t i = 0; i < builtins; ++i) w.String(BuiltinVariable_GetName(i));
    // Global names go first, then the others, as two separately counted tables. Unnamed slots are
    // skipped, so the id travels with the name: slot 5 is id 5 in the first table and
    // kVariableIdFirstNamed + 5 in the second.
    for (bool global : {true, false}) {
        const int32_t names = Variable_PackageNameCount(global);
        const size_t count = w.Placeholder();
        uint32_t n = 0;
        for (int32_t slot = 0; slot < names; ++slot) {
            const char* name = Variable_PackageNameAt(global, slot);
            if (!name) continue;
            w.S32(global ? slot : kVariableIdFirstNamed + slot);
            w.String(name);
            ++n;
        }
        w.Patch(count, n);
    }
    w.U32(0);  // the third name table is always empty
    w.U64(0);  // the string table's address: nothing the debugger may read
    const int32_t strings = VM_StringCount();
    w.U32(uint32_t(strings > 0 ? strings : 0));
    for (int32_t i = 0; i < strings; ++i) w.String(VM_StringText(i));
}

void WriteRoomCodes(DebugWriter& w) {
    w.U32(kTag("CCOD"));
    // Counts placed instances with code across all rooms and is never reset per room. If the first
    // room has two of them, the first one in the next room gets number 2. It must advance for
    // exactly those entries, or later names would move to the wrong instance.
    int32_t listed = 0;
    const int32_t rooms = Room_Count();
    w.U32(uint32_t(rooms > 0 ? rooms : 0));
    for (int32_t i = 0; i < rooms; ++i) {
        const CRoom* room = Room_Data(i);
        w.String(room ? Room_GetName(i) : "");
        if (room && room->creationCode) {
            w.U32(uint32_t(room->creationCode->codeIndex));
            w.U64(Debug_CodeHandle(room->creationCode));
        } else {
            w.U32(kMissing);
        }
        // The placed instances that run code of their own when created.
        const size_t count = w.Placeholder();
        uint32_t n = 0;
        // A missing room fails the loop condition at once, so it still sends an empty name, the
        // missing marker and a count of 0.
        for (int32_t k = 0; room && k < room->instanceDefCount; ++k) {
            const RoomInstanceDef& d = room->instanceDefs[k];
            const CCode* code = d.codePosition >= 0 ? Code_GetRecord(d.codePosition) : nullptr;
            if (!code) continue;
            w.U32(uint32_t(code->codeIndex));
            w.U64(Debug_CodeHandle(code));
            // The debug file names each instance's code by its running
            // index over the rooms; without one the code's own name serves.
            const char* named = DebugInfo_InstanceText(listed++);
            w.String(named ? named : code->name);
            w.U32(uint32_t(d.id));
            ++n;
        }
        w.Patch(count, n);
    }
}

void WriteTimelines(DebugWriter& w) {
    w.U32(kTag("TMLN"));
    const int32_t timelines = TimeLine_Count();
    w.U32(uint32_t(timelines > 0 ? timelines : 0));
    // Each moment with the code it runs: its event's, or the script's it
    // was given. A moment without code has nothing to break in and is left
    // out; a deleted timeline is sent with no moments.
    for (int32_t i = 0; i < timelines; ++i) {
        w.String(TimeLine_GetName(i));
        const CTimeLine* t = TimeLine_Data(i);
        const size_t count = w.Placeholder();
        uint32_t n = 0;
        for (int32_t m = 0; t && m < t->GetMomentCount(); ++m) {
            const CEvent* e = t->GetEvent(m);
            // The script is looked up only when the moment has no event. An event without code
            // does not fall back to the script; that moment is skipped.
            const CScript* s = e ? nullptr : Script_Data(t->GetScript(m));
            const CCode* code = e ? e->code : s ? s->GetCode() : nullptr;
            if (!code) continue;
            w.U32(uint32_t(t->GetMomentTime(m)));
            w.U32(uint32_t(code->codeIndex));
            w.U64(Debug_CodeHandle(code));
            ++n;
        }
        w.Patch(count, n);
    }
}

// Answers command 1 and also applies its switches. Debug_Poll adds a frame rate sample per
// unpaused poll; the average is taken here, cut to a whole number, and the sums restart. Samples
// adding up to 179 over 3 polls give 59.
void WriteStatus(DebugReader& r, DebugWriter& w) {
    const uint32_t token = r.U32();
    const int32_t flags = r.S32();
    if (r.Failed()) return;
    w.U32(g_DebugPaused ? 1u : 0u);
    w.U32(token);
    // No sample since the last status (a paused game) reads as 0.
    const int32_t average = g_DebugFpsCount > 0 ? int32_t(g_DebugFpsSum / float(g_DebugFpsCount)) : 0;
    g_DebugFpsSum = 0;
    g_DebugFpsCount = 0;
    w.S32(average);
    w.U32(Debug_MemoryInUse());
    w.U64(0);
    // Taking the output empties the buffer, so each piece of console text is sent in one status
    // reply only.
    w.String(Debug_TakeOutput());
    // The profile gathered so far goes out before the new switches take effect. Bit 0 of flags
    // turns the profiler on and bit 1 turns the frame limiter off, so 3 means profiling at an
    // unlimited rate.
    g_Profiler.SendToDebugger(w);
    g_Profiler.SetEnabled((flags & 1) != 0);
    g_FrameLimiter = (flags & 2) == 0;
}

void WriteInstances(DebugReader& r, DebugWriter& w) {
    // Count refuses a number that the remaining bytes cannot hold: 1000 ids need 4000 bytes. As
    // each entry here has a fixed size, the reads in the loop cannot fail afterwards and need no
    // check.
    const uint32_t count = r.Count(kIdEntry);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = r.S32();
        w.U32(uint32_t(id));
        CInstance* instance = InstanceTable_FindById(id);
        if (!instance) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        VMDebug_WriteInstance(w, instance);
    }
}

// Handles that name nothing the game holds now are answered as missing.
void WriteObjects(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(kHandleEntry);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t handle = r.U64();
        // The handle is echoed before the lookup, so a missing object can still be matched to its
        // question. The word after it is 0 for missing, or 1 followed by the properties.
        w.U64(handle);
        QBObjectBase* object = Debug_ResolveObject(handle);
        if (!object) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        VMDebug_WriteObjectProperties(w, object);
    }
}

void WriteArrays(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(kArrayEntry);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t handle = r.U64();
        const int32_t first = r.S32();
        VMDebug_WriteArray(w, handle, first);
    }
}

void WriteDsPages(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(kDsEntry);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Declarators are initialised from left to right, which keeps these reads in wire order.
        // Moved into a call's argument list, they could run in any order.
        const int32_t kind = r.S32(), index = r.S32(), start = r.S32();
        w.U32(uint32_t(kind));
        w.U32(uint32_t(index));
        w.U32(uint32_t(start < 0 ? 0 : start));
        VMDebug_WriteDsPage(w, kind, index, start);
    }
}

void WriteBuffers(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(kBufferEntry);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = r.S32();
        const int32_t page = r.S32();
        w.U32(uint32_t(id));
        IBuffer* b = Buffer_Get(id);
        if (!b) {
            w.U32(kMissing);
            continue;
        }
        const int32_t size = b->m_Size;
        // The product is formed in 64 bits because a large page number times 1024 overflows 32. A
        // page outside the buffer becomes the last one: with size 2500, page 1 is offset 1024 and
        // length 1024, while page 9 becomes offset 2048 and length 452. An empty buffer gives 0
        // and 0. The offset sent back tells the debugger which page it really got.
        int64_t offset = int64_t(page) * kBufferPage;
        if (offset < 0 || offset >= size) offset = size > 0 ? int64_t((size - 1) / kBufferPage) * kBufferPage : 0;
        int64_t length = size - offset;
        if (length < 0) length = 0;
        if (length > kBufferPage) length = kBufferPage;
        w.U32(uint32_t(size));
        w.U32(uint32_t(b->m_Type));
        w.U32(uint32_t(b->m_Alignment));
        w.U32(uint32_t(b->m_Position));
        w.U32(uint32_t(offset));
        w.U32(uint32_t(length));
        if (length > 0 && b->GetDataPtr()) w.Raw(b->GetDataPtr() + offset, size_t(length));
    }
}

// The one data request that changes a data structure's contents. Type 1 carries a text and any
// other type a double; the reply is a single word, 1 if the value was set.
void WriteDsValue(DebugReader& r, DebugWriter& w) {
    const int32_t kind = r.S32(), index = r.S32(), position = r.S32(), row = r.S32();
    const uint32_t type = r.U32();
    RValue value;
    if (type == 1) {
        const std::string text = r.Name();
        // Checked before the value is built, so a cut-off text is never stored and there is
        // nothing to free on this return.
        if (r.Failed()) return;
        RValue_InitString(&value, text.c_str());
    } else {
        RValue_InitReal(&value, r.F64());
        if (r.Failed()) return;
    }
    w.U32(VMDebug_SetDsValue(kind, index, position, row, &value) ? 1u : 0u);
    RValue_Free(&value);
}

// Each watch is read whole first (its names, bytecode and references);
// a request that does not hold them all is refused.
void WriteWatches(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(kIdEntry);
    if (r.Failed()) return;
    w.U32(count);
    // Evaluation works with the global context pointer, so the one in force when the request
    // arrived is kept, put back before each watch, and restored at the end.
    VMExecContext* current = g_VMCurrentContext;
    for (uint32_t k = 0; k < count; ++k) {
        DebugWatch watch;
        watch.id = r.U32();
        watch.text = r.Name();
        r.Bytes(r.U32(), &watch.bytecode);
        for (auto* refs : {&watch.variables, &watch.functions}) {
            // A reference takes at least 8 bytes: the length of its name and the count of its
            // offsets. Names vary in length, so passing this check does not prove that all
            // references arrived; the loop therefore also stops once the reader fails. Offsets are
            // plain 4-byte words, for which Count alone is enough.
            const uint32_t n = r.Count(8);
            for (uint32_t j = 0; j < n && !r.Failed(); ++j) {
                DebugWatch::Reference ref;
                ref.name = r.Name();
                const uint32_t offsets = r.Count(4);
                for (uint32_t o = 0; o < offsets; ++o) ref.offsets.push_back(r.U32());
                refs->push_back(std::move(ref));
            }
        }
        const uint32_t strings = r.Count(4);
        for (uint32_t j = 0; j < strings && !r.Failed(); ++j) watch.strings.push_back(r.Name());
        const uint32_t offsets = r.Count(4);
        for (uint32_t o = 0; o < offsets; ++o) watch.stringOffsets.push_back(r.U32());
        // Must come before the evaluation: a failed reader answers zeros, and bytecode or offsets
        // made up of those must not run.
        if (r.Failed()) return;
        g_VMCurrentContext = current;
        RValue value;
        Debug_EvaluateWatch(watch, &value);
        w.U32(watch.id);
        VMDebug_WriteValue(w, &value);
        RValue_Free(&value);
    }
    g_VMCurrentContext = current;
}

// A whole texture page (or a surface's page) as the render-target
// read-back gives it. Only the main thread may touch the device: the
// service thread answers every image as unreadable.
void WriteImage(DebugWriter& w, int32_t id, bool isTexture) {
    // A surface is read through the texture behind it. An id that is no surface becomes -1 and
    // takes the same unreadable path as a missing device.
    const int32_t texture = isTexture ? id : (Surface_Exists(id) ? Surface_GetTexture(id) : -1);
    TexturePage* page = g_D3DDevice && !Debug_OnServiceThread() && texture >= 0 ? Texture_Get(texture) : nullptr;
    const int32_t width = page ? TexturePage_Width(page) : 0, height = page ? TexturePage_Height(page) : 0;
    uint32_t* pixels = page ? ReadSurfacePixels(page, 0, 0, width, height) : nullptr;
    if (!pixels) {
        // An unreadable image is this single word; no sizes or pixels follow it.
        w.S32(-1);
        return;
    }
    w.S32(texture);
    w.S32(isTexture ? -1 : id);
    w.U32(uint32_t(width));
    w.U32(uint32_t(height));
    // Widened before multiplying, at 4 bytes per pixel: a 2048 by 2048 page is 16777216 bytes.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    w.U32(uint32_t(bytes));
    w.Raw(reinterpret_cast<const uint8_t*>(pixels), bytes);
    // The read-back buffer belongs to this function and can go once Raw has copied it into the
    // reply.
    MEM_FREE(pixels);
}

void WriteImages(DebugReader& r, DebugWriter& w) {
    const uint32_t count = r.Count(8);
    if (r.Failed()) return;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t id = r.S32();
        const bool isTexture = r.U32() != 0;
        WriteImage(w, id, isTexture);
    }
}

bool ReadCommand(uint32_t sub, DebugReader& r, DebugWriter& w) {
    switch (sub) {
        case 1: WriteStatus(r, w); break;
        case 7: WriteInstances(r, w); break;
        case 8: WriteObjects(r, w); break;
        case 10: WriteWatches(r, w); break;
        case 11: {
            const int32_t flags = r.S32();
            if (r.Failed()) break;
            // This first word tells the debugger which layout follows: the paused one has memory
            // in use and an empty 64-bit field before the stop state, the running one does not.
            w.U32(g_DebugPaused ? 1u : 0u);
            if (!g_DebugPaused) {
                VMDebug_WriteRunningState(w, flags);
            } else {
                w.U32(Debug_MemoryInUse());
                w.U64(0);
                VMDebug_WriteStopState(w, flags);
            }
            break;
        }
        case 12: WriteArrays(r, w); break;
        case 13: WriteDsPages(r, w); break;
        case 16: WriteBuffers(r, w); break;
        case 17: WriteDsValue(r, w); break;
        case 18: WriteImages(r, w); break;
        default:
            g_OutputConsole.Output("Debug_ReadCommand: unknown command %d\n", int32_t(sub));
            break;
    }
    // The writers return nothing and simply stop on a short request, so the reader's failed state
    // is the one place where their failure shows.
    return !r.Failed();
}

}  // namespace

// The sections begin with a tag but carry no length, so the receiver can only find the next one by
// parsing the one before. Adding, removing or reordering a field changes the format for everything
// after it.
void Debug_WriteGameStructure(DebugWriter& w) {
    w.U32(kTag("VER_"));
    w.U32(kVersion);
    w.U32(kPlatform);
    w.U32(kTag("CODE"));
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    for (const CCode* code = g_CodeList; code; code = code->next, ++n) WriteCode(w, code);
    w.Patch(count, n);
    WriteObjects(w);
    WriteScripts(w);
    WriteNames(w);
    WriteRoomCodes(w);
    WriteTimelines(w);
}

bool Debug_ProcessReadPacket(uint32_t command, DebugReader& r, DebugWriter& w) {
    if (command != 19) return ReadCommand(command, r, w);
    // Four bytes is only the least a sub-request can take, its command number. Command 7 asking
    // for one instance takes 12: number, count and id. So the reader is checked again for each
    // entry.
    const uint32_t count = r.Count(4);
    if (r.Failed()) return false;
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t sub = r.U32();
        if (r.Failed()) return false;
        w.U32(sub);
        // A batch holds data requests only: another batch or a control
        // command inside it is a malformed request.
        if (sub == 19) return false;
        // Sub-requests share the reader, each starting where the last one stopped. After a failure
        // the start of the next is unknown, so the whole batch ends.
        if (!ReadCommand(sub, r, w)) return false;
    }
    return true;
}
