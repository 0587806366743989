/*
 * Builds code records from the entries of the code package and turns bytecode offsets into source
 * lines. Code_AddRecord appends to an array indexed by position, while the CCode constructor and
 * destructor link and unlink the same records on g_CodeList. The package has to be filled before
 * records are added, as each constructor reads its entry at once. For lines, VM_FindLineEntry maps
 * an offset to a pair, whose position in the source VM_GetLineNumber and VM_GetSourceLine turn
 * into a number or a text.
 */
#include "Files/Code/Code.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Code/VMLocals.h"
#include "Files/Code/VMTranslate.h"
#include "Platform/MemoryManager.h"

CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
CodePackage g_CodePackage;

namespace {
// Indexed by the position Code_AddRecord returned. Entries may be null, so users of Code_GetRecord
// have to check.
CCode** s_records = nullptr;
int32_t s_recordCount = 0;
int32_t s_recordCapacity = 0;
}  // namespace

VMBuffer::~VMBuffer() {
    // The translation goes first, while the bytes it was made from still exist.
    VM_ReleaseTranslation(this);
    if (ownsData) MEM_FREE(data);
}

CCode::CCode(int32_t index, bool flag) {
    RValue_InitReal(&value, 0.0);
    codeIndex = index;
    // An index outside the package gives a record without bytecode, name or line table, which is
    // why the lookups below test lineTable and source.
    if (index >= 0 && index < g_CodePackage.entryCount && g_CodePackage.entries) {
        const CodePackageEntry& entry = g_CodePackage.entries[index];
        name = entry.name;
        bytecode = MEM_NEW(VMBuffer);
        bytecode->size = entry.length;
        bytecode->locals = entry.locals;
        bytecode->arguments = entry.arguments;
        // The bytes are shared with the package, not copied, so the package data must outlive the
        // record.
        bytecode->data = entry.data;
        localsCount = entry.locals;
        argumentCount = entry.arguments;
        startOffset = entry.startOffset;
        if (entry.sourceText) sourceText = entry.sourceText;
        if (entry.lineWords && entry.lineWordCount > 0) {
            lineTable = MEM_NEW(VMBuffer);
            // The entry counts 32-bit words, while a VMBuffer size is in bytes.
            lineTable->size = 4 * entry.lineWordCount;
            lineTable->data = reinterpret_cast<uint8_t*>(const_cast<int32_t*>(entry.lineWords));
        }
    }
    source = sourceText;
    kind = flag ? CODE_KIND_RUNNABLE_FLAGGED : CODE_KIND_RUNNABLE;
    // Records with a negative index stay off the list, and the destructor's search then simply
    // finds nothing to unlink.
    if (index >= 0) {
        next = g_CodeList;
        g_CodeList = this;
        ++g_CodeListCount;
    }
}

CCode::~CCode() {
    VM_DropKeptLocals(this);
    // Walking the links rather than the records lets the head and an inner record be removed by
    // the same assignment.
    for (CCode** link = &g_CodeList; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            --g_CodeListCount;
            break;
        }
    }
    // The buffer records are ours; their bytes belong to the package (the
    // manager leaves those alone) or were made for this record.
    MEM_DELETE(bytecode);
    MEM_DELETE(lineTable);
    MEM_FREE(leftovers);
    MEM_FREE(handlerEntries);
    RValue_Free(&value);
}

int32_t Code_AddRecord(int32_t codeIndex, bool flag) {
    if (s_recordCount >= s_recordCapacity) {
        int32_t grown = (s_recordCapacity * 3 + 1) / 2;
        // Growth is by half, 10 to 15, but from 0 the formula gives 0. The first allocation
        // therefore takes the package's entry count, enough for one record per entry.
        if (grown <= s_recordCount) grown = g_CodePackage.entryCount > s_recordCount ? g_CodePackage.entryCount : s_recordCount + 1;
        s_records = static_cast<CCode**>(MEM_REALLOC(s_records, sizeof(CCode*) * grown));
        s_recordCapacity = grown;
    }
    CCode* record = nullptr;
    // A code index of -1 or an empty package stores null, which still takes up a position so that
    // later records keep theirs.
    if (codeIndex != -1 && g_CodePackage.entryCount > 0) record = MEM_NEW(CCode, codeIndex, flag);
    s_records[s_recordCount] = record;
    return s_recordCount++;
}

CCode* Code_GetRecord(int32_t position) {
    if (position < 0 || position >= s_recordCount) return nullptr;
    return s_records[position];
}

int32_t Code_RecordCount() { return s_recordCount; }

void Code_FreeRecords() {
    for (int32_t i = 0; i < s_recordCount; ++i) MEM_DELETE(s_records[i]);
    MEM_FREE(s_records);
    s_records = nullptr;
    // With the capacity back at 0, Code_AddRecord can start over with a new array.
    s_recordCount = s_recordCapacity = 0;
}

const VMLinePair* VM_FindLineEntry(const VMBuffer* lineTable, int32_t offset) {
    if (!lineTable || !lineTable->data) return nullptr;
    int32_t count = lineTable->size / static_cast<int32_t>(sizeof(VMLinePair));
    const VMLinePair* pairs = reinterpret_cast<const VMLinePair*>(lineTable->data);
    if (count <= 0 || pairs[0].offset > offset) return nullptr;
    // Ascending by offset: the last pair at or before the offset.
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // Rounds up, because lo = mid would never advance if mid could equal lo. For offsets 0, 8,
        // 20 and a search for 12, mid is 1 and lo becomes 1, then mid is 2 and hi becomes 1: the
        // pair at 8.
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (pairs[mid].offset <= offset) lo = mid; else hi = mid - 1;
    }
    return &pairs[lo];
}

