// The PATH chunk through written packages: paths, empty slots and names
// reach the path table; damaged or hostile entries are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Constants.h"
#include "Files/Code/ScriptError.h"
#include "Files/Path/PathTable.h"
#include "Files/Run/RunnerFlags.h"
#include "tests/Files/Runner/PackageFixture.h"
#include "tools/PackageWriter/PackageText.h"

namespace {

using namespace packagetest;

// Turns description text into packages, loads them and checks the global path table, or checks the
// parser's error messages. The helper puts a format 16 header before the given path sections and
// parses the result; Load from PackageTest then writes and reads the package, after which the
// tests work through the Path_ functions by index. The helper uses EXPECT because ASSERT can't be
// used in a function that returns a value, so a bad description is recorded as a failure and the
// test goes on.
PackageDesc Describe(const std::string& paths) {
    PackageDesc d;
    std::string error;
    EXPECT_TRUE(ParseDescription("[header]\nversion = 16\n" + paths, ".", d, error)) << error;
    return d;
}

// Three slots in file order: a closed square at 0, an empty slot at 1 and an open smooth curve at
// 2. The tests below rely on these indices.
const char* const kTwoPaths = R"(
[path path_square]
point = 0 0
point = 100 0
point = 100 100
point = 0 100

[path path_gone]
empty = true

[path path_curve]
kind = smooth
closed = false
precision = 20
point = 0 0 100
point = 150 0 50
point = 150 150 100
)";

TEST_F(PackageTest, PathsReachTheTable) {
    Path_Init();
    ASSERT_TRUE(Load(Describe(kTwoPaths))) << Loader_Error();
    // The empty slot is counted, which keeps path_curve at index 2; its name isn't kept, so
    // looking it up gives -1.
    ASSERT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Find("path_gone"), -1);
    EXPECT_EQ(Path_Find("path_curve"), 2);
    EXPECT_EQ(Path_Find("PATH_CURVE"), -1);

    CPath* square = Path_Data(Path_Find("path_square"));
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->GetClosed());
    EXPECT_EQ(square->GetKind(), 0);
    EXPECT_FLOAT_EQ(square->GetLength(), 400);
    // Positions are fractions of the whole length. 0.625 of 400 is 250: two full sides of 100,
    // then 50 along the third, which runs from (100, 100) to (0, 100).
    EXPECT_FLOAT_EQ(square->GetX(0.625f), 50);
    EXPECT_FLOAT_EQ(square->GetY(0.625f), 100);

    CPath* curve = Path_Data(2);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetKind(), 1);
    EXPECT_FALSE(curve->GetClosed());
    EXPECT_EQ(curve->GetPrecision(), 8);  // a stored 20 is kept in range
    EXPECT_EQ(curve->GetControlPoint(1).speed, 50);
    // Smoothing adds points between the three control points, so the computed list must be longer
    // than they are.
    EXPECT_GT(curve->GetComputedCount(), 3);

    // Path names resolve for asset_get_index once the table is set up.
    RValue index;
    RValue_InitUndefined(&index);
    EXPECT_TRUE(Code_Constant_Resolve("path_curve", index));
    EXPECT_EQ(index.val.real, 2);
    EXPECT_FALSE(Code_Constant_Resolve("path_gone", index));
    // The finder is shared by the whole process, so it is removed before the table it searches is
    // emptied.
    Code_Constant_SetFinder(ConstantResource::Path, nullptr);

    // Freeing the game data empties the table.
    Game_FreeData();
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(PackageTest, PathsThatCannotBeReadAreRefused) {
    struct Case {
        const char* what;
        std::string description;
        const char* reason;
    };
    // The parser accepts both numbers, as Describe expects it to succeed; the refusal comes from
    // the loader.
    const Case cases[] = {
        {"nan x", "[path p]\npoint = nan 0\n", "not a finite number"},
        {"infinite speed", "[path p]\npoint = 0 0\npoint = 1 1 inf\n", "point 1 of path 0 is not a finite number"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(Describe(c.description))) << c.what;
        EXPECT_NE(std::string(Loader_Error()).find(c.reason), std::string::npos) << c.what << ": " << Loader_Error();
        EXPECT_EQ(Path_Count(), 0) << c.what;  // nothing half-read is left
    }

    // A count of points that runs past the file, and a negative count.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 2u}) {
        std::vector<uint8_t> bytes = Bytes(Describe("[path p]\npoint = 1 2\npoint = 3 4\n"));
        size_t body = FindChunk(bytes, "PATH");
        ASSERT_NE(body, 0u);
        // The PATH body is a count followed by entry offsets, so this is the offset of the only
        // path. Its point count is the word at byte 16 of the entry.
        uint32_t entry = Word(bytes, body + 4);
        SetWord(bytes, entry + 16, count);
        // Two is the true count, so in this round the write above changes nothing and the entry
        // offset is damaged instead. It leaves only 2 bytes before the end, too few for a single
        // word.
        if (count == 2u) {
            // The entry offset itself past the end of the file.
            SetWord(bytes, body + 4, uint32_t(bytes.size()) - 2);
        }
        EXPECT_FALSE(Load(bytes)) << count;
        EXPECT_NE(std::string(Loader_Error()).find("damaged"), std::string::npos) << Loader_Error();
        EXPECT_EQ(Path_Count(), 0);
    }
}

