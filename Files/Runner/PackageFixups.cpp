/*
 * Rewrites the loaded package in place, turning links and file indices into runtime ids. VARI_Load
 * and FUNC_Load bind each name through the callbacks of Package_NameBinding, then PatchChain walks
 * the uses of that name, each checked against the bytecode ranges built from the code table.
 * TXTR_Load does the same for texture page entries, using the list that TPAG_Record leaves behind,
 * so TPAG has to come first. No step can be repeated on the same bytes: a second run would read
 * ids as distances or remap opcodes that are already remapped.
 */
#include "Files/Runner/PackageFixups.h"

#include <cinttypes>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/OldOpcodes.h"
#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageNames.h"
#include "Platform/MemoryManager.h"

int32_t g_VariableGlobalCount = 0;
int32_t g_VariableInstanceCount = 0;
int32_t g_VariableLocalCount = 0;

namespace {

// An entry with this slot is bound with the same value in place of its own kind; every other
// negative slot is refused.
constexpr int32_t kBuiltinSlot = -6;
// The VARI counts size the global object and every instance; far beyond any
// game, a count this large can only be a damaged file.
constexpr int32_t kMaxVariableCount = 1 << 20;

// Carried from TPAG_Record to TXTR_Load. A count of 0 means there are no page entries to rewrite.
uint64_t g_TpagEntries = 0;  // file offset of the offset list
uint32_t g_TpagCount = 0;
TextureMaker g_TextureMaker = nullptr;

// Operand words a chain has patched, one bit per word of the file: a chain
// that comes back to a patched word (a loop, or two chains sharing a use)
// would read an id as a distance.
struct PatchedWords {
    // Owned by the struct, so pass it by reference: a copy would free the same bits twice.
    uint8_t* bits = nullptr;
    // One bit per four-byte word is one byte per 32 bytes of file, and the extra byte covers the
    // remainder: a 100-byte file has 25 words and gets 4 bytes.
    explicit PatchedWords(uint64_t fileSize) { bits = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(fileSize / 32 + 1))); }
    ~PatchedWords() { MEM_FREE(bits); }
    // Offset 72 is word 18, which is bit 2 of byte 2. There is no bounds check here, so the caller
    // must have placed the offset inside the file first.
    bool TestAndSet(uint64_t offset) {
        uint64_t word = offset / 4;
        uint8_t mask = uint8_t(1u << (word % 8));
        bool was = (bits[word / 8] & mask) != 0;
        bits[word / 8] |= mask;
        return was;
    }
};

// Selects how the operand word is split between the distance to the next use and the bits that
// must survive patching.
enum class ChainKind { VariableShared, VariableOld, Function };

// Follows one reference chain, writing id into every use.
bool PatchChain(PackageReader& r, PatchedWords& patched, ChainKind kind, const char* name, uint32_t count,
                uint32_t first, int32_t id) {
    uint8_t* data = const_cast<uint8_t*>(r.Data());
    // Signed and wider than the file offsets, so a backward step past the start shows as a
    // negative number instead of wrapping. With a count of 0 the first offset is never looked at.
    int64_t at = first;
    for (uint32_t k = 0; k < count; ++k) {
        // Eight bytes are the instruction word and the operand word behind it, so both must lie in
        // the same range.
        if (at < 0 || !Code_InBytecode(uint64_t(at), 8))
            return r.Fail("use %" PRIu32 " of \"%s\" (offset %" PRId64 ") is not an instruction inside the code", k,
                          name, at);
        uint64_t operand = uint64_t(at) + 4;
        if (patched.TestAndSet(operand))
            return r.Fail("the uses of \"%s\" come back to offset %" PRId64 " (a loop or a shared use)", name, at);
        uint32_t old = Package_Load32(data, operand);
        int64_t distance;
        uint32_t now;
        switch (kind) {
            case ChainKind::VariableShared:
                // The shift up drops the top four bits and the arithmetic shift down restores the
                // sign: 0xAFFFFFF0 gives -16. With id 5 the word becomes 0xA0000005, its top four
                // bits unchanged.
                distance = int32_t(old << 4) >> 4;  // low 28 bits, sign-extended
                now = (old & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu);
                break;
            case ChainKind::VariableOld:
                distance = int32_t(old << 3) >> 3;  // low 29 bits, sign-extended
                now = (old & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu);
                break;
            default:
                distance = int32_t(old);
                now = uint32_t(id);
                break;
        }
        // The distance had to be taken from the old word before this store destroys it.
        Package_Store32(data, operand, now);
        // Distances run from instruction to instruction, not from operand to operand. The last
        // use's distance is added too, but the loop ends before it is followed.
        at += distance;
    }
    return true;
}

