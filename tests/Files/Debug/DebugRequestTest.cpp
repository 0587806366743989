// Every request cut short at every length is refused or answered without
// reading past what arrived (the sanitizer build sees any such read); the
// reader's counts are checked against the bytes left.
#include <gtest/gtest.h>

#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Watch.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/VariableNames.h"
#include "DebugClient.h"

namespace {

using debugclient::Request;

TEST(DebugReader, CountsAndNamesAreCheckedAgainstTheBytesLeft) {
    const uint8_t bytes[] = {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    DebugReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.Count(4), 0u) << "three entries of four bytes need twelve";
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U32(), 0u) << "a failed reader answers zeros";

    const uint8_t name[] = {4, 0, 0, 0, 'a', 'b', 0, 'z', 9, 0, 0, 0};
    DebugReader n(name, sizeof name);
    EXPECT_EQ(n.Name(), "ab");
    EXPECT_FALSE(n.Failed());
    EXPECT_EQ(n.Name(), "");
    EXPECT_TRUE(n.Failed());
}

TEST(DebugRequests, EveryTruncationIsHandledWithinTheBytesGiven) {
    const std::vector<std::vector<uint8_t>> requests = {
        Request(1).U32(7).U32(1).Bytes(),
        Request(7).U32(2).U32(100001).U32(5).Bytes(),
        Request(8).U32(1).U64(0).Bytes(),
        Request(11).U32(0x7F).Bytes(),
        Request(12).U32(1).U64(0).U32(0xFFFFFFFF).Bytes(),
        Request(13).U32(2).U32(0).U32(0).U32(0xFFFFFFFF).U32(5).U32(0).U32(0).Bytes(),
        Request(16).U32(1).U32(0).U32(0).Bytes(),
        Request(17).U32(0).U32(0).U32(0).U32(0).U32(1).Name("text").Bytes(),
        Request(17).U32(5).U32(0).U32(0).U32(0).U32(0).F64(2.5).Bytes(),
        Request(18).U32(1).U32(0).U32(1).Bytes(),
        Request(19).U32(2).U32(1).U32(0).U32(0).U32(11).U32(0).Bytes(),
        Request(10).U32(1).U32(3).Name("x").U32(4).U32(0).U32(1).Name("x").U32(1).U32(0).U32(0).U32(0).U32(0).Bytes(),
        Request(9).U32(1).U64(uint64_t(1) << 32).U32(1).Bytes(),
        Request(6).U32(0).Bytes(),
    };
    for (const auto& full : requests) {
        DebugWriter whole;
        EXPECT_TRUE(Debug_HandleRequest(full.data(), int64_t(full.size()), whole)) << "command " << int(full[12]);
        for (size_t n = 0; n < full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            if (n >= 12)
                for (int b = 0; b < 4; ++b) cut[8 + size_t(b)] = uint8_t(n >> (8 * b));
            DebugWriter reply;
            const bool ok = Debug_HandleRequest(cut.data(), int64_t(cut.size()), reply);
            // Only a request whose payload is all present may be answered.
            if (n < full.size()) {
                EXPECT_FALSE(ok) << "command " << int(full[12]) << " cut to " << n;
            }
            if (!ok) {
                EXPECT_EQ(reply.Size(), 0u);
            }
        }
    }
    Debug_TakeOutput();
    // The watch ran with a stand-in instance and the interpreter's pools,
    // and its variable's name joined the run-time names.
    Debug_FreeWatchScratch();
    VM_ReleasePools();
    Variable_FreeRunTimeNames();
    g_DebugPaused = 0;
    g_PendingRoom = -1;
    g_VMStep = VMStepState{};
}

}  // namespace
