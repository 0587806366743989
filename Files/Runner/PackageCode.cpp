/*
 * Builds index tables over the package's code and string chunks, pointing into the loaded bytes
 * rather than copying them, so the package must outlive the tables. Code_ReadTable has to run
 * before Code_ReadStrings, because it starts by freeing all tables, the strings included. The code
 * entries feed two consumers: the records published in g_CodePackage, and the sorted ranges that
 * Code_InBytecode searches when the fix-ups ask whether an offset may be patched.
 */
#include "Files/Runner/PackageCode.h"

#include <algorithm>
#include <cinttypes>

#include "Files/Code/Code.h"
#include "Files/Runner/DebugInfo.h"
#include "Platform/MemoryManager.h"

PackageCodeTables g_PackageCode;

namespace {

// The code records read their entries through this view (name, bytes, counts).
CodePackageEntry* g_RecordEntries = nullptr;

// Several reads share one Ok test because a failed read leaves its error in the reader. The name
// is read first so that the later messages can quote it.
bool ReadEntry(PackageReader& r, uint64_t at, int32_t version, PackageCodeEntry& e) {
    uint32_t nameOffset = 0;
    int32_t length = 0;
    r.U32(at, nameOffset, "a code entry");
    r.I32(at + 4, length, "a code entry");
    r.CString(nameOffset, e.name, "a code entry's name");
    if (!r.Ok()) return false;
    if (length < 0 || length % 4 != 0)
        return r.Fail("the code entry \"%s\" has a bytecode length of %d, not a whole number of words", e.name,
                      length);
    e.length = length;
    // Up to format 14 the bytecode follows the 8-byte head directly. Later entries carry a
    // distance to a block that other entries may use too.
    if (version <= 14) {
        e.bytecode = at + 8;
    } else {
        uint16_t locals = 0, arguments = 0;
        int32_t relative = 0;
        r.U16(at + 8, locals, "a code entry");
        r.U16(at + 10, arguments, "a code entry");
        r.I32(at + 12, relative, "a code entry");
        r.I32(at + 16, e.blockOffset, "a code entry");
        if (!r.Ok()) return false;
        // The distance counts from its own field at +12, not from the entry: an entry at 1000 with
        // -200 starts at 1012 - 200 = 812. Signed 64-bit arithmetic lets a negative result be
        // caught before the cast.
        int64_t start = int64_t(at + 12) + relative;
        if (start < 0) return r.Fail("the bytecode of \"%s\" starts before the file", e.name);
        e.bytecode = uint64_t(start);
        e.locals = locals;
        e.arguments = arguments;
        if (e.blockOffset < 0 || e.blockOffset > length || e.blockOffset % 4 != 0)
            return r.Fail("the code entry \"%s\" starts at %d inside a block of %d bytes", e.name, e.blockOffset,
                          length);
    }
    if (!r.Need(e.bytecode, uint64_t(e.length), "the bytecode of a code entry")) return false;
    // Reference chains and the opcode remap address whole words of the file.
    if (e.bytecode % 4 != 0) return r.Fail("the bytecode of \"%s\" is not word-aligned in the file", e.name);
    // Set last, so a nonzero entry marks a slot that passed every check. Slots with offset 0 in
    // the table stay zeroed and are skipped by later loops.
    e.entry = at;
    return true;
}

void BuildRanges(PackageCodeTables& t) {
    t.ranges = static_cast<PackageCodeTables::Range*>(MEM_ALLOC(size_t(t.codeCount) * sizeof *t.ranges + 1));
    int32_t n = 0;
    for (int32_t i = 0; i < t.codeCount; ++i)
        if (t.code[i].entry && t.code[i].length > 0)
            t.ranges[n++] = {t.code[i].bytecode, t.code[i].bytecode + uint64_t(t.code[i].length)};
    // Sorting by start lets one pass merge the ranges and lets Code_InBytecode use a binary
    // search.
    std::sort(t.ranges, t.ranges + n, [](const auto& a, const auto& b) { return a.start < b.start; });
    // Entries that share a block give the same range; overlapping ranges that
    // do not start together are merged only when their word grids agree.
    int32_t out = 0;
    // Touching ranges join as well: [100,140) and [140,160) become [100,160). The maximum keeps a
    // long range from shrinking when a shorter one lies inside it.
    for (int32_t i = 0; i < n; ++i) {
        if (out > 0 && t.ranges[i].start <= t.ranges[out - 1].end &&
            (t.ranges[i].start - t.ranges[out - 1].start) % 4 == 0) {
            t.ranges[out - 1].end = std::max(t.ranges[out - 1].end, t.ranges[i].end);
        } else {
            t.ranges[out++] = t.ranges[i];
        }
    }
    t.rangeCount = out;
}

}  // namespace

