// The pre-decoded steps: which sequences become one, and that running
// through them gives exactly what running the bytecode word by word gives
// (results, reports, exits), for values each step takes and values it
// hands back to the instructions as written.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMFastElements.h"
#include "Files/Code/VMTranslate.h"
#include "VMStepsFixture.h"
#include "support/BenchProgram.h"

namespace {

// The summing benchmark counting to 5, its sum and its counter starting
// from the given lines.
std::string SumLoop(const std::string& sumStart = "push.d 0\n    conv.d.v",
                    const std::string& counterStart = "push.d 1\n    conv.d.v") {
    return BenchProgram("sum", {{"push.i 10000000", "push.i 5"},
                                {"push.d 0\n    conv.d.v\n    pop.v.v local.sum", sumStart + "\n    pop.v.v local.sum"},
                                {"push.d 1\n    conv.d.v\n    pop.v.v local.i", counterStart + "\n    pop.v.v local.i"}});
}

// The same program with its locals pushed by push.v and its constants by
// push.d (compared and combined as doubles).
std::string General(std::string program) {
    const std::pair<std::string, std::string> forms[] = {
        {"push.l.v local.", "push.v local."}, {"push.i 5\n    set.i.v", "push.d 5\n    set.d.v"},
        {"push.e 1\n    add.i.v", "push.d 1\n    add.d.v"}};
    for (const auto& [fast, general] : forms)
        for (size_t at = program.find(fast); at != std::string::npos; at = program.find(fast, at + general.size()))
            program.replace(at, fast.size(), general);
    return program;
}

TEST_F(Translation, CommonSequencesBecomeOneStep) {
    Load(SumLoop());
    std::vector<VMStep> steps = Steps("main");
    // Offsets: two 12+4+8-byte initialisations, then the loop at 48.
    const VMStep& test = steps[48 / 4];
    EXPECT_EQ(test.kind, STEP_LOCAL_COMPARE_BRANCH);
    EXPECT_EQ(test.first, 0);
    EXPECT_EQ(test.second, 5);
    EXPECT_EQ(test.outcomes, STEP_LESS | STEP_EQUAL);
    EXPECT_FALSE(test.branchIfTrue);
    EXPECT_EQ(test.next, 72);
    EXPECT_EQ(test.target, 128);  // done
    const VMStep& add = steps[72 / 4];
    EXPECT_EQ(add.kind, STEP_LOCALS_ADD_STORE);
    EXPECT_EQ(add.first, 1);
    EXPECT_EQ(add.second, 0);
    EXPECT_EQ(add.target, 1);
    EXPECT_EQ(add.next, 100);
    const VMStep& increment = steps[100 / 4];  // with the b back to the loop's test, and the test
    EXPECT_EQ(increment.kind, STEP_LOCAL_CONST_ADD_STORE_TEST_E);
    EXPECT_EQ(increment.second, 1);
    EXPECT_EQ(increment.jump, 48);
    EXPECT_EQ(steps[124 / 4].kind, STEP_PLAIN);  // b loop, where a branch may land

    Load(R"(
.script f
    push.v builtin.argument0
    push.e 2
    set.i.v gt
    bt big
    push.v builtin.argument0
    push.i 70000
    mul.i.v
    ret.v
big:
    push.e 0
    conv.i.v
    ret.v
.code main
.locals a i
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    ret.v
)");
    std::vector<VMStep> f = Steps("f");
    EXPECT_EQ(f[0].kind, STEP_ARG_COMPARE_BRANCH_E);
    EXPECT_EQ(f[0].outcomes, STEP_GREATER);
    EXPECT_TRUE(f[0].branchIfTrue);
    EXPECT_EQ(f[20 / 4].kind, STEP_ARG_CONST_MUL);
    EXPECT_EQ(f[20 / 4].second, 70000);
    std::vector<VMStep> main = Steps("main");
    EXPECT_EQ(main[0].kind, STEP_LOCAL_INDEX_ACCESS);
    EXPECT_EQ(main[20 / 4].kind, STEP_LOCAL_ELEMENT_STORE);
    EXPECT_EQ(main[20 / 4].array, 0);

    Load(R"(
.code main
.locals a i s
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    sub.v.v
    pop.v.v local.s
    push.l.v local.s
    ret.v
)");
    main = Steps("main");
    EXPECT_EQ(main[0].kind, STEP_LOCAL_ADD_ELEMENT_STORE);
    EXPECT_EQ(main[0].next, 40);
    EXPECT_EQ(main[40 / 4].kind, STEP_LOCAL_VALUE_INDEX_ACCESS);

    Load(R"(
.script g
    push.e 1
    conv.i.v
    ret.v
.code main
    push.e 2
    conv.i.v
    push.e 3
    conv.i.v
    call.i g 2
    call.i script_execute 1
    ret.v
)");
    main = Steps("main");
    EXPECT_EQ(main[16 / 4].kind, STEP_CALL_SCRIPT);
    EXPECT_EQ(main[16 / 4].second, 2);
    EXPECT_EQ(main[24 / 4].kind, STEP_PLAIN);  // a builtin: through the call handler
}

// The benchmark programs in their general forms (push.v local.x, push.v
// self.argument0, constants pushed and compared as doubles), with small
// bounds: the same steps as their fast twins, and the same results.
TEST_F(Translation, GeneralFormsBecomeTheStepsOfTheirFastTwins) {
    std::string sum = BenchProgram("sum_general", {{"push.d 10000000", "push.d 5"}});
    Load(sum);
    std::vector<VMStep> steps = Steps("main");
    // Offsets: two 12+4+8-byte initialisations, then the loop at 48.
    EXPECT_EQ(steps[48 / 4].kind, STEP_LOCAL_COMPARE_BRANCH_D);
    EXPECT_EQ(steps[48 / 4].constant, 5.0);
    EXPECT_EQ(steps[48 / 4].next, 76);
    EXPECT_EQ(steps[76 / 4].kind, STEP_LOCALS_ADD_STORE);
    EXPECT_EQ(steps[104 / 4].kind, STEP_LOCAL_CONST_ADD_STORE_TEST_D);
    EXPECT_EQ(steps[104 / 4].jump, 48);
    EXPECT_EQ(steps[140 / 4].kind, STEP_PUSH_LOCAL);  // push.v local.sum before the ret
    ExpectSameAsPlain(sum, "real:15");

    std::string fib = BenchProgram("fib_general", {{"push.d 27", "push.d 15"}});
    Load(fib);
    steps = Steps("fib");
    EXPECT_EQ(steps[0].kind, STEP_ARG_COMPARE_BRANCH_D);
    EXPECT_EQ(steps[40 / 4].kind, STEP_ARG_CONST_SUB_D);
    ExpectSameAsPlain(fib, "real:610");

    ExpectSameAsPlain(BenchProgram("array_general", {{"push.d 1000000", "push.d 50"}}), "real:1225");
    ExpectSameAsPlain(BenchProgram("concat_general", {{"push.d 100000", "push.d 4"}}), "string:xxxx");
}

TEST_F(Translation, LoopsOverLocalsOfEveryKindRunAsWritten) {
    const char* sums[] = {
        "push.d 0\n    conv.d.v", "push.e 3\n    conv.i.v", "push.s \"ab\"\n    conv.s.v",
        "push.e 7\n    conv.i.v\n    call.i t_int64 1", "push.e 7\n    conv.i.v\n    call.i t_int32 1", "call.i t_undefined 0",
        "call.i t_array 0", "push.e 1\n    conv.i.v\n    call.i t_bool 1", "call.i t_unset 0",
    };
    const char* starts[] = {
        "push.d 1\n    conv.d.v", "push.d 0.999995\n    conv.d.v", "push.d 5.000001\n    conv.d.v",
        "push.e 2\n    conv.i.v\n    call.i t_int32 1", "push.e 2\n    conv.i.v\n    call.i t_int64 1", "push.e 1\n    conv.i.v\n    call.i t_bool 1",
    };
    for (const char* sum : sums) {
        for (const char* start : starts) {
            ExpectSameAsPlain(SumLoop(sum, start));
            ExpectSameAsPlain(General(SumLoop(sum, start)));
        }
    }
    ExpectSameAsPlain(SumLoop(), "real:15");
}

// The start of a main code whose local x holds the double value.
std::string HoldingX(const char* value) {
    return std::string(".code main\n.locals x\n    push.d ") + value + "\n    conv.d.v\n    pop.v.v local.x";
}

TEST_F(Translation, EveryComparisonAndBranchSenseMatches) {
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const char* values[] = {"-1", "1.999995", "2", "2.000005", "3", "1e300"};
    for (const char* kind : kinds) {
        for (const char* value : values) {
            for (const char* branch : {"bt", "bf"}) {
                std::string program = HoldingX(value) + R"(
    push.l.v local.x
    push.e 2
    set.i.v )" + kind + "\n    " + branch + R"( taken
    push.s "fell through"
    conv.s.v
    ret.v
taken:
    push.s "taken"
    conv.s.v
    ret.v
)";
                ExpectSameAsPlain(program);
                // The general forms: push.v local.x and a double constant.
                std::string general = program;
                general.replace(general.find("push.l.v local.x\n    push.e 2\n    set.i.v"), 41,
                                "push.v local.x\n    push.d 2\n    set.d.v");
                ExpectSameAsPlain(general);
            }
        }
    }
}

