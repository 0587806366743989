// Round trips: packages written by the package writer load, and what the
// loader reads back is what was written, in both code layouts.
#include "tests/Files/Runner/PackageFixture.h"

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Option/Option.h"
#include "Files/Runner/DebugInfo.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Runner/PackageHeader.h"

namespace packagetest {
namespace {

// Builds packages from editable descriptions, loads them and compares the loader's globals with
// what was described. A PackageDesc, usually from SmallGame, is changed, written and read through
// Load; the checks then look at g_Gen8Header, g_PackageCode, g_GameOptions or the raw bytes in
// g_GameData. Those globals outlive a load, so a test that loads repeatedly calls Game_FreeData in
// between. The parameter of this fixture is the format version, so its tests cover both code
// layouts; the OldOpcodes tests exercise the opcode remap on bare words, with no package at all.
class PackageLoad : public PackageTest, public ::testing::WithParamInterface<int32_t> {};

// The header fields each format version carries come back; the others keep
// their defaults.
TEST_F(PackageTest, HeaderFieldsByFormatVersion) {
    // These versions straddle the thresholds checked below (8, 10, 11, 12, 13, 14 and 15), so a
    // field read one version too early or too late shows up as a wrong value or a lost default.
    for (int32_t version : {6, 8, 9, 10, 11, 12, 13, 14, 15, 17}) {
        SCOPED_TRACE(version);
        PackageDesc d = SmallGame(version);
        d.header.windowWidth = 800;
        d.header.windowHeight = 600;
        d.header.optionFlags = 0x9000;
        d.header.steamAppId = 480;
        d.header.debuggerPort = 6510;
        d.header.value104 = 0x1122334455667788ull;
        d.header.gamepadOptions = 0x4;
        d.header.lastInstanceId = 100500;
        d.header.identifier[15] = 0xAB;
        // The second room is a full copy, so its instances count once more: the last instance id
        // ends at 100500 plus twice the instances of room 0. Two rooms also make a room order that
        // differs from the plain 0, 1.
        d.rooms.push_back(d.rooms[0]);
        d.rooms.back().name = "room_two";
        d.header.roomOrder = {1, 0};
        ASSERT_TRUE(Load(d)) << Loader_Error();
        const Gen8Header& h = g_Gen8Header;
        EXPECT_EQ(g_WadVersion, version);
        EXPECT_EQ(h.gameId, 77);
        EXPECT_EQ(h.lastInstanceId, 100500 + 2 * int32_t(d.rooms[0].instances.size()));  // past the placed ids
        EXPECT_EQ(h.identifier[15], version >= 8 ? 0xAB : 0);  // older: the room-order count's top byte
        EXPECT_STREQ(h.configName, "Default");
        EXPECT_STREQ(h.projectName, version >= 8 ? "Small" : "");
        EXPECT_EQ(h.windowWidth, version >= 8 ? 800 : 0);
        EXPECT_EQ(g_ApplicationSurfaceWidth, version >= 8 ? 800 : 0);
        EXPECT_EQ(h.optionFlags, version >= 8 ? 0x9000u : 0u);
        if (version >= 10) EXPECT_STREQ(h.displayName, "Small Game");
        else EXPECT_EQ(h.displayName, nullptr);
        EXPECT_EQ(h.value104, version >= 11 ? 0x1122334455667788ull : 0u);
        EXPECT_EQ(h.gamepadOptions, version >= 12 ? 0x4u : ~uint64_t(0));  // all ones below 12: pads polled
        EXPECT_EQ(h.steamAppId, version >= 13 ? 480 : 0);
        EXPECT_EQ(h.debuggerPort, version >= 14 ? 6510 : 0);
        EXPECT_EQ(g_SharedBytecode, version > 14);
        // 0x9000 is 0x8000 | 0x1000, so both switches come on together. Below format 8 the flags
        // word stays 0 and both must be off.
        EXPECT_EQ(g_ObjectRuntimeMode, version >= 8);  // flag 0x8000
        EXPECT_EQ(g_NoExternalCalls, version >= 8);    // flag 0x1000
        ASSERT_EQ(h.roomOrderCount, 2);
        // h.roomOrder is an offset into the loaded block, not a pointer. The two order words are
        // copied out and the first must be 1, the first entry of {1, 0}.
        EXPECT_EQ(Word(std::vector<uint8_t>(g_GameData.data + h.roomOrder, g_GameData.data + h.roomOrder + 8), 0), 1u);
        // The order list starts one word after its row in the header body, because the row begins
        // with the count; hence the 4.
        EXPECT_EQ(h.roomOrder - h.body, uint64_t(Gen8_RoomOrderRow(version)) + 4);
        Game_FreeData();
    }
}

// The header's last ids lie past every id the rooms place, numbered or
// given, so ids made while the game runs never repeat a placed one.
TEST_F(PackageTest, HeaderLastIdsLiePastThePlacedOnes) {
    PackageDesc d = SmallGame(16);
    d.rooms[0].instances.clear();
    RoomInstanceDesc placed;
    placed.object = "0";
    // An instance whose id is left unset is numbered by the writer. Copying this room below gives
    // four instances in all, and only one of them then receives an id by hand.
    d.rooms[0].instances.assign(2, placed);
    d.rooms[0].tiles.assign(1, RoomTileDesc{});
    d.rooms.push_back(d.rooms[0]);
    d.rooms.back().name = "room_two";
    d.rooms.back().instances[0].id = 100900;
    d.rooms.back().flags = 2u << 16;
    RoomLayerDesc layer;
    layer.type = 3;
    layer.tiles.assign(2, RoomTileDesc{});
    layer.tiles[1].id = 10000500;
    d.rooms.back().layers = {layer};
    ASSERT_TRUE(Load(d)) << Loader_Error();
    // The given id wins because it is higher than the numbers handed to the other three instances,
    // which start just above 100000. The last id is thus a maximum, not a count.
    EXPECT_EQ(g_Gen8Header.lastInstanceId, 100900);
    EXPECT_EQ(g_Gen8Header.lastTileId, 10000500);
    Game_FreeData();
    // An id of 0 means not numbered, so the same description now falls back to numbering
    // throughout, and the last ids become the two bases plus the number of items.
    d.rooms.back().instances[0].id = 0;
    d.rooms.back().layers[0].tiles[1].id = 0;
    ASSERT_TRUE(Load(d)) << Loader_Error();
    EXPECT_EQ(g_Gen8Header.lastInstanceId, 100004);  // four numbered instances
    EXPECT_EQ(g_Gen8Header.lastTileId, 10000004);    // two room tiles, two layer tiles
    Game_FreeData();
}

TEST_F(PackageTest, DisplayNameOffsetZeroKeepsTheDefault) {
    PackageDesc d = SmallGame(10);
    d.code.clear(), d.scripts.clear(), d.objects.clear(), d.rooms.clear();
    // Format 10 does carry the display name field, so the null expected below comes from the zero
    // offset and not from the version.
    d.header.hasDisplayName = false;
    ASSERT_TRUE(Load(d)) << Loader_Error();
    EXPECT_EQ(g_Gen8Header.displayName, nullptr);
}

TEST_P(PackageLoad, StringsCodeAndScriptsComeBackAsWritten) {
    PackageDesc d = SmallGame(GetParam());
    ASSERT_TRUE(Load(d)) << Loader_Error();
    ASSERT_GE(Package_StringCount(), 1);
    EXPECT_STREQ(Package_String(0), "hello");
    // An index equal to the count is one past the last string and gives null instead of reading
    // on.
    EXPECT_EQ(Package_String(Package_StringCount()), nullptr);
    ASSERT_EQ(g_PackageCode.codeCount, 2);
    const PackageCodeEntry& main = g_PackageCode.code[0];
    EXPECT_STREQ(main.name, "gml_Script_main");
    EXPECT_EQ(main.length, int32_t(d.code[0].bytes.size()));
    EXPECT_EQ(main.locals, GetParam() > 14 ? 1 : 0);
    // Every byte but the patched operands is as written, old opcodes included.
    std::vector<uint8_t> got(g_GameData.data + main.bytecode, g_GameData.data + main.bytecode + main.length);
    // Bytes 4 to 7 of a referencing instruction are its operand word, which the loader overwrites
    // with an id. They are zeroed in both copies so that the comparison covers the rest of the
    // code.
    std::vector<uint8_t> want = d.code[0].bytes;
    for (const CodeRef& r : d.code[0].refs) {
        for (int k = 4; k < 8; ++k) got[r.at + k] = want[r.at + k] = 0;
    }
    EXPECT_EQ(got, want);
    // The script chunk names its code by index.
    size_t scpt = FindChunk(std::vector<uint8_t>(g_GameData.data, g_GameData.data + g_GameData.size), "SCPT");
    // FindChunk gives the offset of the chunk's body, and 0 stands for not found; a body can't
    // start at 0 because the file begins with the FORM tag.
    ASSERT_NE(scpt, 0u);
    // The body is a count followed by entry offsets, so the word at +4 leads to entry 0. That
    // entry holds the offset of its name, then its code index.
    uint32_t entry = Word(std::vector<uint8_t>(g_GameData.data, g_GameData.data + g_GameData.size), scpt + 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(g_GameData.data + Package_Load32(g_GameData.data, entry)), "main");
    EXPECT_EQ(Package_Load32(g_GameData.data, entry + 4), 0u);
    // The code records see the same entries.
    ASSERT_EQ(g_CodePackage.entryCount, 2);
    // Both tables must lead to the same address inside the loaded block: the code records point
    // into it and don't hold a copy.
    EXPECT_EQ(g_CodePackage.entries[1].data, g_GameData.data + g_PackageCode.code[1].bytecode);
}

// Each use of a variable holds its id afterwards, with the flag bits the
// code gave it; each call holds the function's id.
TEST_P(PackageLoad, ReferenceChainsAreBound) {
    const int32_t version = GetParam();
    PackageDesc d = SmallGame(version);
    ASSERT_TRUE(Load(d)) << Loader_Error();
    // Reads the operand of the instruction that starts at byte `at` of a code entry: the entry's
    // bytecode is an offset into the file, and the operand follows the four-byte instruction word.
    auto operand = [&](int code, uint32_t at) {
        return Package_Load32(g_GameData.data, g_PackageCode.code[code].bytecode + at + 4);
    };
    // Instance slot 0 is "score" in the shared layout; older packages number by name.
    const uint32_t score = version > 14 ? 100000 : 100000 + 5;
    const uint32_t lives = version > 14 ? 100000 : 100000 + 5;
    for (const CodeRef& r : d.code[0].refs) {
        SCOPED_TRACE(r.name);
        uint32_t w = operand(0, r.at);
        // A call's operand is the function id alone, so the whole word is compared, while a
        // variable's operand shares its word with flag bits.
        if (r.kind == CodeRef::Function) { EXPECT_EQ(w, 17u); continue; }
        uint32_t id = r.name == "score" ? score : r.name == "lives" ? lives : 3;
        // The low 28 bits hold the id and the top four the flags, so the two parts are checked
        // separately.
        EXPECT_EQ(w & 0x0FFFFFFFu, id);
        // The older layout's distance field reaches into bit 28.
        uint32_t top = version > 14 ? r.flagBits : (r.flagBits & 0xE0000000u);
        // In the older layout bit 28 must come back clear even if the code's flags had it set, as
        // only bits 29 to 31 survive there.
        EXPECT_EQ(w & 0xF0000000u, top);
    }
    EXPECT_EQ(operand(1, 0), 17u);
    EXPECT_EQ(operand(1, 8) & 0x0FFFFFFFu, score);
    // Only the shared layout brings variable counts and names of locals with it; an older package
    // must leave the instance count at 0.
    if (version > 14) {
        EXPECT_EQ(g_VariableGlobalCount, 1);
        EXPECT_EQ(g_VariableInstanceCount, 1);
        ASSERT_EQ(LocalNamesSeen().size(), 1u);
        EXPECT_EQ(LocalNamesSeen()[0], "gml_Script_main: i");
    } else {
        EXPECT_EQ(g_VariableInstanceCount, 0);
    }
}

// Format 14 is the last with the older layout; 15 and 16 use the shared one, which the tests tell
// apart with `version > 14`.
INSTANTIATE_TEST_SUITE_P(Layouts, PackageLoad, ::testing::Values(14, 15, 16),
                         [](const auto& info) { return "format" + std::to_string(info.param); });

// The interpreter runs code straight from the loaded package, its strings
// from the package's string table.
TEST_P(PackageLoad, LoadedCodeRuns) {
    PackageDesc d;
    d.header.version = GetParam();
    // The code uses string 1, so an operand that was lost and read as 0 would return "unused" and
    // fail the text check.
    d.strings = {"unused", "from the package"};
    CodeDesc c;
    c.name = "gml_Script_text";
    Put(c.bytes, 0xC0060000); Put(c.bytes, 1);  // push.s 1
    // The string becomes a variable-typed value here, the type that the ret.v after it takes.
    Put(c.bytes, 0x07560000);                   // conv.s.v
    Put(c.bytes, 0x9C050000);                   // ret.v
    d.code.push_back(c);
    ASSERT_TRUE(Load(d)) << Loader_Error();
    CCode* code = MEM_NEW(CCode, 0, false);
    RValue result;
    // The result starts as a real, so finding a string afterwards shows that the code stored its
    // return value.
    RValue_InitReal(&result, 0.0);
    EXPECT_TRUE(Code_Execute(code, nullptr, nullptr, &result, 0));
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.val.str->text, "from the package");
    // The result holds a string, so it has to be freed as a value; the code object is released
    // separately.
    RValue_Free(&result);
    MEM_DELETE(code);
}

TEST_F(PackageTest, InstanceCountZeroIsTakenAsTwo) {
    PackageDesc d = SmallGame(15);
    // Drops the variable uses of instance kind -1 and keeps the function calls and other
    // variables. No instance variable is then described, so the written count is zero, which the
    // loader must turn into 2.
    for (auto& c : d.code) {
        std::vector<CodeRef> keep;
        for (const auto& r : c.refs)
            if (r.kind == CodeRef::Function || r.instanceKind != -1) keep.push_back(r);
        c.refs = keep;
    }
    ASSERT_TRUE(Load(d)) << Loader_Error();
    EXPECT_EQ(g_VariableInstanceCount, 2);
}

TEST_F(PackageTest, UnknownNamesStopTheLoad) {
    PackageDesc d = SmallGame(15);
    // Reference 0 of code 1 is its function call. Renaming it in the description leaves the rest
    // of the package well formed, so the name is the sole cause of the failure.
    d.code[1].refs[0].name = "no_such_function";
    EXPECT_FALSE(Load(d));
    EXPECT_STREQ(Loader_Error(), "Error on load\nUnable to find function no_such_function\n");
    // A load that fails partway can leave the package block in memory, so it is released before
    // the next one. The description is also rebuilt, or the bad function name would stop the
    // second load first.
    Game_FreeData();
    d = SmallGame(15);
    d.code[0].refs[3].name = "no_such_builtin";  // the builtin-kind use
    EXPECT_FALSE(Load(d));
    EXPECT_STREQ(Loader_Error(), "Error on load\nUnable to find variable no_such_builtin\n");
}

// The older numbering, row by row, as the package format defines it.
TEST(OldOpcodes, RemapTableRowByRow) {
    // Indexed by old opcode, giving the new one. Old 1 to 16 move up by four, the six compares 17
    // to 22 share 21, 23 to 30 move down by one, and 0 and 31 stay.
    const uint8_t expected[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                  20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
    for (uint32_t old = 0; old < 32; ++old) {
        SCOPED_TRACE(old);
        uint8_t code[4];
        // Bits 29-31 and the type nibbles survive; bits 8-15 only change for compares.
        uint32_t word = 0xA0000000u | old << 24 | 0x00230000u | 0x4500u;
        // Bit 30, the mark of an operand that follows, is clear in 0xA0000000, so these four bytes
        // are a complete block.
        Package_Store32(code, 0, word);
        ASSERT_TRUE(Code_RemapBlock(code, 4));
        uint32_t now = Package_Load32(code, 0);
        EXPECT_EQ((now >> 24) & 0x1F, expected[old]);
        // The mask leaves out the five opcode bits and bits 8 to 15, the two places the remap may
        // change.
        EXPECT_EQ(now & 0xE0FF00FFu, word & 0xE0FF00FFu);
        // Six old compares became one opcode plus a kind from 1 to 6, so old 19 gives kind 3. For
        // other opcodes the 0x45 put in bits 8 to 15 must still be there.
        uint32_t compareKind = (old >= 17 && old <= 22) ? old - 16 : 0x45;
        EXPECT_EQ((now >> 8) & 0xFF, compareKind);
    }
}

// Checks that the remap takes operand sizes from the type nibble. The closing check relies on old
// opcode 0 remapping to itself: the first word is still push.d when the block is passed again, and
// a length of 8 leaves only 4 bytes for its 8-byte operand.
TEST(OldOpcodes, RemapStepsOverOperandsByType) {
    // push.d with an 8-byte operand whose bytes look like instructions,
    // then push.v with a 4-byte operand, then an old compare (19).
    std::vector<uint8_t> code;
    Put(code, 0x40000000);                // old push, operand, type 0 (double)
    // 0x13000000 would itself be old compare 19, so if the remap stopped on an operand it would
    // turn it into 0x15000300 and the checks below would see it.
    Put(code, 0x13000000); Put(code, 0x13000000);
    Put(code, 0x40050000);                // old push, type 5 (variable)
    Put(code, 0x13000000);
    Put(code, 0x13000000);                // old 19: compare kind 3
    ASSERT_TRUE(Code_RemapBlock(code.data(), uint32_t(code.size())));
    EXPECT_EQ(Word(code, 4), 0x13000000u);
    EXPECT_EQ(Word(code, 8), 0x13000000u);
    EXPECT_EQ(Word(code, 16), 0x13000000u);
    // The one real compare sits at byte 20, after 4 + 8 and 4 + 4 bytes. Opcode 19 becomes 21,
    // which is 0x15, and kind 3 goes into bits 8 to 15.
    EXPECT_EQ(Word(code, 20), 0x15000300u);
    // An operand that runs past the code is refused.
    EXPECT_FALSE(Code_RemapBlock(code.data(), 8));
}

TEST(OldOpcodes, WriterReversesTheRemapForEveryOldForm) {
    for (uint32_t now = 0; now < 32; ++now) {
        // Kinds 1 to 6 are the compares the older numbering had as opcodes of their own.
        // Combinations the writer can't express are skipped; the others must come back unchanged
        // through the loader's remap.
        for (uint32_t kind = 0; kind <= 6; ++kind) {
            uint32_t word = now << 24 | kind << 8, old = 0;
            if (!packagewriter::ToOldOpcode(word, old)) continue;
            uint8_t code[4];
            Package_Store32(code, 0, old);
            ASSERT_TRUE(Code_RemapBlock(code, 4));
            uint32_t loaded = Package_Load32(code, 0);
            // The older discard stays in slot 31, whose handler runs it as popz.
            if (now == SLOT_POPZ) EXPECT_EQ(VM_InstructionRunAs(uint8_t(loaded >> 24))->slot, SLOT_POPZ);
            else EXPECT_EQ(loaded, word) << now << " " << kind;
        }
    }
    uint32_t ignored;
    // The low five bits of 0x84 are 4, a value that no row of the remap table produces; 1 to 3 and
    // 30 are missing from it too.
    EXPECT_FALSE(packagewriter::ToOldOpcode(0x84000000, ignored));  // push.i has no older form
}

// One flags word and the switches it must lead to. The same bit meanings serve both layouts, and
// `version` is the package's format version, which decides whether bit 23 is honoured.
struct OptionsCase {
    const char* name;
    bool newLayout;
    uint32_t flags;
    int32_t version;
    bool cursor, altEnter, pause, newAudio, fatal, bit23;
};

TEST_F(PackageTest, OptionsInBothLayouts) {
    const OptionsCase cases[] = {
        {"new defaults", true, 0x00057E10, 15, true, true, false, false, false, false},
        {"new all", true, 0x03FFFFFF, 15, true, true, true, true, true, true},
        {"new none", true, 0, 15, false, false, false, false, false, false},
        {"new format 4 ignores bit 23", true, 0x00800000, 4, false, false, false, false, false, false},
        {"old all", false, 0x03FFFFFF, 14, true, true, true, true, true, true},
        {"old pause only", false, 1u << 15, 14, false, false, true, false, false, false},
        {"old format 4 ignores word 34", false, 0x00800000, 4, false, false, false, false, false, false},
    };
    // Each case writes its own package and frees it at the end, so the switches of one case can't
    // be taken for those of the next. Colour, resolution and text are the same throughout and must
    // survive either layout.
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        PackageDesc d = SmallGame(c.version);
        d.code.clear(), d.scripts.clear(), d.objects.clear(), d.rooms.clear();
        d.options.newLayout = c.newLayout;
        d.options.flags = c.flags;
        d.options.windowColour = 0x123456;
        d.options.resolution = 3;
        d.options.text26 = "a text";
        ASSERT_TRUE(Load(d)) << Loader_Error();
        EXPECT_EQ(g_GameOptions.showCursor, c.cursor);
        EXPECT_EQ(g_GameOptions.altEnterFullScreen, c.altEnter);
        EXPECT_EQ(g_GameOptions.pauseWhenBehind, c.pause);
        EXPECT_EQ(g_NewAudio, c.newAudio);
        EXPECT_EQ(g_GameOptions.errorsFatal, c.fatal);
        EXPECT_EQ(g_GameOptions.option34, c.bit23);
        EXPECT_EQ(g_GameOptions.windowColour, 0x123456u);
        EXPECT_EQ(g_GameOptions.resolution, 3);
        EXPECT_STREQ(g_GameOptions.text26, "a text");
        ASSERT_EQ(g_GameOptions.constantCount, 2);
        EXPECT_STREQ(g_GameOptions.constantNames[1], "VersionMinor");
        EXPECT_STREQ(g_GameOptions.constantValues[0], "2");
        // Both version numbers are parsed from the text of the package's constants. "2" gives 2,
        // and text that isn't a number gives 0 without failing the load.
        EXPECT_EQ(g_GameOptions.versionMajor, 2);
        EXPECT_EQ(g_GameOptions.versionMinor, 0);  // "abc"
        Game_FreeData();
    }
}

TEST_F(PackageTest, OptionsDefaultsWithoutChunkAndWithUnknownLayout) {
    PackageDesc d = SmallGame(15);
    d.options.present = false;
    ASSERT_TRUE(Load(d)) << Loader_Error();
    EXPECT_TRUE(g_GameOptions.showCursor);
    EXPECT_TRUE(g_GameOptions.altEnterFullScreen);
    EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
    EXPECT_EQ(g_GameOptions.constantCount, 0);
    Game_FreeData();

    d.options.present = true;
    d.options.layoutVersion = 3;
    // With flags 0 an accepted chunk would hide the cursor. It still being shown is what proves
    // that layout 3 was turned away, although the load itself succeeds.
    d.options.flags = 0;
    ASSERT_TRUE(Load(d)) << Loader_Error();
    EXPECT_TRUE(g_GameOptions.showCursor);  // refused: defaults stay
    EXPECT_EQ(g_GameOptions.constantCount, 0);
}

TEST_F(PackageTest, InAWindowForcesFullScreenOff) {
    PackageDesc d = SmallGame(15);
    // Bit 0 asks for full screen. The windowed switch acts while the options are read, which is
    // why it can be cleared before the result is checked.
    d.options.flags = 1;
    g_ForceWindowed = true;
    ASSERT_TRUE(Load(d)) << Loader_Error();
    g_ForceWindowed = false;
    EXPECT_FALSE(g_GameOptions.fullScreen);
}

TEST_F(PackageTest, ChunksOfLaterReadersArePassedOverAndUnknownOnesFail) {
    PackageDesc d = SmallGame(15);
    d.rawChunks.push_back({"SPRT", {0, 0, 0, 0}});
    d.rawChunks.push_back({"SOND", {0, 0, 0, 0}});
    ASSERT_TRUE(Load(d)) << Loader_Error();
    Game_FreeData();

    // An unknown tag in the middle: the chunks after it are still read.
    std::vector<uint8_t> bytes = Bytes(d);
    size_t optn = FindChunk(bytes, "OPTN");
    ASSERT_NE(optn, 0u);
    // The body offset minus 8 is the chunk's tag, and its length word lies between them. Only the
    // tag changes, so the length still leads the loader to the next chunk.
    SetWord(bytes, optn - 8, ChunkTag("ZZZZ"));
    // The load steps are called one by one to show which of them fails: opening the file and
    // Code_Load succeed, and LoadGameData reports the unknown tag.
    ASSERT_TRUE(RunnerLoadGame(WriteFile(bytes).c_str()));
    ASSERT_TRUE(Code_Load()) << Loader_Error();
    EXPECT_FALSE(LoadGameData());
    EXPECT_NE(std::strstr(Loader_Error(), "\"ZZZZ\""), nullptr);
    // FUNC, after the unknown chunk, was still bound.
    EXPECT_EQ(Package_Load32(g_GameData.data, g_PackageCode.code[1].bytecode + 4), 17u);
}

TEST_F(PackageTest, ByteSwappedFormTagIsAccepted) {
    std::vector<uint8_t> bytes = Bytes(SmallGame(15));
    // Only the four letters of the tag are reversed; the lengths and chunk bodies keep their byte
    // order.
    SetWord(bytes, 0, ChunkTag("MROF"));
    EXPECT_TRUE(Load(bytes)) << Loader_Error();
}

int32_t g_TexturesMade = 0;
// Stands in for real texture creation with ids that tell their origin: 40 plus the first data
// byte, or 99 when there is no data.
int32_t FakeTexture(const uint8_t* data, uint64_t, bool) {
    ++g_TexturesMade;
    return data ? 40 + data[0] : 99;
}

TEST_F(PackageTest, TexturePageEntriesTakeTheTextureIds) {
    PackageDesc d = SmallGame(15);
    d.textures = {{1, 2, 3}, {}, {7}};
    // Entry by entry: texture 0 starts with 1 and gives 41, texture 2 starts with 7 and gives 47,
    // 5 names no texture and stays 5, and texture 1 is empty and gives 99.
    d.texturePageTextures = {0, 2, 5, 1};
    TXTR_SetTextureMaker(FakeTexture);
    g_TexturesMade = 0;
    bool loaded = Load(d);
    // Taken out before the assertion, which may leave the test, so that the fake maker can't stay
    // installed for later loads.
    TXTR_SetTextureMaker(nullptr);
    ASSERT_TRUE(loaded) << Loader_Error();
    EXPECT_EQ(g_TexturesMade, 3);
    std::vector<uint8_t> bytes(g_GameData.data, g_GameData.data + g_GameData.size);
    size_t tpag = FindChunk(bytes, "TPAG");
    // The TPAG body is a count and then entry offsets. The texture id is a signed 16-bit value at
    // byte 20 of the entry, so the word read there is cut to its low half.
    auto texture = [&](int i) { return int16_t(Word(bytes, Word(bytes, tpag + 4 + 4 * size_t(i)) + 20)); };
    EXPECT_EQ(texture(0), 41);
    EXPECT_EQ(texture(1), 47);
    EXPECT_EQ(texture(2), 5);  // no such texture: logged and left
    EXPECT_EQ(texture(3), 99);
}

TEST_F(PackageTest, DebugFileGivesLinesAndSources) {
    PackageDesc d = SmallGame(15);
    std::string path = WriteFile(Bytes(d));
    // DBGI: code 0 has a line table of 4 words; code 1 none. SCPT: code 0's text.
    std::vector<uint8_t> dbg;
    // The FORM length is written as 0 and filled in once the size is known. Offsets in the tables
    // count from the start of the file, so inserting a word anywhere shifts the numbers used
    // below.
    Put(dbg, ChunkTag("FORM")); Put(dbg, 0);
    Put(dbg, ChunkTag("DBGI")); Put(dbg, 12);
    // A count of 2, then one offset per code entry: 36 is the first word of the LINE body, and 0
    // means no table.
    Put(dbg, 2); Put(dbg, 36); Put(dbg, 0);
    Put(dbg, ChunkTag("LINE")); Put(dbg, 20);
    // The first word is the number of words that follow. The table handed out starts after it, so
    // lines[2] is the 8.
    Put(dbg, 4); Put(dbg, 0); Put(dbg, 0); Put(dbg, 8); Put(dbg, 5);
    Put(dbg, ChunkTag("SCPT")); Put(dbg, 12);
    // Offset 84 is the DATA body, whose single word 88 points at the text directly behind it.
    Put(dbg, 2); Put(dbg, 84); Put(dbg, 0);
    Put(dbg, ChunkTag("DATA")); Put(dbg, 12);
    Put(dbg, 88);  // the record: its text's offset
    const char text[] = "x = 1;\n";
    // Looping over the array takes in its terminating zero: 8 bytes of text plus the offset word
    // make up the 12 given as the chunk's length.
    for (char c : text) dbg.push_back(uint8_t(c));
    while (dbg.size() % 4) dbg.push_back(0);
    // The FORM length leaves out the tag and the length word, so a file of 96 bytes states 88.
    SetWord(dbg, 4, uint32_t(dbg.size() - 8));
    WriteFile(dbg, "data.qbdebug");
    ASSERT_TRUE(Runner_LoadPackage(path.c_str())) << Loader_Error();
    int32_t words = 0;
    const int32_t* lines = DebugInfo_LineTable(0, &words);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(words, 4);
    EXPECT_EQ(lines[2], 8);
    EXPECT_EQ(DebugInfo_LineTable(1, &words), nullptr);
    // Code 1 has no table and index 7 is beyond the two entries; both give null.
    EXPECT_EQ(DebugInfo_LineTable(7, &words), nullptr);
    EXPECT_STREQ(DebugInfo_SourceText(0), "x = 1;\n");
    EXPECT_EQ(DebugInfo_SourceText(1), nullptr);
    Game_FreeData();

    // Damaged tables: the debug file is ignored as a whole; the game loads.
    const struct {
        const char* name;
        // Byte offset of the word to overwrite: 36 is the line table's word count, 20 the offset
        // of code 0's table and 84 the offset of the source text.
        size_t at;
        uint32_t word;
    } damage[] = {
        {"line table longer than the file", 36, 1000},
        {"line table of negative length", 36, 0xFFFFFFFFu},
        {"line table not word-aligned", 20, 38},
        {"line table past the end", 20, 0xFFFFFFF0u},
        {"source text past the end", 84, 0x7FFFFFF0u},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        // Starts from the intact bytes again, so each round holds a single damaged word. Both
        // lookups must then give null, even the one whose own table was fine.
        std::vector<uint8_t> bad = dbg;
        SetWord(bad, d.at, d.word);
        WriteFile(bad, "data.qbdebug");
        ASSERT_TRUE(Runner_LoadPackage(path.c_str())) << Loader_Error();
        EXPECT_EQ(DebugInfo_LineTable(0, &words), nullptr);
        EXPECT_EQ(DebugInfo_SourceText(0), nullptr);
        Game_FreeData();
    }

    // A debug file whose FORM length is wrong gives no tables; the game still loads.
    SetWord(dbg, 4, uint32_t(dbg.size()));
    WriteFile(dbg, "data.qbdebug");
    ASSERT_TRUE(Runner_LoadPackage(path.c_str())) << Loader_Error();
    EXPECT_EQ(DebugInfo_LineTable(0, &words), nullptr);
    EXPECT_EQ(DebugInfo_SourceText(0), nullptr);
}

// The file is read into one block and patched there: what the loader keeps
// besides that block is its small indexes, not a second copy.
TEST_F(PackageTest, PackageIsHeldOnceWithoutACopy) {
    PackageDesc d = SmallGame(15);
    // Four mebibytes of filler make the package far larger than the 64 KiB allowed for indexes, so
    // a second copy could not hide under that limit.
    d.rawChunks.push_back({"DAFL", std::vector<uint8_t>(4 << 20, 0x5A)});
    std::vector<uint8_t> bytes = Bytes(d);
    std::string path = WriteFile(bytes);
    int64_t before = MemoryManager::BytesInUse();
    ASSERT_TRUE(Runner_LoadPackage(path.c_str())) << Loader_Error();
    EXPECT_EQ(g_GameData.size, bytes.size());
    EXPECT_FALSE(MemoryManager::IsAllocated(g_GameData.data + 64));  // tables see package pointers as such
    // What remains after taking off the file's size is the loader's own tables. A negative result
    // would mean the package block wasn't counted as memory in use.
    int64_t held = MemoryManager::BytesInUse() - before - int64_t(bytes.size());
    EXPECT_GE(held, 0);
    EXPECT_LT(held, 64 * 1024);
}

TEST_F(PackageTest, MissingFileIsAClearError) {
    EXPECT_FALSE(Runner_LoadPackage(Path("nothing.win").c_str()));
    EXPECT_NE(std::strstr(Loader_Error(), "Unable to find game!!"), nullptr);
    EXPECT_FALSE(Runner_LoadPackage(""));
}

TEST_F(PackageTest, OptionsIniBesideThePackage) {
    // The ini settings live in globals, so they are put back to a known state before the load and
    // again at the end.
    Options_ResetIni();
    g_VMTrace = false;
    g_DebugOverlayFlags = 0;
    std::string ini = "[Windows]\nDebug=1\n[DEFAULT]\nOrientPortrait=0\nTrace = 1\ndebugIP=192.168.0.2:6502\n";
    WriteFile(std::vector<uint8_t>(ini.begin(), ini.end()), "options.ini");
    // The load itself picks up options.ini from the package's folder. "Trace = 1" also checks that
    // blanks around the equals sign are accepted.
    ASSERT_TRUE(Load(SmallGame(15))) << Loader_Error();
    EXPECT_FALSE(g_OptionsIni.orientPortrait);
    EXPECT_TRUE(g_OptionsIni.orientLandscape);  // absent: true
    EXPECT_TRUE(g_VMTrace);
    EXPECT_EQ(g_DebugOverlayFlags, 0);  // only section DEFAULT counts
    EXPECT_STREQ(g_OptionsIni.debugAddress, "192.168.0.2");
    EXPECT_EQ(g_OptionsIni.debugPort, 6502);
    // The new debugger is chosen by a port after the address. The next text gives an address
    // alone, and the port must return to 0 instead of keeping the earlier one.
    EXPECT_TRUE(g_OptionsIni.newDebugger);
    Options_ReadIniText("[DEFAULT]\ndebugIP=10.0.0.1\n");
    EXPECT_STREQ(g_OptionsIni.debugAddress, "10.0.0.1");
    EXPECT_EQ(g_OptionsIni.debugPort, 0);
    EXPECT_FALSE(g_OptionsIni.newDebugger);
    g_VMTrace = false;
    Options_ReadIniText("[DEFAULT]\nDebug=1\n");
    EXPECT_EQ(g_DebugOverlayFlags, 2);
    EXPECT_TRUE(g_DebugMode);  // a debug run, as with "-debug"
    // An explicit 0 switches the debug run off again; it isn't treated as though the key were
    // absent.
    Options_ReadIniText("[DEFAULT]\nDebug=0\n");
    EXPECT_FALSE(g_DebugMode);
    g_DebugOverlayFlags = 0;
    Options_ResetIni();
}

}  // namespace
}  // namespace packagetest
