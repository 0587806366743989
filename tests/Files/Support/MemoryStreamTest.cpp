// The memory stream: growth, reads at the end, seeks, copies and zlib blocks
// (checked against Python's zlib).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Files/Support/MemoryStream.h"
#include "Platform/MemoryManager.h"
#include "PythonReference.h"

namespace {

std::string ToHex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a byte such as 0xFE held in a signed char would give a
    // negative table index. Here it gives 15 and 14, so "fe" is appended.
    for (unsigned char c : bytes) out += {d[c >> 4], d[c & 15]};
    return out;
}

// Turns each pair of digits into one byte, so "0a0b" gives 0x0A, 0x0B. The i + 1 test drops an odd
// last digit and also makes an empty text give an empty result. A pair that does not start with a
// hexadecimal digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Returns the stream's whole storage, not only what was written: after three integers that is 16
// bytes with 12 written. Callers that compare written bytes cut the result with substr for this
// reason.
std::string Content(CStream* s) { return std::string(reinterpret_cast<char*>(s->GetData()), size_t(s->GetSize())); }

// A length-prefixed block of the bytes deflated by zlib itself.
void WriteBlock(CStream& block, const std::string& bytes) {
    // compressBound gives the largest size the deflated bytes can take. compress then overwrites
    // size with the real one, so only that many bytes of the buffer belong in the block.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string deflated(size, '\0');
    // A failed ASSERT returns from this helper only. The calling test goes on, with nothing
    // written to its block.
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size())),
              Z_OK);
    block.WriteInteger(int32_t(size));
    block.WriteBuffer(deflated.data(), int64_t(size));
}

}  // namespace

TEST(MemoryStream, GrowsByDoublingAndReadsAtTheEndGiveZeros) {
    CStream s(0);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4);
    s.WriteInteger(2);
    EXPECT_EQ(s.GetSize(), 8);
    // Eight bytes are full, so the third integer doubles the storage to 16 and leaves four bytes
    // unwritten. The content check therefore stops at 12.
    s.WriteInteger(-1);
    EXPECT_EQ(s.GetSize(), 16);
    EXPECT_EQ(ToHex(Content(&s).substr(0, 12)), "0100000002000000ffffffff");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 1);
    // The size is the end of the storage, 16, not of the 12 written bytes. A read there has no
    // bytes left, gives 0 and must not move the position.
    s.SetPosition(s.GetSize());
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(MemoryStream, SeeksAndShortTailsStayInsideTheData) {
    CStream s(10);
    // The second argument is the origin: 0 is the start, 1 the current position and 2 the end.
    // With ten bytes, -4 from the end is 6, and 3 further on is 9. Each check starts from the
    // position the one before it left, so their order matters.
    EXPECT_EQ(s.Seek(-4, 2), 6);
    EXPECT_EQ(s.Seek(3, 1), 9);
    EXPECT_EQ(s.Seek(-100, 0), 0) << "never before the data";
    EXPECT_EQ(s.Seek(100, 1), 10) << "never past the data";
    // The position is already 10 from the clamped seek, so a 5 here would show that the unknown
    // origin had been taken for the start.
    EXPECT_EQ(s.Seek(5, 7), 10) << "an unknown origin leaves the position";

    // A short tail: the bytes that remain are the low bytes of the value.
    CStream tail(0);
    // Two bytes written to an empty stream give a storage of exactly two, so the four-byte read
    // below finds only half of its bytes.
    tail.WriteBuffer("\x01\x02", 2);
    tail.SetPosition(0);
    EXPECT_EQ(tail.ReadInteger(), 0x0201);
    EXPECT_EQ(tail.GetPosition(), 2);
}

TEST(MemoryStream, Copies) {
    CStream zero(0);
    zero.WriteInteger(0);
    zero.WriteBuffer("rest", 4);
    // n = 0 copies the whole source from its start and leaves it at its end.
    CStream whole(2);
    whole.SetPosition(2);
    // The source stands at its end, 8, after the two writes. Copying all 8 bytes therefore proves
    // that n = 0 rewinds it first, and the target ends at 2 + 8 = 10.
    EXPECT_EQ(whole.CopyFrom(&zero, 0, false), zero.GetSize());
    EXPECT_EQ(zero.GetPosition(), zero.GetSize());
    EXPECT_EQ(whole.GetPosition(), 2 + zero.GetSize());

    // Wrapping borrows the bytes; writing through the wrapper copies first.
    zero.SetPosition(4);
    CStream wrap(0);
    // With n = 4 the copy starts at the source's current position, which is why it was set to 4.
    // Equal data pointers below prove that nothing was copied. The source must outlive a wrapper
    // that still borrows from it.
    EXPECT_EQ(wrap.CopyFrom(&zero, 4, true), 4);
    EXPECT_TRUE(wrap.IsForeign());
    EXPECT_EQ(wrap.GetData(), zero.GetData() + 4);
    wrap.SetPosition(4);
    // Position 4 is the end of the borrowed bytes, so this write needs room the wrapper does not
    // own. It has to take its own copy, and the source keeps "rest".
    wrap.WriteBuffer("!", 1);
    EXPECT_FALSE(wrap.IsForeign());
    EXPECT_EQ(Content(&zero).substr(4, 4), "rest");
}