// The object runtime's comparisons are exact (no epsilon, false with a
// NaN) and its arithmetic on reals is the typed one's: both become steps,
// which answer as the instructions as written do, by a hair from the
// constant and at the infinities. A comparison with a constant that is
// not finite stays as written.
TEST_F(Translation, ObjectRuntimeComparisonsAndArithmeticMatch) {
    const char* kinds[] = {"js_lt", "js_le", "js_gt", "js_ge", "js_eq", "js_ne", "js_seq", "js_sne"};
    const char* values[] = {"-1", "1.999999", "2", "2.000001", "-0.0", "inf", "-inf", "nan"};
    for (const char* kind : kinds) {
        for (const char* value : values) {
            for (const char* constant : {"push.e 2\n    set.i.v", "push.d 2\n    set.d.v", "push.d inf\n    set.d.v"}) {
                std::string program = HoldingX(value) + R"(
    push.v local.x
    )" + constant + " " + kind + R"(
    bt taken
    push.v local.x
    push.d 0.5
    mul.d.v obj
    push.e 3
    add.i.v obj
    ret.v
taken:
    push.v local.x
    push.e 1
    sub.i.v obj
    pop.v.v local.x
    push.v local.x
    ret.v
)";
                ExpectSameAsPlain(program);
            }
        }
    }
    Load(R"(
.code main
.locals i
    push.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.v local.i
    push.e 5
    set.i.v js_lt
    bf done
    push.v local.i
    push.e 1
    add.i.v obj
    pop.v.v local.i
    b top
done:
    push.v local.i
    push.d inf
    set.d.v js_le
    bt yes
    push.e 0
    conv.i.v
    ret.v
yes:
    push.v local.i
    ret.v
)");
    std::vector<VMStep> steps = Steps("main");
    // Offsets: the 16-byte initialisation, the test at 16, the loop's step
    // at 36 and the comparison with inf at 64.
    EXPECT_EQ(steps[16 / 4].kind, STEP_LOCAL_COMPARE_BRANCH_E);
    EXPECT_EQ(steps[16 / 4].outcomes, STEP_EXACT | STEP_LESS);
    EXPECT_EQ(steps[36 / 4].kind, STEP_LOCAL_CONST_ADD_STORE_TEST_E);
    EXPECT_NE(steps[64 / 4].kind, STEP_LOCAL_COMPARE_BRANCH_D);
}

TEST_F(Translation, ArgumentStepsTakeRealArgumentsOnly) {
    const char* callers[] = {
        "push.d 1\n    conv.d.v\n    call.i f 1", "push.d 9\n    conv.d.v\n    call.i f 1",
        "push.s \"x\"\n    conv.s.v\n    call.i f 1", "push.e 1\n    conv.i.v\n    call.i t_int32 1\n    call.i f 1",
        "call.i t_undefined 0\n    call.i f 1", "call.i f 0",
    };
    for (const char* caller : callers) {
        ExpectSameAsPlain(std::string(R"(
.script f
    push.v builtin.argument0
    push.e 2
    set.i.v lt
    bf big
    push.v builtin.argument0
    push.e 10
    mul.i.v
    ret.v
big:
    push.v builtin.argument0
    push.i 100000
    sub.i.v
    ret.v
.code main
    )") + caller + "\n    ret.v\n");
    }
}

// Plain reads of an argument of every kind, passed or not, in a script
// that also stores into it (the array's copy is then the callee's own).
TEST_F(Translation, PlainArgumentReadsRunAsWritten) {
    const char* script = R"(
.script f
    push.v builtin.argument1
    push.v builtin.argument1
    pop.v.v builtin.argument1
    ret.v
.code main
    )";
    Load(std::string(script) + "call.i f 0\n    ret.v\n");
    std::vector<VMStep> f = Steps("f");
    // The first push pairs with the second; the second is a step of its own.
    EXPECT_EQ(f[0].kind, STEP_PUSH_PAIR);
    EXPECT_EQ(f[8 / 4].kind, STEP_PUSH_ARGUMENT);
    EXPECT_EQ(f[8 / 4].array, 1);
    const char* callers[] = {
        "push.d 1\n    conv.d.v\n    push.d 2\n    conv.d.v\n    call.i f 2",
        "push.s \"x\"\n    conv.s.v\n    push.d 2\n    conv.d.v\n    call.i f 2",
        "call.i t_array 0\n    push.d 2\n    conv.d.v\n    call.i f 2",
        "call.i t_unset 0\n    push.d 2\n    conv.d.v\n    call.i f 2",
        "call.i t_undefined 0\n    push.d 2\n    conv.d.v\n    call.i f 2",
        "push.d 2\n    conv.d.v\n    call.i f 1",
        "call.i f 0",
    };
    for (const char* caller : callers) ExpectSameAsPlain(std::string(script) + caller + "\n    ret.v\n");
}

// A call's result kept in a local, and a plain store into one, for every
// kind of value the local held and is given.
TEST_F(Translation, LocalStoresRunAsWritten) {
    const char* script = R"(
.script f
    push.v builtin.argument0
    ret.v
.code main
.locals a
    push.s "held"
    conv.s.v
    pop.v.v local.a
    )";
    Load(std::string(script) + "push.d 2\n    conv.d.v\n    call.i f 1\n    pop.v.v local.a\n    push.l.v local.a\n    ret.v\n");
    // Offsets: the string's push, conv and store (8+4+8), the constant's
    // push and conv (12+4), the call (8), then the kept result.
    std::vector<VMStep> steps = Steps("main");
    EXPECT_EQ(steps[44 / 4].kind, STEP_POP_LOCAL);
    EXPECT_EQ(steps[44 / 4].target, 0);
    const char* values[] = {
        "push.d 2\n    conv.d.v", "push.s \"x\"\n    conv.s.v", "call.i t_array 0", "call.i t_unset 0",
        "call.i t_undefined 0",
    };
    for (const char* value : values) {
        std::string kept = std::string(value) + "\n    call.i f 1\n    pop.v.v local.a\n    push.l.v local.a\n    ret.v\n";
        ExpectSameAsPlain(std::string(script) + kept);
        std::string stored = std::string(value) + "\n    pop.v.v local.a\n    push.l.v local.a\n    ret.v\n";
        ExpectSameAsPlain(std::string(script) + stored);
    }
}

