// Damaged and hostile packages: each gives a clear error, never a crash or
// a read outside the file (the sanitizer build checks the latter).
#include "tests/Files/Runner/PackageFixture.h"

#include <functional>

#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageFixups.h"

namespace packagetest {
namespace {

class Hostile : public PackageTest {
protected:
    // Loads bytes and expects failure with a message containing `expected`.
    void ExpectRefused(const std::vector<uint8_t>& bytes, const char* expected) {
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::strstr(Loader_Error(), expected), nullptr) << "error was: " << Loader_Error();
        Game_FreeData();
    }
    // The written game with one field changed by `edit`.
    std::vector<uint8_t> Edited(int32_t version, const std::function<void(std::vector<uint8_t>&)>& edit) {
        std::vector<uint8_t> b = Bytes(SmallGame(version));
        edit(b);
        return b;
    }
};

struct HostileCase {
    const char* name;
    int32_t version;
    std::function<void(std::vector<uint8_t>&)> edit;
    const char* expected;
};

size_t VariEntry(const std::vector<uint8_t>& b, int entry, int32_t version) {
    size_t vari = FindChunk(b, "VARI");
    return version > 14 ? vari + 12 + 20 * size_t(entry) : vari + 12 * size_t(entry);
}
size_t RefField(int32_t version, int field) { return version > 14 ? size_t(12 + 4 * field) : size_t(4 + 4 * field); }
// Shortens a chunk to its first `keep` bytes; the rest becomes an unknown
// chunk, so the file stays well framed.
void KeepOfChunk(std::vector<uint8_t>& b, const char (&tag)[5], uint32_t keep) {
    size_t body = FindChunk(b, tag);
    uint32_t rest = Word(b, body - 4) - keep - 8;
    SetWord(b, body - 4, keep);
    SetWord(b, body + keep, ChunkTag("PADD"));
    SetWord(b, body + keep + 4, rest);
}
size_t CodeEntry(const std::vector<uint8_t>& b, int index) {
    size_t code = FindChunk(b, "CODE");
    return Word(b, code + 4 + 4 * size_t(index));
}

TEST_F(Hostile, TableOfDamagedPackages) {
    const HostileCase cases[] = {
        {"bad tag", 15, [](auto& b) { SetWord(b, 0, ChunkTag("FORN")); }, "does not begin with \"FORM\""},
        {"form length too long", 15, [](auto& b) { SetWord(b, 4, Word(b, 4) + 1); }, "does not match the file size"},
        {"form length too short", 15, [](auto& b) { SetWord(b, 4, Word(b, 4) - 4); }, "does not match the file size"},
        {"chunk longer than the file", 15, [](auto& b) { SetWord(b, 12, uint32_t(b.size())); }, "claims"},
        {"chunk length 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, 12, 0xFFFFFFFFu); }, "claims"},
        {"duplicate chunk", 15,
         [](auto& b) {
             size_t optn = FindChunk(b, "OPTN") - 8;
             std::vector<uint8_t> copy(b.begin() + long(optn), b.begin() + long(optn + 8 + Word(b, optn + 4)));
             b.insert(b.end(), copy.begin(), copy.end());
             SetWord(b, 4, uint32_t(b.size() - 8));
         },
         "more than once"},
        {"unknown version with a huge room order", 15,
         [](auto& b) {
             size_t gen8 = FindChunk(b, "GEN8");
             b[gen8 + 1] = 200;  // a version whose fields run past the header's room order
             SetWord(b, gen8 + 128, 0x7FFFFFFF);
         },
         "room order"},
        {"room order count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, FindChunk(b, "GEN8") + 128, 0xFFFFFFFFu); }, "room order"},
        {"project name offset at end of file", 15,
         [](auto& b) { SetWord(b, FindChunk(b, "GEN8") + 40, uint32_t(b.size())); }, "past the end"},
        {"project name offset past end", 15,
         [](auto& b) { SetWord(b, FindChunk(b, "GEN8") + 40, 0xFFFFFFF0u); }, "past the end"},
        {"name without terminator", 15,
         [](auto& b) {
             // The last string's NUL and padding become text.
             for (size_t i = b.size() - 4; i < b.size(); ++i) b[i] = 'z';
             SetWord(b, FindChunk(b, "GEN8") + 8, uint32_t(b.size() - 3));
         },
         "NUL"},
        {"code count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, FindChunk(b, "CODE"), 0xFFFFFFFFu); }, "claims"},
        {"code entry past the end", 15, [](auto& b) { SetWord(b, FindChunk(b, "CODE") + 4, uint32_t(b.size() - 4)); }, "past the end"},
        {"code length past the end", 15, [](auto& b) { SetWord(b, CodeEntry(b, 0) + 4, 0x7FFFFFF0u); }, "past the end"},
        {"code length not whole words", 15, [](auto& b) { SetWord(b, CodeEntry(b, 0) + 4, 6); }, "whole number of words"},
        {"bytecode before the file", 15, [](auto& b) { SetWord(b, CodeEntry(b, 0) + 12, 0x80000000u); }, "before the file"},
        {"string count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, FindChunk(b, "STRG"), 0xFFFFFFFFu); }, "claims"},
        {"string length past the end", 15,
         [](auto& b) { size_t s = FindChunk(b, "STRG"); SetWord(b, Word(b, s + 4), 0x7FFFFFFF); }, "does not end with a NUL"},
        {"string length negative", 15,
         [](auto& b) { size_t s = FindChunk(b, "STRG"); SetWord(b, Word(b, s + 4), 0xFFFFFFFFu); }, "does not end with a NUL"},
        {"variable count huge", 15, [](auto& b) { SetWord(b, FindChunk(b, "VARI"), 0x7FFFFFFF); }, "variable count"},
        {"instance count beyond the named entries", 15,
         [](auto& b) { SetWord(b, FindChunk(b, "VARI") + 4, 327681); }, "names only"},
        {"variable entries ragged", 15,
         [](auto& b) {
             size_t vari = FindChunk(b, "VARI");
             // One byte less of entries: the body no longer divides into entries.
             b.insert(b.begin() + long(vari + Word(b, vari - 4)), {0, 0, 0, 0});
             SetWord(b, vari - 4, Word(b, vari - 4) + 4);
             SetWord(b, 4, uint32_t(b.size() - 8));
         },
         "whole number"},
        {"use count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, VariEntry(b, 0, 15) + RefField(15, 0), 0xFFFFFFFFu); }, "uses"},
        {"first use outside the code", 15, [](auto& b) { SetWord(b, VariEntry(b, 0, 15) + RefField(15, 1), 8); }, "inside the code"},
        {"first use at the end of the file", 15,
         [](auto& b) { SetWord(b, VariEntry(b, 0, 15) + RefField(15, 1), uint32_t(b.size() - 4)); }, "inside the code"},
        {"first use misaligned", 15,
         [](auto& b) { size_t e = VariEntry(b, 0, 15) + RefField(15, 1); SetWord(b, e, Word(b, e) + 2); }, "inside the code"},
        {"chain leaves the code", 15,
         [](auto& b) {
             size_t first = Word(b, VariEntry(b, 0, 15) + RefField(15, 1));
             SetWord(b, first + 4, (Word(b, first + 4) & 0xF0000000u) | 0x07FFFFF0u);
         },
         "inside the code"},
        {"chain leaves the code backwards", 15,
         [](auto& b) {
             size_t first = Word(b, VariEntry(b, 0, 15) + RefField(15, 1));
             SetWord(b, first + 4, (Word(b, first + 4) & 0xF0000000u) | 0x08000000u);
         },
         "inside the code"},
        {"chain loops", 15,
         [](auto& b) {
             size_t first = Word(b, VariEntry(b, 0, 15) + RefField(15, 1));
             SetWord(b, first + 4, Word(b, first + 4) & 0xF0000000u);  // distance 0
         },
         "come back"},
        {"two chains share a use", 15,
         [](auto& b) {
             // The global's chain is pointed at the first use of "score".
             SetWord(b, VariEntry(b, 1, 15) + RefField(15, 1), Word(b, VariEntry(b, 0, 15) + RefField(15, 1)));
         },
         "come back"},
        {"old chain loops", 14,
         [](auto& b) {
             size_t first = Word(b, VariEntry(b, 0, 14) + RefField(14, 1));
             SetWord(b, first + 4, Word(b, first + 4) & 0xE0000000u);
         },
         "come back"},
        {"old entries ragged", 14,
         [](auto& b) {
             size_t vari = FindChunk(b, "VARI");
             b.insert(b.begin() + long(vari + Word(b, vari - 4)), {0, 0, 0, 0});
             SetWord(b, vari - 4, Word(b, vari - 4) + 4);
             SetWord(b, 4, uint32_t(b.size() - 8));
         },
         "whole number"},
        {"old operand past the code", 14,
         [](auto& b) {
             // The last instruction (exit) of the step code claims a double operand.
             size_t entry = CodeEntry(b, 1);
             size_t last = entry + 8 + Word(b, entry + 4) - 4;
             SetWord(b, last, Word(b, last) | 0x40000000u);
         },
         "runs past its end"},
        {"function count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, FindChunk(b, "FUNC"), 0xFFFFFFFFu); }, "claims"},
        {"function chain loops", 15,
         [](auto& b) {
             size_t func = FindChunk(b, "FUNC");
             SetWord(b, Word(b, func + 12) + 4, 0);  // the first call's link: distance 0
         },
         "come back"},
        {"locals count 0xFFFFFFFF", 15,
         [](auto& b) {
             size_t func = FindChunk(b, "FUNC");
             SetWord(b, func + 4 + 12 * Word(b, func), 0xFFFFFFFFu);
         },
         "locals"},
        {"function chunk too short for its count", 15,
         [](auto& b) {
             KeepOfChunk(b, "FUNC", 2);
         },
         "too few for its count"},
        {"variable chunk too short for its counts", 15,
         [](auto& b) {
             KeepOfChunk(b, "VARI", 8);
         },
         "too few for its counts"},
        {"code block offset not a word", 15, [](auto& b) { SetWord(b, CodeEntry(b, 0) + 16, 2); }, "inside a block"},
        {"code block offset past the code", 15,
         [](auto& b) { SetWord(b, CodeEntry(b, 0) + 16, Word(b, CodeEntry(b, 0) + 4) + 4); }, "inside a block"},
        {"header shorter than its format's fields", 15,
         [](auto& b) {
             KeepOfChunk(b, "GEN8", 16);
         },
         "fewer than its 128 fields need"},
        {"old function chunk ragged", 14,
         [](auto& b) {
             KeepOfChunk(b, "FUNC", Word(b, FindChunk(b, "FUNC") - 4) - 8);  // no longer whole entries
         },
         "whole number of 12-byte entries"},
        {"a code's local names past the chunk", 15,
         [](auto& b) {
             size_t func = FindChunk(b, "FUNC");
             SetWord(b, func + 4 + 12 * Word(b, func) + 4, 0x7FFFFFFF);  // the first record's name count
         },
         "claim 2147483647 names"},
        {"a code's local names negative", 15,
         [](auto& b) {
             size_t func = FindChunk(b, "FUNC");
             SetWord(b, func + 4 + 12 * Word(b, func) + 4, 0xFFFFFFFFu);
         },
         "claim -1 names"},
        {"constant count 0xFFFFFFFF", 15, [](auto& b) { SetWord(b, FindChunk(b, "OPTN") + 60, 0xFFFFFFFFu); }, "constants"},
        {"constant name past the end", 15, [](auto& b) { SetWord(b, FindChunk(b, "OPTN") + 64, 0xFFFFFFFFu); }, "past the end"},
        {"old options too short", 15,
         [](auto& b) {
             size_t optn = FindChunk(b, "OPTN");
             SetWord(b, optn, 0);  // old layout needs 144 bytes; the chunk has fewer
         },
         "too few"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Edited(c.version, c.edit), c.expected);
    }
}

// Cutting the file at every chunk boundary (and a few bytes either side),
// with the FORM length left as written and with it made to match.
TEST_F(Hostile, TruncationAtEveryChunkBoundary) {
    for (int32_t version : {14, 15}) {
        std::vector<uint8_t> whole = Bytes(SmallGame(version));
        std::vector<std::pair<size_t, bool>> cuts = {{0, false}, {3, false}, {4, false}, {7, false}};
        for (size_t at = 8; at + 8 <= whole.size(); at += 8 + Word(whole, at + 4))
            for (size_t d : {0, 1, 4, 7, 8, 9, 12}) cuts.push_back({at + d, d == 0});
        for (auto [cut, atBoundary] : cuts) {
            if (cut >= whole.size()) continue;
            SCOPED_TRACE(cut);
            std::vector<uint8_t> b(whole.begin(), whole.begin() + long(cut));
            EXPECT_FALSE(Load(b));
            EXPECT_NE(Loader_Error()[0], 0);
            Game_FreeData();
            if (cut < 8) continue;
            // The frame now agrees: a chunk is cut instead, unless the cut
            // fell between chunks (a shorter package, which may load).
            SetWord(b, 4, uint32_t(cut - 8));
            bool loaded = Load(b);
            if (!atBoundary) {
                EXPECT_FALSE(loaded) << "cut at " << cut;
            }
            Game_FreeData();
        }
    }
}

// The last use's operand is overwritten, never followed: whatever it held
// (the editor leaves anything there) does not matter.
TEST_F(Hostile, LastUseOfAChainIsNotFollowed) {
    std::vector<uint8_t> b = Bytes(SmallGame(15));
    size_t entry = VariEntry(b, 0, 15);
    uint32_t count = Word(b, entry + RefField(15, 0));
    size_t at = Word(b, entry + RefField(15, 1));
    for (uint32_t k = 0; k + 1 < count; ++k) at += size_t(int32_t(Word(b, at + 4) << 4) >> 4);
    SetWord(b, at + 4, (Word(b, at + 4) & 0xF0000000u) | 0x07FFFFFFu);
    EXPECT_TRUE(Load(b)) << Loader_Error();
    EXPECT_EQ(Package_Load32(g_GameData.data, at + 4), 0xA0000000u | 100000u);
}

int32_t TextureFFFF(const uint8_t*, uint64_t, bool) { return 0xFFFF; }

// A texture page entry whose texture field lies on the entry list: writing
// the field moves the next entry, which must be checked again, not trusted.
TEST_F(Hostile, TexturePageEntryOverlappingItsList) {
    PackageDesc d = SmallGame(15);
    d.textures = {{1}, {2}, {3}};
    d.texturePageTextures = {0, 1};
    d.rawChunks.push_back({"DAFL", std::vector<uint8_t>(70000, 0)});
    std::vector<uint8_t> b = Bytes(d);
    size_t tpag = FindChunk(b, "TPAG");
    SetWord(b, tpag + 4, uint32_t(tpag + 8 - 20));  // entry 0's field is entry 1's offset
    SetWord(b, tpag + 8, 0x00010002);               // inside the file; its low half names texture 2
    TXTR_SetTextureMaker(TextureFFFF);
    bool loaded = Load(b);
    TXTR_SetTextureMaker(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::strstr(Loader_Error(), "texture page entry"), nullptr) << Loader_Error();
}

// Page entries are used in place as records of 16-bit fields: an entry at
// an odd offset is refused wherever it is named, never read misaligned.
TEST_F(Hostile, PageEntryAtAnOddOffset) {
    PackageDesc d = SmallGame(15);
    d.textures = {{1}};
    d.texturePageTextures = {0};
    d.backgrounds = {{"bg", false, 0, 0, 0, 0, {}}};
    const std::vector<uint8_t> whole = Bytes(d);
    ASSERT_TRUE(Load(whole)) << Loader_Error();
    Game_FreeData();
    size_t tpag = FindChunk(whole, "TPAG");
    size_t background = Word(whole, FindChunk(whole, "BGND") + 4);
    uint32_t entry = Word(whole, tpag + 4);
    ASSERT_EQ(Word(whole, background + 16), entry);
    for (size_t field : {tpag + 4, background + 16}) {
        SCOPED_TRACE(field);
        std::vector<uint8_t> b = whole;
        SetWord(b, field, entry + 1);
        ExpectRefused(b, "not aligned");
    }
}

TEST_F(Hostile, EmptyAndTinyFiles) {
    ExpectRefused({}, "");
    ExpectRefused({'F', 'O', 'R'}, "past the end");
    ExpectRefused({'F', 'O', 'R', 'M', 0, 0, 0, 0}, "no header");
    // A directory opens but is no package.
    EXPECT_FALSE(Runner_LoadPackage(m_dir.c_str()));
    EXPECT_NE(std::strstr(Loader_Error(), "Unable to find game!!"), nullptr) << Loader_Error();
}

}  // namespace
}  // namespace packagetest
