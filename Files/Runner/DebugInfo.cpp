/*
 * Turns the debug file into three offset tables and answers lookups by index from them. Loading
 * frames the data, finds the tables by chunk tag and checks what their entries point to, all on
 * local copies; only then is the shared state replaced. The lookups rely on those checks and test
 * no more than the index and zero offsets.
 */
#include "Files/Runner/DebugInfo.h"

#include <cinttypes>

#include "Files/Base/Console.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/GamePackage.h"
#include "Platform/MemoryManager.h"

namespace {

struct DebugTable {
    uint32_t count = 0;
    uint64_t entries = 0;  // file offset of the offset list
};

// Owns the block that the offsets in the three tables below refer to, so all four are set and
// cleared together.
GamePackage g_Debug;
DebugTable g_Lines, g_Sources, g_Instances;

constexpr uint32_t kTagDBGI = ChunkTag("DBGI");
constexpr uint32_t kTagSCPT = ChunkTag("SCPT");
constexpr uint32_t kTagINST = ChunkTag("INST");

// Returns 0 alike for no file, an index out of range and an empty entry. Offset 0 is where the
// FORM tag lies, so it cannot be a real record.
uint32_t EntryAt(const DebugTable& t, int32_t index) {
    if (!g_Debug.data || index < 0 || uint32_t(index) >= t.count) return 0;
    return Package_Load32(g_Debug.data, t.entries + 4 * uint64_t(index));
}

// SCPT and INST entries: a record whose first word is a text offset (0 for none).
bool CheckTextRecords(PackageReader& r, const DebugTable& t) {
    for (uint32_t i = 0; i < t.count; ++i) {
        uint32_t record = Package_Load32(r.Data(), t.entries + 4 * uint64_t(i));
        uint32_t text = 0;
        const char* s = nullptr;
        if (record == 0) continue;
        if (!r.U32(record, text, "a text record") || !r.OptionalCString(text, s, "a source text")) return false;
    }
    return true;
}

// A line table is a word count followed by that many words: at offset 40 with a count of 3, the
// words fill bytes 44 to 55.
bool CheckLineTables(PackageReader& r, const DebugTable& t) {
    for (uint32_t i = 0; i < t.count; ++i) {
        uint32_t at = Package_Load32(r.Data(), t.entries + 4 * uint64_t(i));
        int32_t n = 0;
        if (at == 0) continue;
        if (!r.I32(at, n, "a line table")) return false;
        // DebugInfo_LineTable hands the words out as an int32_t pointer, which needs this
        // alignment.
        if (at % 4 != 0) return r.Fail("the line table at offset %" PRIu32 " is not word-aligned", at);
        // The sign is tested first, because the cast would turn a negative count into a huge one;
        // the product is taken in 64 bits so it cannot wrap.
        if (n < 0 || !r.Contains(uint64_t(at) + 4, uint64_t(n) * 4))
            return r.Fail("the line table at offset %" PRIu32 " claims %d words", at, n);
    }
    return true;
}

}  // namespace

bool DebugInfo_Load(uint8_t* data, uint64_t size) {
    DebugInfo_Free();
    PackageReader r(data, size, "debug file");
    GamePackage frame;
    // Set before the framing check, so that GamePackage_Free can release the block on the failure
    // path.
    frame.data = data;
    frame.size = size;
    DebugTable lines, sources, instances;
    bool ok = GamePackage_Frame(frame, r);
    for (int32_t i = 0; ok && i < frame.chunkCount; ++i) {
        const PackageChunk& c = frame.chunks[i];
        g_OutputConsole.Output("Process Chunk: %s   %d\n", ChunkTag_Text(c.tag).text, int(c.length));
        if (c.length == 0) continue;
        DebugTable* t = c.tag == kTagDBGI ? &lines : c.tag == kTagSCPT ? &sources : c.tag == kTagINST ? &instances : nullptr;
        if (t) ok = r.OffsetTable(c.body, c.length, t->count, t->entries, "a debug table");
    }
    ok = ok && CheckLineTables(r, lines) && CheckTextRecords(r, sources) && CheckTextRecords(r, instances);
    if (!ok) {
        g_OutputConsole.Output("WARNING: debug information ignored: %s\n", r.Error());
        GamePackage_Free(frame);  // frees data too
        return false;
    }
    MemoryManager::RegisterForeignRange(data, size_t(size));
    // A plain member copy: ownership passes to g_Debug, and frame has no destructor that would
    // free it.
    g_Debug = frame;
    g_Lines = lines;
    g_Sources = sources;
    g_Instances = instances;
    return true;
}

void DebugInfo_Free() {
    GamePackage_Free(g_Debug);
    g_Lines = g_Sources = g_Instances = DebugTable{};
}

// The pointer leads into the loaded block, so it is valid only until DebugInfo_Free or the next
// load.
const int32_t* DebugInfo_LineTable(int32_t codeIndex, int32_t* wordCount) {
    *wordCount = 0;
    uint32_t at = EntryAt(g_Lines, codeIndex);
    if (at == 0) return nullptr;
    *wordCount = int32_t(Package_Load32(g_Debug.data, at));
    return reinterpret_cast<const int32_t*>(g_Debug.data + at + 4);
}

static const char* TextOf(const DebugTable& t, int32_t index) {
    uint32_t record = EntryAt(t, index);
    if (record == 0) return nullptr;
    uint32_t text = Package_Load32(g_Debug.data, record);
    return text ? reinterpret_cast<const char*>(g_Debug.data + text) : nullptr;
}

const char* DebugInfo_SourceText(int32_t codeIndex) { return TextOf(g_Sources, codeIndex); }
// Counts empty entries too, so an index below this count can still give a null text.
int32_t DebugInfo_InstanceCount() { return int32_t(g_Instances.count); }
const char* DebugInfo_InstanceText(int32_t index) { return TextOf(g_Instances, index); }