// An argument as an element index, read and written, for every kind of
// argument and index.
TEST_F(Translation, ArgumentIndicesRunAsWritten) {
    const char* script = R"(
.script f
.locals a
    push.d 10
    conv.d.v
    push.e 0
    pop.v.v local.a[]
    push.d 11
    conv.d.v
    push.e 1
    pop.v.v local.a[]
    push.d 5
    conv.d.v
    push.v builtin.argument0
    conv.v.i
    pop.v.v local.a[]
    push.v builtin.argument0
    conv.v.i
    push.v local.a[]
    ret.v
.code main
    )";
    Load(std::string(script) + "call.i f 0\n    ret.v\n");
    std::vector<VMStep> f = Steps("f");
    EXPECT_EQ(f[72 / 4].kind, STEP_ARG_INDEX_ACCESS);
    EXPECT_EQ(f[92 / 4].kind, STEP_ARG_INDEX_ACCESS);
    EXPECT_EQ(f[92 / 4].array, 0);
    const char* callers[] = {
        "push.d 1\n    conv.d.v\n    call.i f 1",   "push.d 1.7\n    conv.d.v\n    call.i f 1",
        "push.d 2\n    conv.d.v\n    call.i f 1",   "push.d -1\n    conv.d.v\n    call.i f 1",
        "push.d 1\n    conv.d.v\n    call.i t_bool 1\n    call.i f 1",
        "push.s \"1\"\n    conv.s.v\n    call.i f 1", "call.i t_undefined 0\n    call.i f 1",
        "call.i f 0",
    };
    for (const char* caller : callers) ExpectSameAsPlain(std::string(script) + caller + "\n    ret.v\n");
    ExpectSameAsPlain(std::string(script) + "push.d 1\n    conv.d.v\n    call.i f 1\n    ret.v\n", "real:5");
}