// Returns -1 when no line is known. A file name is set only if a "#line" precedes the position,
// and it is a new manager block that passes to the caller.
int32_t Code_LineAt(const CCode* code, int32_t offset, char** file) {
    if (file) *file = nullptr;
    if (!code || !code->lineTable) return -1;
    return VM_GetLineNumber(VM_FindLineEntry(code->lineTable, offset), code->source, file);
}

const char* Code_SourceLineAt(const CCode* code, int32_t offset) {
    const VMLinePair* pair = code && code->lineTable ? VM_FindLineEntry(code->lineTable, offset) : nullptr;
    return VM_GetSourceLine(pair, code ? code->source : nullptr);
}

// Finds the label that stands directly above an instruction by walking up the source one line at a
// time. The label is copied with its colon, cut to size - 1 bytes, and its line number is
// returned; -1 means no label.
int32_t Code_LabelLineAt(const CCode* code, int32_t offset, char* label, size_t size) {
    const VMLinePair* pair = code && code->source ? VM_FindLineEntry(code->lineTable, offset) : nullptr;
    // Only the instruction's own entry: a nearer one above it has no label.
    if (!pair || pair->offset != offset || size == 0) return -1;
    int32_t line = VM_GetLineNumber(pair, code->source, nullptr);
    if (line < 0) return -1;
    const char* source = code->source;
    size_t start = std::min(static_cast<size_t>(pair->position), strlen(source));
    while (start > 0 && source[start - 1] != '\n') --start;
    while (start > 0) {
        size_t end = start - 1;  // the newline that ends the line above
        start = end;
        while (start > 0 && source[start - 1] != '\n') --start;
        --line;
        size_t first = start, last = end;
        for (size_t c = start; c < end; ++c)
            if (source[c] == ';') last = std::min(last, c);
        while (first < last && (source[first] == ' ' || source[first] == '\t')) ++first;
        while (last > first && (source[last - 1] == ' ' || source[last - 1] == '\t' || source[last - 1] == '\r')) --last;
        if (first == last) continue;  // blank or a comment
        bool oneWord = true;
        for (size_t c = first; c < last; ++c) oneWord = oneWord && source[c] != ' ' && source[c] != '\t';
        // The first line above with any content decides: if it is not a single word ending in a
        // colon, it is another instruction and the search ends.
        if (!oneWord || source[last - 1] != ':') return -1;
        const size_t n = std::min(last - first, size - 1);
        memcpy(label, source + first, n);
        label[n] = '\0';
        return line;
    }
    return -1;
}

int32_t VM_GetLineNumber(const VMLinePair* pair, const char* source, char** file) {
    if (!pair || !source) return -1;
    int32_t length = static_cast<int32_t>(strlen(source));
    int32_t position = pair->position;
    if (position > length - 1) position = length - 1;
    // Reached with -1 for an empty source, after the position was cut to the last byte.
    if (position < 0) return -1;
    int32_t count = 0;
    int32_t p = position;
    while (p > 0) {
        --p;
        while (p > 0 && (static_cast<unsigned char>(source[p]) & 0xC0) == 0x80) --p;
        if (source[p] != '\n') continue;
        if (strncmp(source + p + 1, "#line ", 6) != 0) {
            ++count;
            continue;
        }
        // "#line FILE NUMBER": the lines after it count from NUMBER.
        const char* name = source + p + 7;
        const char* end = name;
        while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
        const char* digits = end;
        while (*digits == ' ' || *digits == '\t') ++digits;
        int32_t number = atoi(digits);
        if (file) {
            size_t n = static_cast<size_t>(end - name);
            *file = static_cast<char*>(MEM_ALLOC(n + 1));
            memcpy(*file, name, n);
            (*file)[n] = '\0';
        }
        // The line right after the directive has a count of 1 and so gets NUMBER itself: with
        // NUMBER 10, the second line after it has count 2 and gives 11.
        return number + count - 1;
    }
    return count + 1;
}

const char* VM_GetSourceLine(const VMLinePair* pair, const char* source) {
    // One buffer shared by all calls: the returned text lasts until the next call, and longer
    // lines are cut to 254 bytes.
    static char line[255];
    if (!pair || !source) return "<unknown source line>";
    int32_t codePoints = 0;
    for (const char* c = source; *c; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++codePoints;
    // The position is counted in UTF-8 code points here, so the walk below skips continuation
    // bytes. An empty source gives -1 steps, no walk and an empty line.
    int32_t steps = codePoints - 1 < pair->position ? codePoints - 1 : pair->position;
    const char* p = source;
    const char* lineStart = source;
    for (int32_t i = 0; i < steps && *p; ++i) {
        if (*p == '\n') lineStart = p + 1;
        ++p;
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
    size_t n = 0;
    for (const char* c = lineStart; *c && *c != '\r' && *c != '\n' && n + 1 < sizeof line; ++c) line[n++] = *c;
    line[n] = '\0';
    return line;
}

// The copy is a manager block that the caller must free; null stays null.
char* VM_StrDup(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, text, n);
    return copy;
}
