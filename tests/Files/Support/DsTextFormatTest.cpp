// The binary text forms: the bytes games have stored, round trips, and
// texts from outside that must be refused without changing anything.
#include <chrono>
#include <string>

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::DsTest;
using dstest::Take;
using dstest::Text;

namespace {

// Pins down the hexadecimal text each container writes and reads. Every text is a header word
// naming the container, then its sizes, then its values, with numbers stored low byte first. The
// tests compare exact texts, read written texts into fresh containers, and feed damaged texts to
// containers that already hold something, since a refused read must leave the old contents in
// place.
class DsTextFormat : public DsTest {};

TEST_F(DsTextFormat, WritesTheStoredFormsByteForByte) {
    CDS_List list;
    list.Add(V(1).p());
    list.Add(V("hi").p());
    // In order: header 301, count 2, kind 0 with the eight bytes of 1.0, then kind 1, length 2 and
    // the bytes 68 69 for "hi".
    EXPECT_EQ(Take(list.WriteToString()), "2D0100000200000000000000000000000000F03F01000000020000006869");

    CDS_Stack stack;
    stack.Push(V(2).p());
    EXPECT_EQ(Take(stack.WriteToString()), "6500000001000000000000000000000000000040");

    CDS_Grid grid(2, 1);
    grid.SetCell(0, 0, V(1).p());
    grid.SetCell(1, 0, V(2).p());
    // Width 2 and height 1 follow the header, then one value for each cell.
    EXPECT_EQ(Take(grid.WriteToString()), "59020000020000000100000000000000000000000000F03F000000000000000000000040");

    CDS_Priority priority;
    priority.Add(V("x").p(), V(5).p());
    // The priority 5 is written ahead of the value "x", the reverse of the argument order of Add.
    EXPECT_EQ(Take(priority.WriteToString()), "F501000001000000000000000000000000001440010000000100000078");

    CDS_Queue queue;
    queue.Enqueue(V(7).p());
    // After the header come the end index 1, the head index 0 and the slot count 16. All slots are
    // written, used or not, and the 15 unused ones read as real 0.
    std::string expected = "C9000000" "01000000" "00000000" "10000000" "00000000" "0000000000001C40";
    for (int i = 0; i < 15; ++i) expected += "00000000" "0000000000000000";
    std::string q = Take(queue.WriteToString());
    EXPECT_EQ(q, expected);
    // Four words take 32 digits and 16 slots of 24 digits take 384, together 416.
    EXPECT_EQ(q.size(), 416u);
}

TEST_F(DsTextFormat, ValuesOfEveryKindRoundTrip) {
    CDS_List list;
    V nested = V::Array({1, 2});
    // An array index packs row and column as row * 32000 + column, so this sets row 1, item 1.
    RefArray_SetElement(nested.p(), V("deep").p(), 32000 + 1);  // a second row
    for (const V& v : {V(-0.5), V(""), V("text"), nested, V::Int32(9), V::Int64(9), V::Bool(true),
                         V::Undefined()}) {
        list.Add(v.p());
    }
    int marker = 0;
    list.Add(V::Ptr(&marker).p());
    list.Add(V(3).p());
    // The id 3 is marked as an owned list to show that ownership does not survive the text: the
    // entry must come back as the bare number.
    list.Mark(list.Size() - 1, VALUE_MARK_LIST);
    std::string text = Take(list.WriteToString());

    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    ASSERT_EQ(back.Size(), list.Size());
    EXPECT_EQ(back.GetValue(0)->val.real, -0.5);
    EXPECT_EQ(Text(back.GetValue(1)), "");
    EXPECT_EQ(Text(back.GetValue(2)), "text");
    const RValue* arr = back.GetValue(3);
    ASSERT_EQ(arr->Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(arr->val.arr->rowCount, 2);
    EXPECT_EQ(arr->val.arr->rows[0].items[1].val.real, 2.0);
    EXPECT_EQ(Text(&arr->val.arr->rows[1].items[1]), "deep");
    EXPECT_EQ(back.GetValue(4)->Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(back.GetValue(4)->val.v32, 0) << "other kinds keep only their kind";
    EXPECT_EQ(back.GetValue(6)->Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(back.GetValue(8)->Kind(), uint32_t(VALUE_UNDEFINED)) << "a pointer does not come back";
    // The raw kind word is compared here because it includes the mark bits, so a mark left behind
    // would fail the test.
    EXPECT_EQ(back.GetValue(9)->kind, uint32_t(VALUE_REAL)) << "a marked id comes back as a plain real";
    EXPECT_EQ(back.GetValue(9)->val.real, 3.0);
    // Only the header and the count are compared, as entries may change on the way: the int32 9,
    // for one, has come back as 0.
    EXPECT_EQ(Take(back.WriteToString()).substr(0, 16), text.substr(0, 16));

    CDS_Queue queue;
    for (int i = 0; i < 20; ++i) queue.Enqueue(V(i).p());
    for (int i = 0; i < 3; ++i) queue.Dequeue();
    std::string qtext = Take(queue.WriteToString());
    CDS_Queue qback;
    ASSERT_TRUE(qback.ReadFromString(qtext.c_str(), false));
    // Twenty values outgrow 16 slots, giving 32, and three dequeues move the head to 3. The
    // indices come back as they were; the 17 remaining values are not moved down to slot 0.
    EXPECT_EQ(qback.HeadIndex(), 3);
    EXPECT_EQ(qback.EndIndex(), 20);
    EXPECT_EQ(qback.Capacity(), 32);
    EXPECT_EQ(Take(qback.WriteToString()), qtext);

    CDS_Grid grid(3, 2);
    grid.SetCell(2, 1, V("corner").p());
    std::string gtext = Take(grid.WriteToString());
    // The target starts with another size, so the read has to replace the dimensions as well as
    // the cells.
    CDS_Grid gback(1, 1);
    ASSERT_TRUE(gback.ReadFromString(gtext.c_str(), false));
    EXPECT_EQ(gback.Width(), 3);
    EXPECT_EQ(Text(gback.Cell(2, 1)), "corner");

    CDS_Priority pr;
    pr.Add(V("x").p(), V(5).p());
    pr.Add(V(1).p(), V("p").p());
    std::string ptext = Take(pr.WriteToString());
    CDS_Priority pback;
    ASSERT_TRUE(pback.ReadFromString(ptext.c_str(), false));
    EXPECT_EQ(Take(pback.WriteToString()), ptext);
}

TEST_F(DsTextFormat, LegacyValuesCarryRealAndTextAlways) {
    // header 301, count 2; then (kind 0, 2.0, "" ) and (kind 1, 0.0, "ab").
    std::string text = "2D01000002000000" "00000000" "0000000000000040" "00000000"
                       "01000000" "0000000000000000" "02000000" "6162";
    CDS_List l;
    // The flag selects the layout. Read as the current form, the zero length word of the first
    // value would be taken for the kind of the second, and everything after it would be out of
    // step.
    ASSERT_TRUE(l.ReadFromString(text.c_str(), true));
    EXPECT_EQ(l.GetValue(0)->val.real, 2.0);
    EXPECT_EQ(Text(l.GetValue(1)), "ab");
}

TEST_F(DsTextFormat, LowerCaseAndTrailingLineEndsAreAccepted) {
    CDS_Stack s;
    EXPECT_TRUE(s.ReadFromString("6500000001000000000000000000000000000040\r\n", false));
    EXPECT_EQ(s.Top()->val.real, 2.0);
    EXPECT_TRUE(s.ReadFromString("650000000100000000000000000000000000f03f", false));
    EXPECT_EQ(s.Top()->val.real, 1.0);
    // This has 39 digits instead of 40. The odd last digit makes no byte, which leaves seven of
    // the eight bytes of the real.
    EXPECT_FALSE(s.ReadFromString("650000000100000000000000000000000000004", false)) << "the real is cut short";
    EXPECT_EQ(s.Top()->val.real, 1.0);
}

// Texts that must be refused; the container keeps what it had.
TEST_F(DsTextFormat, HostileTextsAreRefusedWithNothingChanged) {
    std::string deep = "2D010000" "01000000";
    // Each round opens an array of one row with one item, which is the next array. A reader that
    // recursed without a depth limit would run out of stack here.
    for (int i = 0; i < 100000; ++i) deep += "02000000" "01000000" "01000000";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not hexadecimal", "zz"},
        {"wrong header", "6500000001000000000000000000000000000040"},
        {"header only", "2D010000"},
        {"truncated count", "2D0100"},
        {"count beyond the data", "2D010000FFFFFF7F"},
        {"negative count", "2D010000FFFFFFFF"},
        {"truncated real", "2D01000001000000000000000000F0"},
        {"truncated string", "2D010000010000000100000005000000616263"},
        {"negative string length", "2D0100000100000001000000FFFFFFFF"},
        {"huge array rows", "2D0100000100000002000000FFFFFF7F"},
        {"unknown kind", "2D0100000100000063000000"},
        {"damaged in the middle", "2D01000002000000" "00000000000000000000F03F" "0X000000"},
        {"arrays nested 100000 deep", deep},
    };
    // A fresh list with one known entry shows up partial reads: "damaged in the middle" begins
    // with a good 1.0, which must not end up in the list when the second value fails.
    for (const Case& c : cases) {
        CDS_List l;
        l.Add(V("keep").p());
        EXPECT_FALSE(l.ReadFromString(c.text.c_str(), false)) << c.what;
        ASSERT_EQ(l.Size(), 1) << c.what;
        EXPECT_EQ(Text(l.GetValue(0)), "keep") << c.what;
    }

    // Each text carries the right header for one container and then breaks that container's own
    // rules. In the overflow case both sides are 65536, whose product is 2^32; in 32 bits that
    // wraps to 0 and would pass for an empty grid.
    struct Other {
        const char* what;
        std::string text;
    } others[] = {
        {"queue head beyond end", "C9000000" "01000000" "02000000" "02000000" "0500000005000000"},
        {"queue end beyond slots", "C9000000" "03000000" "00000000" "01000000" "05000000"},
        {"queue negative head", "C9000000" "01000000" "FFFFFFFF" "01000000" "05000000"},
        {"grid negative width", "59020000" "FFFFFFFF" "01000000"},
        {"grid cells beyond data", "59020000" "FFFF0000" "FFFF0000" "05000000"},
        {"grid 32-bit overflow", "59020000" "00000100" "00000100"},
        {"priority missing values", "F5010000" "01000000" "000000000000000000001440"},
        {"stack cut short", "65000000" "02000000" "05000000"},
    };
    // All four containers get every text, so each one is refused once for its damage and three
    // times for its header.
    for (const Other& c : others) {
        CDS_Queue q;
        q.Enqueue(V("keep").p());
        CDS_Grid g(1, 1);
        g.SetCell(0, 0, V("keep").p());
        CDS_Priority p;
        p.Add(V("keep").p(), V(1).p());
        CDS_Stack s;
        s.Push(V("keep").p());
        EXPECT_FALSE(q.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_FALSE(g.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_FALSE(p.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_FALSE(s.ReadFromString(c.text.c_str(), false)) << c.what;
        EXPECT_EQ(Text(q.Head()), "keep");
        EXPECT_EQ(Text(g.Cell(0, 0)), "keep");
        EXPECT_EQ(Text(p.FindMin()), "keep");
        EXPECT_EQ(Text(s.Top()), "keep");
    }
}

// A grid with no cells may still claim billions of columns: reading it must
// not walk them (that froze the game for seconds on a 12-byte text).
TEST_F(DsTextFormat, AnEmptyGridOfHugeWidthReadsAtOnce) {
    // One side is 2147483647 and the other 0, in both orders, so a loop over either side alone
    // would be noticed. No cell data is due, which makes the texts complete and valid.
    const char* const texts[] = {"59020000" "FFFFFF7F" "00000000", "59020000" "00000000" "FFFFFF7F"};
    for (const char* text : texts) {
        CDS_Grid g(1, 1);
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(g.ReadFromString(text, false)) << text;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << text;
        // The product is taken in 64 bits so that two wrong sizes cannot wrap to 0 and pass.
        EXPECT_EQ(int64_t(g.Width()) * g.Height(), 0) << text;
        // Writing the same text again proves that the huge side was kept and not reduced to 0.
        EXPECT_EQ(Take(g.WriteToString()), text);
    }
}

TEST_F(DsTextFormat, ReadingMarkedKindWordsStripsTheMarks) {
    // kind word 0x40000000 (a marked real written by an older writer: no payload)
    CDS_List l;
    // The text ends right after the kind word, so the value gets no payload and has to become 0.
    ASSERT_TRUE(l.ReadFromString("2D0100000100000000000040", false));
    EXPECT_EQ(l.GetValue(0)->kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(l.GetValue(0)->val.real, 0.0);
    int32_t before = g_DsTables[DS_KIND_LIST].count;
    l.Clear();  // nothing marked: no container is touched
    EXPECT_EQ(g_DsTables[DS_KIND_LIST].count, before);
}

}  // namespace
