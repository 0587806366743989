// The stack-shaping forms: dup in its count, reach-below and swap forms,
// the value-first store, the debugger's string push and the string popz.
// Counted duplicates are checked by the block count the test main compares.
#include <gmock/gmock.h>

#include "Files/Code/VMStack.h"
#include "VMTestSupport.h"

using testing::HasSubstr;

namespace {

class StackForms : public VMTest {};

// Three string values a, b, c with c on top.
const char* const kThreeValues = R"(
    push.s "a"
    conv.s.v
    push.s "b"
    conv.s.v
    push.s "c"
    conv.s.v
)";

struct DupCase {
    const char* dup;
    int depth;             // values on the stack after the dup
    const char* expected;  // the log of them all, top first
};

TEST_F(StackForms, DupCopiesCountsReachesBelowAndSwaps) {
    const DupCase cases[] = {
        {"dup.v 0", 4, "c,c,b,a;"},
        {"dup.v 1", 5, "c,b,c,b,a;"},      // two entries, in their order
        {"dup.v 2", 6, "c,b,a,c,b,a;"},
        {"dup.v 32769", 4, "b,c,b,a;"},    // bit 15: the entry one below the top
        {"dup.v 32770", 4, "a,c,b,a;"},
        {"dup.v 274", 3, "b,a,c;"},        // swap: the top one moves below the next two
        {"dup.v 289", 3, "a,c,b;"},        // swap: the top two move below the next one
    };
    for (const DupCase& c : cases) {
        g_TestLog.clear();
        VMRunResult r = Run(std::string(".code main\n") + kThreeValues + "    " + c.dup + "\n    call.i t_log " +
                            std::to_string(c.depth) + "\n    ret.v\n");
        ASSERT_EQ(r.loadError, "") << c.dup;
        EXPECT_EQ(r.report, "") << c.dup;
        EXPECT_EQ(g_TestLog, c.expected) << c.dup;
    }
}

TEST_F(StackForms, DupOfTypedEntriesKeepsTheirType) {
    VMRunResult r = Run(R"(
.code main
    push.i 20
    push.i 22
    dup.i 1
    add.i.i
    add.i.i
    add.i.i
    push.s "x"
    dup.s 0
    add.s.s
    conv.s.v
    call.i t_log 1
    popz.v
    conv.i.v
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(g_TestLog, "xx;");
    EXPECT_EQ(r.value, "real:84");
}

TEST_F(StackForms, SwapOfTypedEntriesIsReportedAndTheStackStays) {
    VMRunResult r = Run(R"(
.code main
    push.i 1
    push.i 2
    dup.i 0 imm=0x100
    sub.i.i
    conv.i.v
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_THAT(r.report, HasSubstr("Argument type 2 currently unhandled by DoDup swap mode"));
}

TEST_F(StackForms, ValueFirstStoreTakesTheValueFromUnderTheTarget) {
    // pop.i: the value was pushed before the instance and the index.
    VMRunResult r = Run(R"(
.code main
    .locals arr
    push.i 3
    push.d 9
    conv.d.v
    pop.i.v local.arr[]
    push.s "dropped"
    popz.s
    push.i 3
    push.v local.arr[]
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.value, "real:9");
}

TEST_F(StackForms, DebuggerStringsPushNullOutsideTheDebugger) {
    VMRunResult r = Run(".code main\n    push.ds #0\n    conv.s.v\n    ret.v\n");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.value, "string:<null>");
}

// A value pushed onto the stack: a string or an array gains a count, the
// entry owns nothing, and an array without a holder is left without one (an
// entry is no lasting holder: its identity must not outlive it).
TEST_F(StackForms, APushCountsItsValueAndHoldsNoArray) {
    RValue text;
    RValue_InitString(&text, "kept");
    text.flags |= VALUE_FLAG_OWNED;
    RValue array;
    RValue_InitUndefined(&array);
    array.kind = VALUE_ARRAY;
    array.val.arr = RefArray_New(nullptr);
    for (RValue* value : {&text, &array}) {
        alignas(16) uint8_t slot[16];
        VM_CopyValueTo(slot, value);
        RValue copy;
        memcpy(&copy, slot, sizeof copy);
        EXPECT_EQ(copy.kind, value->kind);
        EXPECT_EQ(copy.val.v64, value->val.v64);
        EXPECT_EQ(copy.flags & VALUE_FLAG_OWNED, 0u);
        if (value == &text) EXPECT_EQ(text.val.str->count, 2);
        RValue_Free(&copy);
    }
    EXPECT_EQ(array.val.arr->owner, nullptr);
    EXPECT_EQ(array.val.arr->count, 1);
    RValue_Free(&text);
    RValue_Free(&array);
}

}  // namespace
