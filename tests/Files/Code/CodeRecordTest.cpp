// Code records built from the package's code entries, and the code array.
#include <gtest/gtest.h>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "VMTestSupport.h"

namespace {

// Checks how a package entry becomes a runnable record and what Code_Execute leaves in its result.
// The first two tests point g_CodePackage at arrays on their own stack, add records by entry index
// and run them through Code_GetRecord, while the last builds a CCode directly. TearDown therefore
// frees the records and clears the package before the base teardown runs.
class CodeRecords : public VMTest {
protected:
    void TearDown() override {
        Code_FreeRecords();
        g_CodePackage = CodePackage{};
        VMTest::TearDown();
    }
};

TEST_F(CodeRecords, TakeTheirBytesFromThePackageEntry) {
    // A shared block: the record starts at its entry's offset inside it.
    uint8_t block[] = {0x00, 0x00, 0x00, 0x01,   // not an instruction: another record's bytes
                       0x05, 0x00, 0x0F, 0xC0,   // push.e 5
                       0x00, 0x00, 0x02, 0x9C};  // ret.i
    // The trailing 4 is the offset into the block. It skips the first word, so execution starts at
    // push.e 5 and ret.i hands back 5.
    CodePackageEntry entries[2] = {{"csl_Script_five", block, sizeof block, 0, 0, 4}, {}};
    g_CodePackage.entryCount = 2;
    g_CodePackage.entries = entries;
    int32_t before = g_CodeListCount;
    int32_t at = Code_AddRecord(0, false);
    // Index -1 adds nothing: the count grows by one for both calls together, and the returned
    // handle looks up as null.
    int32_t none = Code_AddRecord(-1, false);
    CCode* code = Code_GetRecord(at);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(Code_GetRecord(none), nullptr);
    EXPECT_EQ(Code_GetRecord(99), nullptr);
    EXPECT_EQ(g_CodeListCount, before + 1);
    EXPECT_STREQ(code->name, "csl_Script_five");
    EXPECT_EQ(code->startOffset, 4);
    EXPECT_EQ(code->kind, CODE_KIND_RUNNABLE);
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:5");
    RValue_Free(&result);
}

TEST_F(CodeRecords, AnIndexWithoutEntryRunsNothing) {
    CodePackageEntry entries[1] = {};
    g_CodePackage.entryCount = 1;
    g_CodePackage.entries = entries;
    // Index 5 lies past the single entry, yet a record is still made, without bytecode. The second
    // argument selects the flagged kind.
    CCode* code = Code_GetRecord(Code_AddRecord(5, true));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->bytecode, nullptr);
    EXPECT_EQ(code->kind, CODE_KIND_RUNNABLE_FLAGGED);
    RValue result;
    // Starting from 7 shows that running an empty record succeeds and leaves the result untouched.
    RValue_InitReal(&result, 7.0);
    EXPECT_TRUE(Code_Execute(code, nullptr, nullptr, &result, 0));
    EXPECT_EQ(VMDescribe(result), "real:7");
}

TEST_F(CodeRecords, ValueRecordsYieldTheirValue) {
    CCode value(-1, false);
    // The kind decides what Code_Execute does: a value record needs no bytecode and yields its
    // stored value.
    value.kind = CODE_KIND_VALUE;
    RValue_InitString(&value.value, "stored");
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(&value, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "string:stored");
    RValue_Free(&result);
}

}  // namespace