// Every chain's length is bounded by the words of code it can patch.
uint64_t CodeOperandSlots() {
    // Summing the merged ranges counts a block shared by several entries once. A range of 40 bytes
    // gives 10 words.
    uint64_t words = 0;
    for (int32_t i = 0; i < g_PackageCode.rangeCount; ++i)
        words += (g_PackageCode.ranges[i].end - g_PackageCode.ranges[i].start) / 4;
    return words;
}

bool ReadEntryHead(PackageReader& r, uint64_t at, const char* what, const char*& name, uint32_t& count,
                   uint32_t& first, int32_t* kind, int32_t* slot) {
    uint32_t nameOffset = 0;
    r.U32(at, nameOffset, what);
    uint64_t next = at + 4;
    // Pass kind and slot both or neither. With them the entry has 20 bytes and its count sits at
    // +12; without them it has 12 bytes and the count sits at +4.
    if (kind) {
        r.I32(next, *kind, what);
        r.I32(next + 4, *slot, what);
        next += 8;
    }
    r.U32(next, count, what);
    r.U32(next + 4, first, what);
    r.CString(nameOffset, name, what);
    if (!r.Ok()) return false;
    if (count > CodeOperandSlots())
        return r.Fail("\"%s\" claims %" PRIu32 " uses but the code has room for %" PRIu64, name, count,
                      CodeOperandSlots());
    return true;
}

}  // namespace

bool VARI_Load(PackageReader& r, uint64_t body, uint32_t length, int32_t version) {
    g_VariableGlobalCount = g_VariableInstanceCount = g_VariableLocalCount = 0;
    const PackageNameBinding& names = Package_NameBinding();
    PatchedWords patched(r.Size());
    uint64_t at = body;
    uint64_t end = body + length;
    uint32_t entrySize = 12;
    if (version > 14) {
        if (length < 12) return r.Fail("the variable chunk has %" PRIu32 " bytes, too few for its counts", length);
        int32_t counts[3] = {};
        for (int i = 0; i < 3; ++i) r.I32(body + 4 * uint64_t(i), counts[i], "the variable chunk");
        if (!r.Ok()) return false;
        for (int32_t c : counts)
            if (c < 0 || c > kMaxVariableCount)
                return r.Fail("the variable chunk gives a variable count of %d", c);
        // Every global and instance slot is named by an entry of the chunk;
        // a count beyond the entries would size every object of the game
        // (they carry the instance slots) by a number the file never backs.
        const uint64_t named = (length - 12) / 20;
        // A chunk of 72 bytes has (72 - 12) / 20 = 3 entries, so 4 globals are refused. The local
        // count is held only to kMaxVariableCount.
        if (uint64_t(counts[0]) > named || uint64_t(counts[1]) > named)
            return r.Fail("the variable chunk gives %d global and %d instance variables but names only %" PRIu64,
                          counts[0], counts[1], named);
        g_VariableGlobalCount = counts[0];
        // Zero is replaced after the check above, so the instance name table is never requested
        // with size 0. A count of 1 stays 1.
        g_VariableInstanceCount = counts[1] == 0 ? 2 : counts[1];
        g_VariableLocalCount = counts[2];
        // Comes before the loop below, which starts handing names and slots to the binding.
        names.allocNameTables(g_VariableGlobalCount, g_VariableInstanceCount);
        g_OutputConsole.Output("got %d global variables\n", g_VariableGlobalCount);
        g_OutputConsole.Output("got %d instance variables\n", g_VariableInstanceCount);
        g_OutputConsole.Output("got %d local variables\n", g_VariableLocalCount);
        at += 12;
        entrySize = 20;
    }
    if (at > end || (end - at) % entrySize != 0)
        return r.Fail("the variable chunk's %" PRIu32 " bytes are not a whole number of %" PRIu32 "-byte entries",
                      length, entrySize);
    for (; at < end; at += entrySize) {
        const char* name = nullptr;
        uint32_t count = 0, first = 0;
        int32_t kind = 0, slot = 0, id = -1;
        if (version > 14) {
            if (!ReadEntryHead(r, at, "a variable entry", name, count, first, &kind, &slot)) return false;
            // A slot outside the accepted range becomes -1 and ends in the refusal below. The
            // upper limit stays 100000 under the largest value that the operand's 28 id bits can
            // hold.
            id = slot == kBuiltinSlot ? names.setVariableName(name, kBuiltinSlot, slot)
                                      : (slot < 0 || slot > 0x0FFFFFFF - 100000 ? -1
                                                                                : names.setVariableName(name, kind, slot));
        } else {
            if (!ReadEntryHead(r, at, "a variable entry", name, count, first, nullptr, nullptr)) return false;
            id = names.variableId(name);
        }
        // Tested before PatchChain, so an unbound name leaves its own uses untouched. The chains
        // of earlier entries are already patched by then, so the package bytes cannot be loaded
        // again after a failure.
        if (id < 0) return r.Refuse("Error on load\nUnable to find variable %s\n", name);
        if (!PatchChain(r, patched, version > 14 ? ChainKind::VariableShared : ChainKind::VariableOld, name, count,
                        first, id))
            return false;
    }
    return true;
}