TEST(MemoryStream, CompressedBlocksOfPythonZlibInflate) {
    std::string payload;
    // An eight-letter cycle whose letters shift by 0, 1 or 2 every 1000 bytes: at i = 2009 the
    // letter is 'b' and the shift 2, giving 'd'. The text compresses well but is not one plain
    // repeat.
    for (int i = 0; i < 50000; ++i) payload += char("abcdefgh"[i % 8] + (i / 1000) % 3);
    std::string output;
    // The payload travels as 100000 hexadecimal digits inside one shell command. If the command
    // fails, the test is skipped, not failed.
    REQUIRE_PYTHON("import zlib\n"
                   "print(zlib.compress(bytes.fromhex(\"" + ToHex(payload) + "\"), 9).hex())\n",
                   &output);
    std::istringstream lines(output);
    std::string theirsHex;
    lines >> theirsHex;
    std::string theirs = FromHex(theirsHex);
    CStream foreign(0);
    // The declared length counts the five extra bytes, so the zlib stream ends before the block
    // does. Inflating must accept that.
    foreign.WriteInteger(int32_t(theirs.size() + 5));  // zero bytes after the zlib stream
    foreign.WriteBuffer(theirs.data(), int64_t(theirs.size()));
    foreign.WriteBuffer("\0\0\0\0\0", 5);
    int64_t blockEnd = foreign.GetPosition();
    foreign.SetPosition(0);
    CStream* back = ZDecompressStream(&foreign);
    ASSERT_NE(back, nullptr);
    // Only the payload's length is compared, because the storage of the result may be larger than
    // what was inflated.
    EXPECT_EQ(Content(back).substr(0, payload.size()), payload);
    EXPECT_EQ(back->GetPosition(), 0);
    // The source must stand after the whole declared block, padding included, so that whatever
    // follows a block can be read next.
    EXPECT_EQ(foreign.GetPosition(), blockEnd);
    // The returned stream belongs to the caller, who releases it with CStream::Delete.
    CStream::Delete(back);
}

TEST(MemoryStream, BadCompressedBlocksGiveNull) {
    CStream good(0);
    // One repeated letter deflates to very little but inflates to 100000 bytes, far over the 4096
    // cap used in one of the cases.
    WriteBlock(good, std::string(100000, 'q'));
    good.SetPosition(0);
    int32_t length = good.ReadInteger();

    struct Case {
        const char* what;
        int32_t declared;
        int32_t present;
        int64_t cap;
    };
    // Each row breaks one thing: the bytes present, the declared length or the cap. The length
    // 0x7FFFFFFF would also overflow a 32-bit sum with the position, which is 4 once the prefix
    // has been read.
    const Case cases[] = {
        {"truncated zlib stream", length, length / 2, kStreamMaxInflatedSize},
        {"length beyond the bytes present", 0x7FFFFFFF, length / 2, kStreamMaxInflatedSize},
        {"inflated size over the cap", length, length, 4096},
        {"zero length", 0, 0, kStreamMaxInflatedSize},
        {"negative length", -8, length, kStreamMaxInflatedSize},
    };
    for (const Case& c : cases) {
        CStream block(0);
        block.WriteInteger(c.declared);
        // The + 4 skips the good block's own length prefix, since the declared one has just been
        // written in its place.
        block.WriteBuffer(good.GetData() + 4, c.present);
        block.SetPosition(0);
        EXPECT_EQ(ZDecompressStream(&block, c.cap), nullptr) << c.what;
        // Even a refused block must leave the position within the stream.
        EXPECT_LE(block.GetPosition(), block.GetSize()) << c.what;
    }

    CStream garbage(0);
    garbage.WriteInteger(16);
    // The text is exactly 16 bytes long, so the prefix is right and only the inflating itself can
    // fail.
    garbage.WriteBuffer("not a zlib block", 16);
    garbage.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&garbage), nullptr);
}

TEST(MemoryStream, RealsAreTheEightLittleEndianBytesOfADouble) {
    CStream s(0);
    s.WriteReal(1.0);
    s.WriteReal(-0.1);
    // 1.0 has the bits 3FF0000000000000, stored lowest byte first. The reads below compare
    // exactly, because the bits pass through unchanged.
    EXPECT_EQ(ToHex(Content(&s).substr(0, 16)), "000000000000f03f9a9999999999b9bf");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadReal(), 1.0);
    EXPECT_EQ(s.ReadReal(), -0.1);
    s.SetPosition(s.GetSize());
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(MemoryStream, HexadecimalTextOfWhatWasWrittenAndBack) {
    // Three integers grow the storage to 16 bytes; the text holds the 12 written.
    CStream s(0);
    for (int32_t v : {1, 0xAB, -2}) s.WriteInteger(v);
    char* text = nullptr;
    EXPECT_EQ(s.ToHexString(&text), 12);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "01000000AB000000FEFFFFFF");
    // The text is allocated for the caller, who frees it with MEM_FREE.
    MEM_FREE(text);
    CStream none(8);
    // The stream has eight bytes of storage but none written. The call must also overwrite the
    // pointer, which still holds the address freed above.
    EXPECT_EQ(none.ToHexString(&text), 0);
    EXPECT_EQ(text, nullptr) << "nothing written, no text";

    struct Case {
        const char* text;
        const char* bytes;  // lower-case hex of the stream afterwards
    } cases[] = {
        {"0a0B", "0a0b"},
        {"ABC", "ab"},                  // a trailing odd character is ignored
        {"6500\r\n", "6500"},           // so is a line end
        {"0102zz0304", "0102"},         // damage cuts the text where it starts
        {"zz", ""},
        {"", "cafe"},                   // an empty text leaves the stream as it was
    };
    for (const Case& c : cases) {
        CStream d(0);
        // The stream starts with other bytes and a position of 1, so a case can show that its text
        // replaces the content and rewinds. The "zz" case must leave nothing of the old bytes.
        d.WriteBuffer("\xCA\xFE", 2);
        d.SetPosition(1);
        d.FromHexString(c.text);
        EXPECT_EQ(ToHex(Content(&d)), c.bytes) << c.text;
        if (*c.text) EXPECT_EQ(d.GetPosition(), 0) << c.text;
    }
}