bool Code_ReadTable(PackageReader& r, uint64_t body, uint32_t length, int32_t version) {
    Code_FreeTables();
    PackageCodeTables& t = g_PackageCode;
    t.hasCode = true;
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the code chunk")) return false;
    t.code = static_cast<PackageCodeEntry*>(MEM_ALLOC_CLEAR(size_t(count) * sizeof(PackageCodeEntry) + 1));
    t.codeCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = Package_Load32(r.Data(), entries + 4 * uint64_t(i));
        if (at != 0 && !ReadEntry(r, at, version, t.code[i])) return false;
    }
    BuildRanges(t);
    // The records are built only after every entry has passed, and g_CodePackage is set at the
    // very end, so a failed read publishes nothing. Empty slots keep their place, so a record's
    // index equals its code index.
    g_RecordEntries = static_cast<CodePackageEntry*>(MEM_ALLOC_CLEAR(size_t(count) * sizeof(CodePackageEntry) + 1));
    uint8_t* data = const_cast<uint8_t*>(r.Data());
    for (uint32_t i = 0; i < count; ++i) {
        const PackageCodeEntry& e = t.code[i];
        if (!e.entry) continue;
        CodePackageEntry& record = g_RecordEntries[i];
        // The record points at the same bytes that the fix-ups patch later, so it sees the
        // rewritten bytecode without being refreshed.
        record = {e.name, data + e.bytecode, e.length, e.locals, e.arguments};
        // The debug file is read before the package, so its tables are here.
        record.lineWords = DebugInfo_LineTable(int32_t(i), &record.lineWordCount);
        record.sourceText = DebugInfo_SourceText(int32_t(i));
    }
    g_CodePackage.entryCount = int32_t(count);
    g_CodePackage.entries = g_RecordEntries;
    return true;
}

bool Code_ReadStrings(PackageReader& r, uint64_t body, uint32_t length) {
    PackageCodeTables& t = g_PackageCode;
    MEM_FREE(t.strings);
    t.strings = nullptr;
    t.stringCount = 0;
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the string chunk")) return false;
    t.strings = static_cast<PackageString*>(MEM_ALLOC_CLEAR(size_t(count) * sizeof(PackageString) + 1));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = Package_Load32(r.Data(), entries + 4 * uint64_t(i));
        int32_t n = 0;
        if (!r.I32(at, n, "a string record")) return false;
        // The order matters: a negative length is refused before the unsigned casts, and the span
        // is checked before the NUL is read. A record at 200 with length 3 has its text at 204 to
        // 206 and its NUL at 207.
        if (n < 0 || !r.Contains(uint64_t(at) + 4, uint64_t(n) + 1) || r.Data()[uint64_t(at) + 4 + uint64_t(n)] != 0)
            return r.Fail("string %" PRIu32 " at offset %" PRIu32 " (length %d) does not end with a NUL inside the file",
                          i, at, n);
        t.strings[i] = {reinterpret_cast<const char*>(r.Data() + at + 4), n};
    }
    // Set only on success; until then Package_String answers null for every index.
    t.stringCount = int32_t(count);
    return true;
}

bool Code_InBytecode(uint64_t offset, uint64_t bytes) {
    const PackageCodeTables& t = g_PackageCode;
    auto* end = t.ranges + t.rangeCount;
    // Finds the first range that starts after offset; the one before it is the only candidate. In
    // [100,180), eight bytes at 172 fit exactly, 176 runs past the end and 174 is off the word
    // grid.
    auto* it = std::upper_bound(t.ranges, end, offset, [](uint64_t o, const auto& range) { return o < range.start; });
    if (it == t.ranges) return false;
    --it;
    return offset >= it->start && offset + bytes <= it->end && (offset - it->start) % 4 == 0;
}

void Code_FreeTables() {
    PackageCodeTables& t = g_PackageCode;
    MEM_FREE(t.code);
    MEM_FREE(t.strings);
    MEM_FREE(t.ranges);
    MEM_FREE(g_RecordEntries);
    g_RecordEntries = nullptr;
    // The published records were just freed, so the public view must be cleared with them.
    if (g_CodePackage.entries != nullptr) g_CodePackage = CodePackage{};
    t = PackageCodeTables{};
}

int32_t Package_StringCount() { return g_PackageCode.stringCount; }

const char* Package_String(int32_t index) {
    if (index < 0 || index >= g_PackageCode.stringCount) return nullptr;
    return g_PackageCode.strings[index].text;
}