bool FUNC_Load(PackageReader& r, uint64_t body, uint32_t length, int32_t version) {
    const PackageNameBinding& names = Package_NameBinding();
    PatchedWords patched(r.Size());
    uint64_t at = body;
    uint64_t end = body + length;
    if (version > 14) {
        int32_t count = 0;
        if (length < 4) return r.Fail("the function chunk has %" PRIu32 " bytes, too few for its count", length);
        if (!r.I32(body, count, "the function chunk")) return false;
        // Dividing the space avoids a product that could overflow. A chunk of 40 bytes has room
        // for (40 - 4) / 12 = 3 functions.
        if (count < 0 || uint64_t(count) > (uint64_t(length) - 4) / 12)
            return r.Fail("the function chunk claims %d functions but has room for %" PRIu64, count,
                          (uint64_t(length) - 4) / 12);
        at = body + 4;
        // The end comes from the count because the locals block may follow the functions. In the
        // older layout the entries fill the whole chunk.
        end = at + 12 * uint64_t(count);
    } else if (length % 12 != 0) {
        return r.Fail("the function chunk's %" PRIu32 " bytes are not a whole number of 12-byte entries", length);
    }
    for (; at < end; at += 12) {
        const char* name = nullptr;
        uint32_t count = 0, first = 0;
        if (!ReadEntryHead(r, at, "a function entry", name, count, first, nullptr, nullptr)) return false;
        int32_t id = -1;
        // A lookup that succeeds but yields a negative id is refused like a missing name.
        if (!names.functionId(name, &id) || id < 0) return r.Refuse("Error on load\nUnable to find function %s\n", name);
        if (!PatchChain(r, patched, ChainKind::Function, name, count, first, id)) return false;
    }
    if (version <= 14) return true;

    // The locals block: per code record its name and the names of its locals.
    // A chunk that ends with its functions has no locals to name.
    uint64_t blockEnd = body + length;
    // The subtraction cannot wrap, since the function count was checked against the chunk length.
    if (blockEnd - at < 4) return true;
    int32_t records = 0;
    if (!r.I32(at, records, "the function chunk's locals")) return false;
    at += 4;
    // Each record needs at least its 8-byte head, which bounds the count before the loop starts.
    if (records < 0 || uint64_t(records) > (blockEnd - at) / 8)
        return r.Fail("the function chunk's locals claim %d records", records);
    for (int32_t i = 0; i < records; ++i) {
        int32_t n = 0;
        uint32_t codeName = 0;
        const char* code = nullptr;
        r.I32(at, n, "a locals record");
        r.U32(at + 4, codeName, "a locals record");
        r.CString(codeName, code, "a locals record's code name");
        if (!r.Ok()) return false;
        at += 8;
        // The position is tested before the subtraction, which would otherwise wrap to a huge
        // room. A record with 2 names takes 8 + 2 * 8 = 24 bytes.
        if (n < 0 || at > blockEnd || uint64_t(n) > (blockEnd - at) / 8)
            return r.Fail("the locals of \"%s\" claim %d names", code, n);
        // Lent to localNames for one call and freed right after, so the receiver must not keep the
        // array. The names themselves lie in the package.
        const char** list = static_cast<const char**>(MEM_ALLOC(size_t(n) * sizeof(char*) + 1));
        for (int32_t k = 0; k < n; ++k) {
            // Each local is a pair of words, and the name offset is the second.
            uint32_t nameOffset = Package_Load32(r.Data(), at + 8 * uint64_t(k) + 4);
            // Leaves the loop instead of returning so that the list is still freed; the error
            // waits in the reader.
            if (!r.CString(nameOffset, list[k], "a local's name")) break;
        }
        if (r.Ok()) names.localNames(code, n, list);
        MEM_FREE(list);
        if (!r.Ok()) return false;
        at += 8 * uint64_t(n);
    }
    return true;
}

