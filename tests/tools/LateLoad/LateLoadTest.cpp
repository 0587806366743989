// The late-loading stubs: a library loads at the first call of one of its
// functions, and that call and every later one reach the function with all
// their arguments.
#include <gtest/gtest.h>

#include "tests/tools/LateLoad/calls/LateLoadCalls.h"
#include "tools/LateLoad/LateLoad.h"

namespace {

TEST(LateLoad, LoadsAtTheFirstCallAndPassesEveryArgument) {
    // Nothing of this program's start-up (the runner's libraries are all
    // linked in) may have called into the window or network libraries.
    EXPECT_FALSE(LateLoad_IsLoaded("libSDL2-2.0.so.0"));
    ASSERT_FALSE(LateLoad_IsLoaded("libcurl.so.4"));
    // The first call goes through the resolver, which must keep the
    // integer and vector argument registers and the vector count.
    EXPECT_EQ(LateLoadCalls_Format(7, "seven", 2.5, -1.25), "7 seven 2.50 -1.2");
    EXPECT_TRUE(LateLoad_IsLoaded("libcurl.so.4"));
    EXPECT_EQ(LateLoadCalls_Format(-3, "", 1e3, 0.05), "-3  1000.00 0.1");
    // Another function of the loaded library: found on its own first call.
    EXPECT_EQ(LateLoadCalls_ErrorText(0), "No error");
}

}  // namespace
