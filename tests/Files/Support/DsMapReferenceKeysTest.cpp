// Arrays and pointers as map keys: found by the reference, never by the
// contents, and walked either way like any other key.
#include <string>

#include "Files/Support/DS_Map.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::DsTest;
using dstest::Text;

namespace {

class DsMapReferenceKeys : public DsTest {};

TEST_F(DsMapReferenceKeys, FoundByReferenceAndWalkedBothWays) {
    V first = V::Array({1, 2});
    V twin = V::Array({1, 2});
    int here = 0, there = 0;
    V pointer = V::Ptr(&here);
    CDS_Map m(1);  // one bucket: the walk order is the insertion order
    ASSERT_TRUE(m.Add(first.p(), V("array").p()));
    ASSERT_TRUE(m.Add(twin.p(), V("twin").p())) << "an equal array is another key";
    ASSERT_TRUE(m.Add(pointer.p(), V("pointer").p()));
    EXPECT_FALSE(m.Add(V::Ptr(&here).p(), V("again").p()));
    EXPECT_EQ(Text(&m.Find(first.p())->value), "array");
    EXPECT_EQ(Text(&m.Find(twin.p())->value), "twin");
    EXPECT_EQ(m.Find(V::Ptr(&there).p()), nullptr);

    EXPECT_EQ(Text(&m.FindNext(first.p())->value), "twin");
    EXPECT_EQ(Text(&m.FindNext(twin.p())->value), "pointer");
    EXPECT_EQ(m.FindNext(pointer.p()), nullptr);
    EXPECT_EQ(Text(&m.FindPrevious(pointer.p())->value), "twin");
    EXPECT_EQ(m.FindPrevious(first.p()), nullptr);
    EXPECT_EQ(m.FindPrevious(V::Ptr(&there).p()), nullptr);

    m.Delete(first.p());
    EXPECT_EQ(m.Size(), 2);
    EXPECT_TRUE(m.Exists(twin.p()));
}

}  // namespace