bool Code_RemapBlock(uint8_t* code, uint32_t length) {
    for (uint32_t pc = 0; pc < length;) {
        if (length - pc < 4) return false;
        uint32_t word = Package_Load32(code, pc);
        Package_Store32(code, pc, OldOpcode_Remap(word));
        // Uses the word as it was before the remap, since both the operand flag and the type bits
        // are read in the old encoding. Operands are stepped over unchanged.
        uint32_t operand = (word & 0x40000000u) ? uint32_t(VM_OperandSizeOfType((word >> 16) & 0xF)) : 0;
        // Written as a subtraction so it cannot overflow: an 8-byte operand at pc 0 of an 8-byte
        // block finds only 4 bytes left and fails. The words up to this point are already
        // rewritten.
        if (operand > length - pc - 4) return false;
        pc += 4 + operand;
    }
    return true;
}

bool Code_PatchOld(PackageReader& r, int32_t version) {
    if (version > 14) return true;
    uint8_t* data = const_cast<uint8_t*>(r.Data());
    // Goes by entry, not by merged range, because instructions vary in length and can only be
    // decoded from a known start.
    for (int32_t i = 0; i < g_PackageCode.codeCount; ++i) {
        const PackageCodeEntry& e = g_PackageCode.code[i];
        if (!e.entry) continue;
        if (!Code_RemapBlock(data + e.bytecode, uint32_t(e.length)))
            return r.Fail("an operand of the code \"%s\" runs past its end", e.name);
    }
    return true;
}

bool TPAG_Record(PackageReader& r, uint64_t body, uint32_t length) {
    g_TpagEntries = 0;
    g_TpagCount = 0;
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the texture page chunk")) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!r.NeedAligned(Package_Load32(r.Data(), entries + 4 * uint64_t(i)), sizeof(TexturePageEntry),
                           alignof(TexturePageEntry), "a texture page entry"))
            return false;
    // Published only after every entry passed, so a failed chunk leaves the count at 0.
    g_TpagEntries = entries;
    g_TpagCount = count;
    return true;
}

void TXTR_SetTextureMaker(TextureMaker maker) { g_TextureMaker = maker; }
bool TXTR_HasTextureMaker() { return g_TextureMaker != nullptr; }

bool TXTR_Load(PackageReader& r, uint64_t body, uint32_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the texture chunk")) return false;
    // Maps a texture's index in the file to the id the maker returned, for the rewrite of the page
    // entries below.
    int32_t* ids = static_cast<int32_t*>(MEM_ALLOC(size_t(count) * sizeof(int32_t) + 1));
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        uint32_t at = Package_Load32(r.Data(), entries + 4 * uint64_t(i));
        uint32_t flags = 0, image = 0;
        r.U32(at, flags, "a texture entry");
        r.U32(uint64_t(at) + 4, image, "a texture entry");
        if (!r.Ok()) break;
        if (image != 0 && !r.Need(image, 1, "a texture's image data")) break;
        // The image may not claim more than the file holds after it.
        const uint8_t* data = image ? r.Data() + image : nullptr;
        // An upper limit, not the image's real size: the smaller of the rest of the file and the
        // chunk length. In a 1000-byte file with a 400-byte chunk, an image at 900 gets 100 and
        // one at 300 gets 400.
        uint64_t bound = image ? r.Size() - image : 0;
        if (bound > length) bound = length;
        // Without a maker each id is -1, which the page entries then store as 0xFFFF.
        ids[i] = g_TextureMaker ? g_TextureMaker(data, bound, (flags & 1) != 0) : -1;
    }
    // Page entries are touched only when every texture entry was read, because ids past a failure
    // were never filled in.
    if (r.Ok()) {
        uint8_t* data = const_cast<uint8_t*>(r.Data());
        for (uint32_t i = 0; i < g_TpagCount; ++i) {
            // Checked again here: an earlier entry's texture field may lie on
            // this list in a hostile file and have changed it.
            uint64_t entry = Package_Load32(data, g_TpagEntries + 4 * uint64_t(i));
            if (!r.Need(entry, 22, "a texture page entry")) break;
            // A signed little-endian value: bytes 05 00 are texture 5, while FF FF is -1 and is
            // only reported, leaving the entry as it was.
            int16_t texture = int16_t(data[entry + 20] | data[entry + 21] << 8);
            if (texture >= 0 && uint32_t(texture) < count)
                Package_Store16(data, entry + 20, uint16_t(ids[texture] & 0xFFFF));
            else
                g_OutputConsole.Output("what!!!!\n");
        }
    }
    MEM_FREE(ids);
    return r.Ok();
}

// The installed texture maker stays, since it belongs to the renderer and not to a package.
void Fixups_Reset() {
    g_VariableGlobalCount = g_VariableInstanceCount = g_VariableLocalCount = 0;
    g_TpagEntries = 0;
    g_TpagCount = 0;
}