TEST_F(Translation, IndexedAccessThroughStepsKeepsItsErrors) {
    const char* indexes[] = {"push.d 2\n    conv.d.v", "push.d 2.75\n    conv.d.v", "push.d -1\n    conv.d.v",
                             "push.d 1e12\n    conv.d.v", "push.s \"1\"\n    conv.s.v", "call.i t_unset 0"};
    const char* values[] = {"push.d 4\n    conv.d.v", "push.s \"text\"\n    conv.s.v", "call.i t_unset 0"};
    for (const char* index : indexes) {
        for (const char* value : values) {
            ExpectSameAsPlain(std::string(R"(
.code main
.locals a i v
    )") + index + R"(
    pop.v.v local.i
    )" + value + R"(
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    ret.v
)");
        }
    }
}

TEST_F(Translation, ElementsAddedToALocalAsWritten) {
    const char* elements[] = {"push.d 2.5\n    conv.d.v", "push.s \"text\"\n    conv.s.v", "call.i t_array 0",
                              "call.i t_undefined 0"};
    const char* indexes[] = {"push.d 1\n    conv.d.v", "push.d 2\n    conv.d.v", "push.d 3\n    conv.d.v", "push.d 9\n    conv.d.v",
                             "push.d -1\n    conv.d.v"};
    const char* sums[] = {"push.d 10\n    conv.d.v", "push.s \"s\"\n    conv.s.v"};
    for (const char* element : elements) {
        for (const char* index : indexes) {
            for (const char* sum : sums) {
                for (const char* into : {"s", "a"}) {
                    ExpectSameAsPlain(std::string(R"(
.code main
.locals a i s
    )") + element + R"(
    push.e 1
    pop.v.v local.a[]
    push.d 7
    conv.d.v
    push.e 3
    pop.v.v local.a[]
    )" + index + R"(
    pop.v.v local.i
    )" + sum + R"(
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.)" + into + R"(
    push.l.v local.)" + into + R"(
    ret.v
)");
                }
            }
        }
    }
}

TEST_F(Translation, AStoredResultReleasesWhatTheLocalHeld) {
    ExpectSameAsPlain(R"(
.code main
.locals a b c
    push.d 1.5
    conv.d.v
    pop.v.v local.a
    push.d 2
    conv.d.v
    pop.v.v local.b
    push.s "held"
    conv.s.v
    pop.v.v local.c
    push.l.v local.a
    push.l.v local.b
    mul.v.v
    pop.v.v local.c
    call.i t_array 0
    pop.v.v local.b
    push.l.v local.c
    push.e 4
    sub.i.v
    pop.v.v local.b
    push.l.v local.b
    ret.v
)", "real:-1");
}

TEST_F(Translation, ABranchIntoASequenceRunsFromThere) {
    // The path from the top reaches "inside" with its own value in place of
    // the local the sequence starts by pushing.
    ExpectSameAsPlain(R"(
.code main
.locals i
    push.d 1
    conv.d.v
    pop.v.v local.i
    push.d 7
    conv.d.v
    b inside
top:
    push.l.v local.i
inside:
    push.e 3
    set.i.v lt
    bt less
    push.s "not less"
    conv.s.v
    ret.v
less:
    push.s "less"
    conv.s.v
    ret.v
)", "string:not less");
}

void LogPump() { g_TestLog += "pump;"; }

// Loops whose body is one step and whose step moves the counter it tests
// run without dispatch while their cells hold reals: the same values, the
// same branch count at each message pump, and the steps (or the bytecode)
// again for whatever is not a real.
TEST_F(Translation, OneStepLoopsRunAsWritten) {
    struct Loop {
        const char* s;
        const char* t;
        const char* i;
        const char* body;  // the locals pushed, the operation and the store
        const char* step;  // the constant and the operation on i
        const char* test;  // the bound and the comparison
    };
    const char* zero = "push.d 0\n    conv.d.v";
    const char* one = "push.d 1\n    conv.d.v";
    const char* text = "push.s \"ab\"\n    conv.s.v";
    const char* add1 = "push.e 1\n    add.i.v";
    const Loop loops[] = {
        // Across the pump's turn, counting up and counting down.
        {zero, one, one, "s i add s", add1, "push.i 5000\n    set.i.v le"},
        {zero, one, "push.d 9000\n    conv.d.v", "s i sub s", "push.e 1\n    sub.i.v", "push.e 0\n    set.i.v gt"},
        // A body without the counter and a step of a double; a counter the body writes.
        {"push.d 1.5\n    conv.d.v", "push.d 1.01\n    conv.d.v", zero, "t s mul t", "push.d 0.25\n    add.d.v",
         "push.d 20\n    set.d.v lt"},
        {"push.d 2\n    conv.d.v", zero, zero, "i s add i", add1, "push.i 10000\n    set.i.v lt"},
        // Cells that are not reals, from the start or once the body has run.
        {text, zero, zero, "s i add s", add1, "push.e 9\n    set.i.v lt"},
        {zero, text, zero, "t t add s", add1, "push.e 9\n    set.i.v lt"},
        {zero, zero, "push.e 1\n    conv.i.v\n    call.i t_int64 1", "s i add s", add1, "push.e 9\n    set.i.v lt"},
        // A bound the counter meets only within the epsilon.
        {zero, zero, "push.d 0.3\n    conv.d.v", "s i add s", "push.d 0.1\n    add.d.v", "push.d 7\n    set.d.v ne"},
    };
    VM_SetMessagePump(LogPump);
    for (const Loop& loop : loops) {
        char a[4], b[4], op[4], into[4];
        ASSERT_EQ(sscanf(loop.body, "%3s %3s %3s %3s", a, b, op, into), 4);
        // bf out of the loop, or bt into its body past a b out.
        for (const char* sense : {"bf", "bt"}) {
            bool jumpOut = std::string(sense) == "bf";
            std::string program = std::string(".code main\n.locals s t i\n    ") + loop.s + "\n    pop.v.v local.s\n    " + loop.t +
                                  "\n    pop.v.v local.t\n    " + loop.i + "\n    pop.v.v local.i\nloop:\n    push.l.v local.i\n    " +
                                  loop.test + "\n    " + sense + (jumpOut ? " done\n" : " body\n    b done\nbody:\n") +
                                  "    push.l.v local." + a + "\n    push.l.v local." + b + "\n    " + op +
                                  ".v.v\n    pop.v.v local." + into + "\n    push.l.v local.i\n    " + loop.step +
                                  "\n    pop.v.v local.i\n    b loop\ndone:\n    push.l.v local.s\n    push.l.v local.t\n"
                                  "    push.l.v local.i\n    call.i t_log 3\n    ret.v\n";
            ExpectSameAsPlain(program);
            ExpectSameAsPlain(General(program));
        }
    }
    VM_SetMessagePump(nullptr);
}

// Loops whose body is one element step (a store of the counter at the
// counter, a sum of the elements at the counter) run without dispatch
// while the elements are reals in place: the same elements, errors and
// branch count at each message pump as the access as written, across
// rows, copies of shared arrays, counted and missing elements.
TEST_F(Translation, OneStepElementLoopsRunAsWritten) {
    struct Loops {
        const char* before;  // sets up a (and b) before the store loop
        const char* fill;    // the store loop's start, step and test
        const char* between;
        const char* sum;     // the sum loop's
        const char* after;   // elements read at the end
    };
    const char* up = "push.e 1\n    add.i.v";
    const char* down = "push.e 1\n    sub.i.v";
    const Loops cases[] = {
        // Across the pump's turn, from an array that is not there yet.
        {"", "0|up|push.i 5000\n    set.i.v lt", "", "0|up|push.i 5000\n    set.i.v lt",
         "push.i 4999\n    push.v local.a[]"},
        // Across a row into a row that is not there yet; counting down.
        {"", "31995|up|push.i 32005\n    set.i.v lt", "", "32004|down|push.i 31995\n    set.i.v ge",
         "push.i 32004\n    push.v local.a[]\n    push.e 7\n    push.v local.a[]"},
        // A copy of a shared array, whose first element was counted.
        {"push.s \"held\"\n    conv.s.v\n    push.e 0\n    pop.v.v local.a[]\n    push.l.v local.a\n    pop.v.v local.b",
         "0|up|push.e 9\n    set.i.v lt", "", "0|up|push.e 9\n    set.i.v lt", "push.e 0\n    push.v local.b[]"},
        // Into a real; down to a negative index; a sum past the end.
        {"push.d 7\n    conv.d.v\n    pop.v.v local.a", "0|up|push.e 9\n    set.i.v lt", "",
         "0|up|push.e 12\n    set.i.v lt", "push.e 8\n    push.v local.a[]"},
        {"", "3|down|push.e -3\n    set.i.v gt", "", "0|up|push.e 3\n    set.i.v lt", "push.e 0\n    push.v local.a[]"},
        // Elements that are not reals part way through the sum.
        {"", "0|up|push.e 9\n    set.i.v lt", "push.s \"ab\"\n    conv.s.v\n    push.e 5\n    pop.v.v local.a[]", "0|up|push.e 9\n    set.i.v lt",
         "push.e 0\n    push.v local.a[]"},
        {"", "0|up|push.e 9\n    set.i.v lt", "call.i t_array 0\n    push.e 4\n    pop.v.v local.a[]", "0|up|push.e 9\n    set.i.v lt",
         "push.e 0\n    push.v local.a[]"},
    };
    // start|up or down|test, as a loop around body.
    auto loop = [&](const char* label, const char* shape, const std::string& body) {
        std::string text = shape;
        size_t bar = text.find('|'), bar2 = text.find('|', bar + 1);
        std::string step = text.substr(bar + 1, bar2 - bar - 1) == "up" ? up : down;
        return "    push.d " + text.substr(0, bar) + "\n    conv.d.v\n    pop.v.v local.i\n" + label + ":\n    push.l.v local.i\n    " +
               text.substr(bar2 + 1) + "\n    bf " + label + "_done\n" + body + "    push.l.v local.i\n    " + step +
               "\n    pop.v.v local.i\n    b " + label + "\n" + label + "_done:\n";
    };
    const std::string store = "    push.l.v local.i\n    push.l.v local.i\n    conv.v.i\n    pop.v.v local.a[]\n";
    const std::string add = "    push.l.v local.s\n    push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n    add.v.v\n"
                            "    pop.v.v local.s\n";
    VM_SetMessagePump(LogPump);
    for (const Loops& c : cases) {
        std::string program = std::string(".code main\n.locals s i a b\n    push.d 0\n    conv.d.v\n    pop.v.v local.s\n    ") +
                              c.before + "\n" + loop("fill", c.fill, store) + "    " + c.between + "\n" +
                              loop("sum", c.sum, add) + "    push.l.v local.s\n    push.l.v local.i\n    " + c.after +
                              "\n    call.i t_log 3\n    ret.v\n";
        ExpectSameAsPlain(program);
        ExpectSameAsPlain(General(program));
    }
    VM_SetMessagePump(nullptr);
}

// Reals stored into and read from local arrays in place: copies of shared
// arrays, elements that held counted values, indexes past the end and in
// rows not there yet behave as the element access as written.
TEST_F(Translation, RealElementsStoredInPlaceAsWritten) {
    const char* arrays[] = {
        "",  // a never set
        "call.i t_array 0\n    pop.v.v local.a",
        "call.i t_array 0\n    pop.v.v local.a\n    push.l.v local.a\n    pop.v.v local.b",
        "push.s \"held\"\n    conv.s.v\n    push.e 0\n    pop.v.v local.a[]\n    push.l.v local.a\n    pop.v.v local.b",
        "push.d 7\n    conv.d.v\n    pop.v.v local.a",
    };
    const char* indexes[] = {"-1", "0", "1", "2", "31999", "32000", "32001"};
    for (const char* array : arrays) {
        for (const char* index : indexes) {
            for (const char* into : {"a", "b"}) {
                ExpectSameAsPlain(std::string(R"(
.code main
.locals a b i v
    )") + array + R"(
    push.d )" + index + R"(
    conv.d.v
    pop.v.v local.i
    push.d 2.5
    conv.d.v
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.)" + into + R"([]
    push.l.v local.i
    conv.v.i
    push.v local.)" + into + R"([]
    push.l.v local.a
    push.l.v local.b
    call.i t_log 3
    ret.v
)");
            }
        }
    }
}

int s_breaks = 0;
void CountBreak(VMExecContext*) { ++s_breaks; }

TEST_F(Translation, ABreakpointInsideASequenceStopsEveryTime) {
    Load(SumLoop());
    CCode* code = m_module->Find("main");
    s_breaks = 0;
    VM_SetBreakHook(CountBreak);
    VM_AddBreakpoint(code->bytecode->data + 64);  // set.i.v, third of the loop test's four
    VM_ArmBreakpoints();
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    VM_ClearBreakpoints();
    VM_SetBreakHook(nullptr);
    EXPECT_EQ(VMDescribe(result), "real:15");
    EXPECT_EQ(s_breaks, 6);
    // Disarmed, the code runs through its steps again.
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:15");
    EXPECT_EQ(s_breaks, 6);
    RValue_Free(&result);
}

TEST_F(Translation, BytesChangedInPlaceAreTranslatedAgainOnceDeclared) {
    Load(SumLoop());
    CCode* code = m_module->Find("main");
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:15");
    int32_t bound = 3;  // push.i's operand in the loop test
    memcpy(code->bytecode->data + 60, &bound, sizeof bound);
    VM_InvalidateTranslations();
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:6");
    RValue_Free(&result);
}

// Script calls from steps go straight back to the caller's steps on return;
// breakpoints armed while the callee runs (here by the message pump at the
// callee's branch) turn that off, and the caller's next word breaks.
int s_pumpArms = 0;
void ArmingPump() {
    ++s_pumpArms;
    VM_ArmBreakpoints();
}

TEST_F(Translation, ABreakpointArmedInsideACalleeStopsItsCaller) {
    Load(R"(
.script g
    b next
next:
    push.e 1
    conv.i.v
    ret.v
.code main
    call.i g 0
    call.i g 0
    call.i g 0
    add.v.v
    add.v.v
    ret.v
)");
    CCode* code = m_module->Find("main");
    // Added disarmed: the words stay, and a first run makes the steps and
    // finds the callee's.
    VM_AddBreakpoint(code->bytecode->data + 24);  // the first add.v.v, after the third call
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:3");
    s_breaks = 0;
    s_pumpArms = 0;
    VM_SetBreakHook(CountBreak);
    VM_SetMessagePump(ArmingPump);
    g_VMBranchCount = 0xFFF - 2;  // the pump runs at the third call's branch
    Code_Execute(code, nullptr, nullptr, &result, 0);
    VM_SetMessagePump(nullptr);
    VM_ClearBreakpoints();
    VM_SetBreakHook(nullptr);
    EXPECT_EQ(VMDescribe(result), "real:3");
    EXPECT_EQ(s_pumpArms, 1);
    EXPECT_EQ(s_breaks, 1);
    RValue_Free(&result);
}

// A runaway recursion through script call steps ends with the same error
// as word by word, at the same depth.
TEST_F(Translation, RunawayScriptCallsEndWithTheSameError) {
    int64_t limit = g_VMStackLimit;
    g_VMStackLimit = 4 * VM_STACK_BLOCK;
    ExpectSameAsPlain(R"(
.script down
    push.v builtin.argument0
    push.e 1
    add.i.v
    call.i down 1
    ret.v
.code main
    push.e 0
    conv.i.v
    call.i down 1
    ret.v
)");
    VMRunResult r = Run(R"(
.script down
    call.i down 0
    ret.v
.code main
    call.i down 0
    ret.v
)");
    g_VMStackLimit = limit;
    EXPECT_NE(r.report.find("Stack overflow... in down at call depth "), std::string::npos) << r.report;
}

// A script that holds a hundred and fifty entries on its stack (well past
// the growth margin), across its recursive call too, at the bottom of a
// stack that can grow no more, entered at every depth through a padding
// recursion: its steps run only where room for all it holds is free, so
// that each run ends as the words as written end it (at the deepest, a
// stack overflow at the same place) and nothing is written below the block.
TEST_F(Translation, AScriptThatHoldsManyEntriesRunsItsStepsOnlyWithRoomForThem) {
    int64_t limit = g_VMStackLimit;
    g_VMStackLimit = 4 * VM_STACK_BLOCK;
    std::string pushes, adds;
    for (int i = 0; i < 75; ++i) pushes += "    push.l.v local.a\n    push.l.v local.b\n";
    for (int i = 0; i < 149; ++i) adds += "    add.v.v\n";
    const std::string scripts = ".script wide\n.locals a b\n"
                                "    push.v builtin.argument0\n    pop.v.v local.a\n"
                                "    push.d 1\n    conv.d.v\n    pop.v.v local.b\n" +
                                pushes +
                                "    push.v builtin.argument0\n    push.e 0\n    set.i.v gt\n    bf leaf\n"
                                "    push.v builtin.argument0\n    push.e 1\n    sub.i.v\n    call.i wide 1\n" +
                                adds + "    add.v.v\n    ret.v\nleaf:\n" + adds +
                                "    ret.v\n"
                                ".script pad\n"
                                "    push.v builtin.argument0\n    push.e 0\n    set.i.v gt\n    bf done\n"
                                "    push.v builtin.argument1\n    push.v builtin.argument0\n    push.e 1\n    sub.i.v\n"
                                "    call.i pad 2\n    ret.v\n"
                                "done:\n    push.v builtin.argument1\n    call.i wide 1\n    ret.v\n";
    for (int padding = 0; padding < 36; ++padding) {
        SCOPED_TRACE(padding);
        ExpectSameAsPlain(scripts + ".code main\n    push.e 24\n    conv.i.v\n    push.e " + std::to_string(padding) +
                          "\n    conv.i.v\n    call.i pad 2\n    ret.v\n");
    }
    g_VMStackLimit = limit;
}

// A game that keeps its locals in lists lets code name cells beyond those
// its locals object has: f names cell 500 of an object of one cell (taken
// from the pool, where a script of 600 locals left it), and a later script
// of 600 locals reads that cell. Such code runs word
// by word, which keeps the value in the object's list; its steps would
// write the cell unasked, and the next script given the object would find
// the value left there.
TEST_F(Translation, CodeNamingCellsItsLocalsObjectLacksRunsAsWritten) {
    bool lists = g_VMLocalsInLists;
    g_VMLocalsInLists = true;
    std::string many;
    for (int i = 0; i < 600; ++i) many += " v" + std::to_string(i);
    ExpectSameAsPlain(".script big\n.locals" + many + "\n    push.d 1\n    conv.d.v\n    pop.v.v local.v0\n"
                      "    push.l.v local.v0\n    ret.v\n"
                      ".script f\n.locals a\n    push.d 7\n    conv.d.v\n    pop.v.v local.#100500\n"
                      "    push.v local.#100500\n    ret.v\n"
                      ".script bigread\n.locals" + many + "\n    push.l.v local.v500\n    ret.v\n"
                      ".code main\n    call.i big 0\n    popz.v\n    call.i f 0\n    popz.v\n"
                      "    call.i bigread 0\n    ret.v\n");
    g_VMLocalsInLists = lists;
}

// Element reads and writes of local arrays through their own steps, with
// the index from a local or from the stack: every value kind an element
// can hold, in range, past the end, negative, in a second row and in a row
// not there; writes into a copy of a shared array and over every kind.
TEST_F(Translation, ElementAccessesOfEveryKindRunAsWritten) {
    struct Kind {
        const char* push;
        bool logged;  // a pointer's text is its address, which may differ between runs
    };
    const Kind kinds[] = {
        {"push.d 2.5\n    conv.d.v", true},
        {"push.s \"ab\"\n    conv.s.v", true},
        {"push.e 3\n    conv.i.v\n    call.i t_int32 1", true},
        {"push.e 3\n    conv.i.v\n    call.i t_int64 1", true},
        {"push.e 1\n    conv.i.v\n    call.i t_bool 1", true},
        {"call.i t_undefined 0", true},
        {"call.i t_array 0", true},
        {"call.i t_ptr 0", false},
    };
    const char* indexes[] = {"0", "1", "2", "3", "-1", "32001", "64000"};
    for (const Kind& kind : kinds) {
        for (const char* index : indexes) {
            std::string value = std::string("    ") + kind.push + "\n";
            std::string program = ".code main\n.locals a b i v\n" + value +
                                  "    push.e 0\n    pop.v.v local.a[]\n" + value +
                                  "    push.e 1\n    pop.v.v local.a[]\n" + value +
                                  "    push.i 32001\n    pop.v.v local.a[]\n"
                                  "    push.l.v local.a\n    pop.v.v local.b\n"
                                  "    push.d " + index + "\n    conv.d.v\n    pop.v.v local.i\n"
                                  // Read through the index step, then through the element step alone.
                                  "    push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n    pop.v.v local.v\n"
                                  "    push.d 1.5\n    conv.d.v\n    push.l.v local.i\n    conv.v.i\n    pop.v.v local.b[]\n" +
                                  value + "    push.l.v local.i\n    conv.v.i\n    pop.v.v local.a[]\n"
                                  "    push.e 1\n    push.v local.b[]\n    pop.v.v local.v\n" +
                                  (kind.logged ? "    push.l.v local.v\n    push.e 0\n    push.v local.a[]\n"
                                                 "    push.i 32001\n    push.v local.b[]\n    call.i t_log 3\n    popz.v\n"
                                               : "") +
                                  "    push.l.v local.i\n    conv.v.i\n    push.v local.b[]\n    ret.v\n";
            ExpectSameAsPlain(program);
            ExpectSameAsPlain(General(program));
        }
    }
    // What the steps give, against what the code says.
    ExpectSameAsPlain(R"(
.code main
.locals a b i
    push.s "x"
    conv.s.v
    push.e 2
    pop.v.v local.a[]
    push.l.v local.a
    pop.v.v local.b
    push.s "y"
    conv.s.v
    push.e 2
    pop.v.v local.b[]
    push.d 32000
    conv.d.v
    pop.v.v local.i
    push.s "z"
    conv.s.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.b[]
    push.e 2
    push.v local.a[]
    push.e 2
    push.v local.b[]
    push.l.v local.i
    conv.v.i
    push.v local.b[]
    call.i t_log 3
    ret.v
)", "string:z");
    // Arguments are logged last pushed first: b[32000], b[2], a[2].
    EXPECT_EQ(g_TestLog, "z,y,x;");
    VMRunResult outside = Run(".code main\n.locals a\n    push.e 1\n    conv.i.v\n    push.e 0\n    pop.v.v local.a[]\n"
                              "    push.e 5\n    push.v local.a[]\n    ret.v\n");
    EXPECT_THAT(outside.report, testing::HasSubstr("Variable Index [0,5] out of range [1,1]"));
}

// The steps an element access and an operand combined with the value below
// it become.
TEST_F(Translation, ElementAndStackOperandStepsAreMade) {
    Load(R"(
.code main
.locals a i v
    push.e 0
    push.v local.a[]
    push.d 0.5
    mul.d.v
    pop.v.v local.v
    push.e 0
    push.v self.a[]
    push.l.v local.v
    sub.v.v
    push.e 0
    pop.v.v local.a[]
    push.e 1
    push.v global.a[]
    push.e 2
    div.i.v
    ret.v
)");
    std::vector<VMStep> main = Steps("main");
    EXPECT_EQ(main[4 / 4].kind, STEP_PUSH_ELEMENT);
    EXPECT_EQ(main[4 / 4].array, 0);
    const VMStep& scale = main[12 / 4];
    EXPECT_EQ(scale.kind, STEP_STACK_CONST_MUL);
    EXPECT_EQ(scale.constant, 0.5);
    EXPECT_EQ(scale.target, 2);
    EXPECT_EQ(scale.jump, 36);
    EXPECT_EQ(main[40 / 4].kind, STEP_PUSH_ELEMENT);
    EXPECT_EQ(main[40 / 4].array, 1);
    EXPECT_EQ(main[48 / 4].kind, STEP_STACK_LOCAL_SUB);
    EXPECT_EQ(main[48 / 4].target, -1);
    EXPECT_EQ(main[64 / 4].kind, STEP_POP_ELEMENT);
    EXPECT_EQ(main[76 / 4].kind, STEP_PUSH_ELEMENT);
    EXPECT_EQ(main[76 / 4].array, 2);
    EXPECT_EQ(main[84 / 4].kind, STEP_STACK_CONST_DIV);
}

// Operands combined with a real below them on the stack, for every kind
// that real may instead be: the same results and reports as the operators
// as written.
TEST_F(Translation, StackOperandsOfEveryKindRunAsWritten) {
    const char* lefts[] = {"push.d 2.5\n    conv.d.v", "push.s \"ab\"\n    conv.s.v", "call.i t_undefined 0",
                           "push.e 3\n    conv.i.v\n    call.i t_int64 1", "push.e 3\n    conv.i.v\n    call.i t_int32 1",
                           "push.e 1\n    conv.i.v\n    call.i t_bool 1", "call.i t_array 0"};
    const char* operands[] = {"push.d 0.5\n    add.d.v", "push.e 4\n    sub.i.v", "push.i 70000\n    mul.i.v",
                              "push.d 0\n    div.d.v", "push.l.v local.b\n    mul.v.v", "push.v local.b\n    div.v.v"};
    for (const char* left : lefts) {
        for (const char* operand : operands) {
            for (const char* into : {"pop.v.v local.c\n    push.l.v local.c", "push.e 0\n    conv.i.v\n    add.v.v"}) {
                ExpectSameAsPlain(std::string(".code main\n.locals b c\n    push.d 4\n    conv.d.v\n    pop.v.v local.b\n    ") +
                                  left + "\n    " + operand + "\n    " + into + "\n    ret.v\n");
            }
        }
    }
}

// Two computed values combined (a * b + c): a step of its own, stored
// into the local that follows, with the same results and reports as the
// operator as written for every kind either value may be.
TEST_F(Translation, StackPairsOfEveryKindRunAsWritten) {
    Load(".code main\n.locals c\n    push.d 1\n    conv.d.v\n    push.d 2\n    conv.d.v\n    mul.v.v\n"
         "    push.d 3\n    conv.d.v\n    add.v.v\n    pop.v.v local.c\n    push.l.v local.c\n    ret.v\n");
    std::vector<VMStep> main = Steps("main");
    EXPECT_EQ(main[32 / 4].kind, STEP_STACK_STACK_MUL);
    EXPECT_EQ(main[32 / 4].target, -1);
    EXPECT_EQ(main[52 / 4].kind, STEP_STACK_STACK_ADD);
    EXPECT_EQ(main[52 / 4].target, 0);
    EXPECT_EQ(main[52 / 4].jump, 64);
    const char* values[] = {"push.d 2.5\n    conv.d.v", "push.s \"ab\"\n    conv.s.v", "call.i t_undefined 0",
                            "push.e 3\n    conv.i.v\n    call.i t_int64 1", "push.e 0\n    conv.i.v",
                            "push.e 1\n    conv.i.v\n    call.i t_bool 1", "call.i t_array 0"};
    for (const char* left : values) {
        for (const char* right : values) {
            for (const char* op : {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v"}) {
                for (const char* into : {"pop.v.v local.c\n    push.l.v local.c", "push.e 1\n    conv.i.v\n    add.v.v"}) {
                    ExpectSameAsPlain(std::string(".code main\n.locals c\n    ") + left + "\n    " + right + "\n    " + op +
                                      "\n    " + into + "\n    ret.v\n");
                }
            }
        }
    }
}

}  // namespace

namespace {

// Arithmetic on an element of a local array indexed by a local: the step
// each shape becomes.
TEST_F(Translation, ElementArithmeticStepsAreMade) {
    Load(R"(
.code main
.locals a b i j v
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    push.d 0.5
    add.d.v
    pop.v.v local.v
    push.v local.i
    conv.v.i
    push.v local.a[]
    push.l.v local.v
    sub.v.v
    push.l.v local.j
    conv.v.i
    pop.v.v local.b[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    push.l.v local.j
    conv.v.i
    push.v local.b[]
    div.v.v
    push.e 2
    mul.i.v
    ret.v
)");
    std::vector<VMStep> main = Steps("main");
    const VMStep& constant = main[0];
    EXPECT_EQ(constant.kind, STEP_ELEMENT_CONST_ADD);
    EXPECT_EQ(constant.first, VM_PackCells(2, 0));
    EXPECT_EQ(constant.constant, 0.5);
    EXPECT_EQ(constant.array, ELEMENT_RESULT_LOCAL);
    EXPECT_EQ(constant.target, 4);
    EXPECT_EQ(constant.next, 44);
    const VMStep& local = main[44 / 4];
    EXPECT_EQ(local.kind, STEP_ELEMENT_LOCAL_SUB);
    EXPECT_EQ(local.second, 4);
    EXPECT_EQ(local.array, ELEMENT_RESULT_ELEMENT);
    EXPECT_EQ(local.target, VM_PackCells(3, 1));
    EXPECT_EQ(local.next, 96);
    const VMStep& element = main[96 / 4];
    EXPECT_EQ(element.kind, STEP_ELEMENT_ELEMENT_DIV);
    EXPECT_EQ(element.second, VM_PackCells(3, 1));
    EXPECT_EQ(element.array, ELEMENT_RESULT_STACK);
    EXPECT_EQ(element.next, 140);
    EXPECT_EQ(main[140 / 4].kind, STEP_STACK_CONST_MUL);
}

// a[i] = a[i] op x writes the element it read in place when the array is
// its holder's own; through a second holder of the same array, or over an
// element that is not a real, it runs as written (the write copies the array
// for that holder).
TEST_F(Translation, ElementCompoundAssignmentWritesInPlaceOnlyWhereItMay) {
    const std::string setup =
        ".code main\n.locals a c i r\n    push.d 2.5\n    conv.d.v\n    push.e 1\n    pop.v.v local.a[]\n"
        "    push.d 4\n    conv.d.v\n    push.e 0\n    pop.v.v local.a[]\n    push.l.v local.a\n    pop.v.v local.c\n"
        "    push.d 1\n    conv.d.v\n    pop.v.v local.i\n    push.d 0.5\n    conv.d.v\n    pop.v.v local.r\n";
    const char* compounds[] = {"push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n    push.d 0.5\n    add.d.v\n"
                               "    push.l.v local.i\n    conv.v.i\n    pop.v.v local.a[]",
                               "push.l.v local.i\n    conv.v.i\n    push.v local.c[]\n    push.l.v local.r\n    mul.v.v\n"
                               "    push.l.v local.i\n    conv.v.i\n    pop.v.v local.c[]",
                               "push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n    push.l.v local.i\n    conv.v.i\n"
                               "    push.v local.c[]\n    sub.v.v\n    push.l.v local.i\n    conv.v.i\n    pop.v.v local.a[]"};
    const char* logs = "    push.e 1\n    push.v local.a[]\n    push.e 1\n    push.v local.c[]\n    push.e 0\n"
                       "    push.v local.c[]\n    call.i t_log 3\n    ret.v\n";
    Load(setup + compounds[0] + "\n" + logs);
    int compoundSteps = 0;
    for (const VMStep& step : Steps("main")) {
        if (step.kind != STEP_ELEMENT_CONST_ADD) continue;
        ++compoundSteps;
        EXPECT_EQ(step.array, ELEMENT_RESULT_ELEMENT);
        EXPECT_EQ(step.target, step.first);
    }
    EXPECT_EQ(compoundSteps, 1);
    for (const char* first : compounds) {
        for (const char* second : compounds) {
            std::string program = setup + first + "\n    " + second + "\n" + logs;
            ExpectSameAsPlain(program);
            ExpectSameAsPlain(General(program));
            // The element a string first: the compound runs as written.
            std::string text = setup + "    push.s \"ab\"\n    conv.s.v\n    push.e 1\n    pop.v.v local.a[]\n    " + first +
                               "\n    " + second + "\n" + logs;
            ExpectSameAsPlain(text);
        }
    }
}

// An element's arithmetic stored into a local, then that local compared
// with a constant and branched on: the comparison takes the value just
// stored, for every comparison, constant form and branch sense, a NaN and
// a comparison of another local among them.
TEST_F(Translation, ElementResultTestedAtOnceRunsAsWritten) {
    const char* elements[] = {"push.d 4.5\n    conv.d.v", "push.d 5\n    conv.d.v", "push.d 0\n    conv.d.v\n    push.d 0\n    div.d.v",
                              "push.s \"5\"\n    conv.s.v"};
    const char* tests[] = {"push.l.v local.v\n    push.i 5\n    set.i.v lt\n    bf other",
                           "push.l.v local.v\n    push.e 5\n    set.i.v ge\n    bt other",
                           "push.l.v local.v\n    push.d 5.5\n    set.d.v eq\n    bf other",
                           "push.l.v local.v\n    push.d 5.5\n    set.d.v ne\n    bt other",
                           "push.l.v local.v\n    push.i 5\n    set.i.v gt\n    bt other",
                           "push.l.v local.v\n    push.i 6\n    set.i.v le\n    bf other",
                           "push.l.v local.i\n    push.i 1\n    set.i.v eq\n    bf other"};
    for (const char* element : elements) {
        for (const char* test : tests) {
            std::string program = std::string(".code main\n.locals a i v\n    ") + element +
                                  "\n    push.e 1\n    pop.v.v local.a[]\n    push.d 1\n    conv.d.v\n    pop.v.v local.i\n"
                                  "    push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n    push.d 0.5\n    add.d.v\n"
                                  "    pop.v.v local.v\n    " + test + "\n    push.s \"same\"\n    conv.s.v\n    ret.v\n"
                                  "other:\n    push.s \"other\"\n    conv.s.v\n    ret.v\n";
            ExpectSameAsPlain(program);
            ExpectSameAsPlain(General(program));
        }
    }
    ExpectSameAsPlain(".code main\n.locals a i v\n    push.d 4.5\n    conv.d.v\n    push.e 1\n    pop.v.v local.a[]\n"
                      "    push.d 1\n    conv.d.v\n    pop.v.v local.i\n    push.l.v local.i\n    conv.v.i\n    push.v local.a[]\n"
                      "    push.d 0.5\n    add.d.v\n    pop.v.v local.v\n    push.l.v local.v\n    push.i 5\n    set.i.v lt\n"
                      "    bf other\n    push.d 1\n    conv.d.v\n    ret.v\nother:\n    push.d 2\n    conv.d.v\n    ret.v\n",
                      "real:2");
}

// The same shapes for every kind the element, its index and the other
// operand may hold, on either side, and every place the result goes: the
// same results and reports as the instructions as written.
TEST_F(Translation, ElementArithmeticOfEveryKindRunsAsWritten) {
    const char* values[] = {"push.d 2.5\n    conv.d.v", "push.s \"ab\"\n    conv.s.v",
                            "push.e 3\n    conv.i.v\n    call.i t_int32 1", "push.e 1\n    conv.i.v\n    call.i t_bool 1",
                            "call.i t_undefined 0", "call.i t_array 0"};
    const char* indexes[] = {"push.d 1.75\n    conv.d.v", "push.d 32001\n    conv.d.v", "push.d 5\n    conv.d.v",
                             "push.d -1\n    conv.d.v", "push.s \"1\"\n    conv.s.v"};
    const char* operands[] = {"push.d 0.5\n    add.d.v", "push.e 4\n    sub.i.v", "push.l.v local.r\n    mul.v.v",
                              "push.l.v local.j\n    conv.v.i\n    push.v local.b[]\n    div.v.v"};
    const char* results[] = {
        "pop.v.v local.v",
        // Into b, then into a while c shares its array.
        "push.l.v local.j\n    conv.v.i\n    pop.v.v local.b[]\n    push.e 1\n    push.v local.b[]\n    pop.v.v local.v",
        ("push.l.v local.i\n    conv.v.i\n    pop.v.v local.a[]\n    push.l.v local.i\n    conv.v.i\n"
         "    push.v local.a[]\n    pop.v.v local.v"),
        "push.e 1\n    conv.i.v\n    add.v.v\n    pop.v.v local.v"};
    for (const char* value : values) {
        for (bool left : {true, false}) {
            std::string real = "push.d 2\n    conv.d.v";
            std::string a = left ? value : real, b = left ? real : value;
            for (const char* index : indexes) {
                for (const char* operand : operands) {
                    for (const char* result : results) {
                        std::string program = ".code main\n.locals a b c i j r v\n    " + a +
                                              "\n    push.e 1\n    pop.v.v local.a[]\n    " + a +
                                              "\n    push.i 32001\n    pop.v.v local.a[]\n    " + b +
                                              "\n    push.e 1\n    pop.v.v local.b[]\n    " + b +
                                              "\n    pop.v.v local.r\n    push.l.v local.a\n    pop.v.v local.c\n    " +
                                              index + "\n    pop.v.v local.i\n    push.d 1\n    conv.d.v\n"
                                              "    pop.v.v local.j\n    push.l.v local.i\n    conv.v.i\n"
                                              "    push.v local.a[]\n    " + operand + "\n    " + result +
                                              "\n    push.l.v local.v\n    push.e 1\n    push.v local.c[]\n"
                                              "    push.e 1\n    push.v local.b[]\n    call.i t_log 3\n    ret.v\n";
                        ExpectSameAsPlain(program);
                        ExpectSameAsPlain(General(program));
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// A local pushed and negated: one step for a real, with the constant that
// follows and its operator (and the store of the result) when there are
// some; the instructions as written for every other kind (and for a local
// never set).
TEST_F(Translation, NegatedLocalsRunAsWritten) {
    Load(".code main\n.locals v\n    push.l.v local.v\n    neg.v.v\n    ret.v\n");
    std::vector<VMStep> main = Steps("main");
    EXPECT_EQ(main[0].kind, STEP_LOCAL_NEGATE);
    EXPECT_EQ(main[0].next, 12);
    Load(".code main\n.locals v\n    push.l.v local.v\n    neg.v.v\n    push.d 0.8\n    mul.d.v\n    pop.v.v local.v\n"
         "    push.l.v local.v\n    ret.v\n");
    main = Steps("main");
    EXPECT_EQ(main[0].kind, STEP_NEGATED_LOCAL_CONST_MUL);
    EXPECT_EQ(main[0].first, 0);
    EXPECT_EQ(main[0].constant, 0.8);
    EXPECT_EQ(main[0].target, 0);
    EXPECT_EQ(main[0].next, 28);
    EXPECT_EQ(main[0].jump, 36);
    const char* values[] = {"push.d 2.5\n    conv.d.v\n    pop.v.v local.v", "push.d -0\n    conv.d.v\n    pop.v.v local.v",
                            "push.s \"ab\"\n    conv.s.v\n    pop.v.v local.v",
                            "push.e 3\n    conv.i.v\n    call.i t_int32 1\n    pop.v.v local.v",
                            "push.e 1\n    conv.i.v\n    call.i t_bool 1\n    pop.v.v local.v",
                            "call.i t_undefined 0\n    pop.v.v local.v", ""};
    // Each operator with a double, an int and the immediate, the result
    // stored into a local, into another or left on the stack.
    const char* operations[] = {"push.d 0.8\n    mul.d.v", "push.d 0\n    add.d.v", "push.i 3\n    sub.i.v",
                                "push.e 2\n    div.i.v", "push.d 0\n    div.d.v", "push.e 0\n    add.i.v"};
    const char* results[] = {"pop.v.v local.v\n    push.l.v local.v", "pop.v.v local.w\n    push.l.v local.w", "push.e 1\n    add.i.v"};
    for (const char* value : values) {
        for (const char* operation : operations) {
            for (const char* result : results) {
                std::string program = std::string(".code main\n.locals v w\n    ") + value +
                                      "\n    push.l.v local.v\n    neg.v.v\n    " + operation + "\n    " + result +
                                      "\n    ret.v\n";
                ExpectSameAsPlain(program);
                ExpectSameAsPlain(General(program));
            }
        }
    }
    ExpectSameAsPlain(".code main\n.locals v\n    push.d 2.5\n    conv.d.v\n    pop.v.v local.v\n    push.l.v local.v\n"
                      "    neg.v.v\n    ret.v\n", "real:-2.5");
    ExpectSameAsPlain(".code main\n.locals v\n    push.d 2.5\n    conv.d.v\n    pop.v.v local.v\n    push.l.v local.v\n"
                      "    neg.v.v\n    push.d 0.8\n    mul.d.v\n    ret.v\n", "real:-2");
}

// Damaged code may name a builtin variable's id in the local scope, which
// the verifier lets through (it names no local cell): every sequence a step
// would store into or read from a local runs as written instead, so that no
// step reaches a cell below the locals.
TEST_F(Translation, LocalOperandsNamingNoCellRunAsWritten) {
    // pop.v.v local.<id 0> and push.v local.<id 0>, with and without an
    // index popped.
    const std::string store = "    .word 0x4555FFF9 0xA0000000\n", push = "    .word 0xC005FFF9 0xA0000000\n";
    const std::string storeElement = "    .word 0x4555FFF9 0x20000000\n", pushElement = "    .word 0xC005FFF9 0x20000000\n";
    const std::string sequences[] = {
        "    push.e 7\n    conv.i.v\n" + store,
        "    push.d 2.5\n    conv.d.v\n" + store + push,
        "    push.l.v local.v\n    push.e 1\n    add.i.v\n" + store,
        "    push.l.v local.v\n    push.l.v local.v\n    add.v.v\n" + store,
        push + "    push.e 1\n    add.i.v\n    pop.v.v local.v\n",
        push + "    push.l.v local.v\n    add.v.v\n    pop.v.v local.v\n",
        push + "    neg.v.v\n    pop.v.v local.v\n",
        "    push.e 3\n    conv.i.v\n    push.e 0\n" + storeElement,
        "    push.e 0\n" + pushElement + "    pop.v.v local.v\n",
        "    push.l.v local.v\n    push.e 0\n    conv.i.v\n" + storeElement,
    };
    for (const std::string& sequence : sequences) {
        std::string program = ".code main\n.locals v\n    push.e 4\n    conv.i.v\n    pop.v.v local.v\n" + sequence +
                              "    push.l.v local.v\n    ret.v\n";
        Load(program);
        ExpectSameAsPlain(program);
    }
}

}  // namespace