// Checks the description parser alone. Lines are counted from 1 with the section line included,
// and the whole message has to match.
TEST(PackageWriterPaths, BadPathLinesAreReportedByLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"[path p]\npoint = 1\n", "line 2: point = X Y [SPEED]"},
        {"[path p]\npoint = 1 two\n", "line 2: point: not a number: two"},
        {"[path p]\ncurve = 1\n", "line 2: unknown path key: curve"},
        {"[path]\n", "line 1: the section [path] needs a name"},
    };
    for (const auto& [text, message] : cases) {
        PackageDesc d;
        std::string error;
        EXPECT_FALSE(ParseDescription(text, ".", d, error)) << text;
        EXPECT_EQ(error, message);
    }
}

TEST_F(PackageTest, PathTableEditsKeepIndices) {
    ASSERT_TRUE(Load(Describe(kTwoPaths))) << Loader_Error();
    int32_t added = Path_Add();
    EXPECT_EQ(added, 3);
    // The name is made from the new slot's index, so it follows the table's size and not the
    // number of paths added.
    EXPECT_STREQ(Path_GetName(added), "__newpath3");
    EXPECT_EQ(Path_Data(added)->GetPointCount(), 0);

    int32_t copy = Path_Duplicate(0);
    EXPECT_EQ(copy, 4);
    EXPECT_STREQ(Path_GetName(copy), "__newpath4");
    EXPECT_FLOAT_EQ(Path_Data(copy)->GetLength(), 400);
    // An empty source and an index out of range both give -1, and neither adds a slot: the next
    // Path_Add returns 5.
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Duplicate(99), -1);

    // Deleting leaves a hole that is never reused.
    EXPECT_TRUE(Path_Delete(3));
    EXPECT_FALSE(Path_Delete(3));
    EXPECT_FALSE(Path_Delete(-1));
    EXPECT_EQ(Path_Add(), 5);

    // Assigning into an empty slot makes a path there; the name stays empty.
    EXPECT_TRUE(Path_Assign(1, 2));
    ASSERT_TRUE(Path_Exists(1));
    EXPECT_EQ(Path_Data(1)->GetKind(), 1);
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_FALSE(Path_Assign(1, 3));   // empty source
    EXPECT_FALSE(Path_Assign(17, 0));  // target out of range
    EXPECT_EQ(Path_Data(-1), nullptr);
    EXPECT_EQ(Path_Data(6), nullptr);
}

TEST_F(PackageTest, PathAssignedToItselfIsReported) {
    // Headless with the dialog off, the error is only recorded and the test isn't held up by a
    // message box.
    g_Headless = true;
    g_ShowErrorDialog = false;
    g_ErrorsNonFatal = false;
    ASSERT_TRUE(Load(Describe(kTwoPaths))) << Loader_Error();
    float before = Path_Data(0)->GetLength();
    EXPECT_FALSE(Path_Assign(0, 0));
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find("ERROR: Can not assign a path to itself!"), std::string::npos);
    EXPECT_FALSE(g_ErrorTerminating);  // not fatal
    EXPECT_EQ(Path_Data(0)->GetLength(), before);
    // The recorded error is a counted string in a global. Its reference is released and the
    // pointer cleared, so later code doesn't meet a stale error.
    RefString_Release(g_LastError);
    g_LastError = nullptr;
}

}  // namespace
