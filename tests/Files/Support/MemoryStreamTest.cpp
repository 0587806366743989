#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>

#include "Files/IO/SaveArea.h"
#include "Files/Support/MemoryStream.h"
#include "Platform/MemoryManager.h"
#include "PythonReference.h"

namespace {

std::string HexOf(CStream& s) {
    char* hex = nullptr;
    s.ToHexString(&hex);
    std::string out = hex ? hex : "";
    MEM_FREE(hex);
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {d[c >> 4], d[c & 15]};
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A stream whose size is exactly the given bytes (writes round the size up).
CStream* MakeStream(const std::string& bytes) {
    CStream* s = MEM_NEW(CStream, int64_t(bytes.size()));
    s->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

std::string Content(CStream* s) { return std::string(reinterpret_cast<char*>(s->GetData()), size_t(s->GetSize())); }

}  // namespace

TEST(MemoryStream, GrowsByDoublingAndHexCoversOnlyWhatWasWritten) {
    CStream s(0);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4);
    s.WriteInteger(2);
    EXPECT_EQ(s.GetSize(), 8);
    s.WriteInteger(-1);
    EXPECT_EQ(s.GetSize(), 16);
    EXPECT_EQ(HexOf(s), "0100000002000000FFFFFFFF");
}

TEST(MemoryStream, ReadsAtTheEndGiveZerosAndKeepThePosition) {
    CStream s(0);
    s.WriteInteger(7);
    s.WriteReal(2.5);
    s.WriteString("h\xC3\xA9");
    s.WriteBoolean(1);
    s.WriteBoolean(2);  // only exactly 1 writes true
    int64_t end = s.GetPosition();
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 7);
    EXPECT_EQ(s.ReadReal(), 2.5);
    char* text = s.ReadNewString();
    EXPECT_STREQ(text, "h\xC3\xA9");
    MEM_FREE(text);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.GetPosition(), end);

    s.SetPosition(s.GetSize());
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.ReadNewString(), nullptr);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

TEST(MemoryStream, SeeksAndHostileLengthsStayInsideTheData) {
    CStream s(10);
    EXPECT_EQ(s.Seek(-4, 2), 6);
    EXPECT_EQ(s.Seek(3, 1), 9);
    EXPECT_EQ(s.Seek(-100, 0), 0) << "never before the data";
    EXPECT_EQ(s.Seek(100, 1), 10) << "never past the data";
    EXPECT_EQ(s.Seek(5, 7), 10) << "an unknown origin leaves the position";

    // A short tail: the bytes that remain are the low bytes of the value.
    CStream tail(0);
    tail.WriteBuffer("\x01\x02", 2);
    tail.SetPosition(0);
    EXPECT_EQ(tail.ReadInteger(), 0x0201);
    EXPECT_EQ(tail.GetPosition(), 2);

    // A text length far beyond the data reads what is there, allocating no more.
    CStream* lie = MakeStream(std::string("\xF0\xFF\xFF\x7F", 4) + "abc");
    char* text = nullptr;
    EXPECT_EQ(lie->ReadString(&text), 3);
    EXPECT_STREQ(text, "abc");
    MEM_FREE(text);
    lie->SetPosition(0);
    lie->WriteInteger(-5);
    lie->SetPosition(0);
    EXPECT_EQ(lie->ReadNewString(), nullptr);
    CStream::Delete(lie);
}

TEST(MemoryStream, SubStreamsAndCopies) {
    CStream* source = MakeStream(std::string("\5\0\0\0xyz", 7));
    CStream* sub = source->ReadSubStream();
    EXPECT_EQ(Content(sub), "xyz") << "only the 3 bytes that are there";
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(source->GetPosition(), 7) << "moved on, but not past the end";
    CStream::Delete(sub);
    CStream::Delete(source);

    // A zero-length sub-stream is empty, not a copy of the whole source.
    CStream zero(0);
    zero.WriteInteger(0);
    zero.WriteBuffer("rest", 4);
    zero.SetPosition(0);
    sub = zero.ReadSubStream();
    EXPECT_EQ(sub->GetSize(), 0);
    EXPECT_EQ(zero.GetPosition(), 4);
    CStream::Delete(sub);

    // n = 0 copies the whole source from its start and leaves it at its end.
    CStream whole(2);
    whole.SetPosition(2);
    EXPECT_EQ(whole.CopyFrom(&zero, 0, false), zero.GetSize());
    EXPECT_EQ(zero.GetPosition(), zero.GetSize());
    EXPECT_EQ(whole.GetPosition(), 2 + zero.GetSize());

    // Wrapping borrows the bytes; writing through the wrapper copies first.
    zero.SetPosition(4);
    CStream wrap(0);
    EXPECT_EQ(wrap.CopyFrom(&zero, 4, true), 4);
    EXPECT_TRUE(wrap.IsForeign());
    EXPECT_EQ(wrap.GetData(), zero.GetData() + 4);
    wrap.SetPosition(4);
    wrap.WriteBuffer("!", 1);
    EXPECT_FALSE(wrap.IsForeign());
    EXPECT_EQ(Content(&zero).substr(4), "rest");
}

TEST(MemoryStream, HexText) {
    CStream s(0);
    s.FromHexString("0a0B");
    EXPECT_EQ(s.GetSize(), 2);
    EXPECT_EQ(Content(&s), "\x0a\x0b");
    s.FromHexString("ABC");
    EXPECT_EQ(s.GetSize(), 1);
    EXPECT_EQ(uint8_t(s.GetData()[0]), 0xAB);
    s.FromHexString("");
    EXPECT_EQ(s.GetSize(), 1) << "an empty text changes nothing";
    CStream empty(0);
    char* hex = reinterpret_cast<char*>(1);
    EXPECT_EQ(empty.ToHexString(&hex), 0);
    EXPECT_EQ(hex, nullptr);
}

TEST(MemoryStream, CompressedBlocksRoundTripAndMatchPythonZlib) {
    std::string payload;
    for (int i = 0; i < 50000; ++i) payload += char("abcdefgh"[i % 8] + (i / 1000) % 3);

    CStream source(0);
    source.WriteBuffer(payload.data(), int64_t(payload.size()));
    source.SetPosition(123);
    CStream block(0);
    block.ZCompress(&source);
    EXPECT_EQ(source.GetPosition(), 123) << "the source position is restored";
    int64_t blockEnd = block.GetPosition();

    block.SetPosition(0);
    CStream* back = ZDecompressStream(&block);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Content(back).substr(0, payload.size()), payload);
    EXPECT_EQ(block.GetPosition(), blockEnd);
    CStream::Delete(back);

    // Python inflates our block; we inflate Python's deflate of the same bytes.
    block.SetPosition(0);
    int32_t length = block.ReadInteger();
    std::string ours(reinterpret_cast<char*>(block.GetData()) + 4, size_t(length));
    std::string output;
    REQUIRE_PYTHON("import zlib,hashlib\n"
                   "d=zlib.decompress(bytes.fromhex(\"" + ToHex(ours) + "\"))\n"
                   "print(hashlib.sha1(d).hexdigest(), len(d))\n"
                   "print(zlib.compress(d, 9).hex())\n",
                   &output);
    std::istringstream lines(output);
    std::string sha, theirsHex;
    size_t inflatedLength;
    lines >> sha >> inflatedLength >> theirsHex;
    EXPECT_EQ(inflatedLength, payload.size());

    std::string theirs = FromHex(theirsHex);
    CStream foreign(0);
    foreign.WriteInteger(int32_t(theirs.size() + 5));  // zero bytes after the zlib stream
    foreign.WriteBuffer(theirs.data(), int64_t(theirs.size()));
    foreign.WriteBuffer("\0\0\0\0\0", 5);
    foreign.SetPosition(0);
    back = ZDecompressStream(&foreign);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Content(back).substr(0, payload.size()), payload);
    CStream::Delete(back);
}

TEST(MemoryStream, BadCompressedBlocksGiveNull) {
    CStream good(0);
    CStream source(0);
    source.WriteBuffer(std::string(100000, 'q').data(), 100000);
    good.ZCompress(&source);
    good.SetPosition(0);
    int32_t length = good.ReadInteger();

    struct Case {
        const char* what;
        int32_t declared;
        int32_t present;
        int64_t cap;
    };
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
        block.WriteBuffer(good.GetData() + 4, c.present);
        block.SetPosition(0);
        EXPECT_EQ(ZDecompressStream(&block, c.cap), nullptr) << c.what;
        EXPECT_LE(block.GetPosition(), block.GetSize()) << c.what;
    }

    CStream garbage(0);
    garbage.WriteInteger(16);
    garbage.WriteBuffer("not a zlib block", 16);
    garbage.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&garbage), nullptr);
}

TEST(MemoryStream, SubstitutionIsUndoneByItsPermutation) {
    for (int32_t key : {0, 1, 12345, -77, 0x7FFFFFFF}) {
        uint8_t permutation[256], table[256];
        Stream_BuildPermutation(key, permutation);
        Stream_BuildSubstitution(key, table);
        CStream s(0);
        for (int i = 0; i < 300; ++i) {
            uint8_t b = permutation[(i * 7) & 255];
            s.WriteBuffer(&b, 1);
        }
        Stream_ScrambleRange(&s, key, 0, 0);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(s.GetData()[i], uint8_t((i * 7) & 255)) << key;
        // Out-of-range starts and counts touch nothing outside the data.
        Stream_ScrambleRange(&s, key, 299, 1000);
        Stream_ScrambleRange(&s, key, 5000, 10);
        Stream_ScrambleRange(&s, key, -1, 10);
    }
}

TEST(MemoryStream, LoadFromFileReadsTheSaveAreaFirst) {
    char dir[] = "/tmp/streamtestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string save = std::string(dir) + "/save/", program = std::string(dir) + "/program/";
    ASSERT_EQ(mkdir(save.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
    SaveArea_SetDirectories(program.c_str(), save.c_str(), program.c_str());
    auto put = [](const std::string& path, const char* text) {
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text, f);
        fclose(f);
    };
    put(program + "a.bin", "program copy");
    put(program + "b.bin", "0123456789");
    put(save + "a.bin", "saved copy");

    CStream s(0);
    s.LoadFromFile("a.bin", 0);
    EXPECT_EQ(Content(&s), "saved copy");
    s.SetPosition(3);
    s.LoadFromFile("b.bin", 4);
    EXPECT_EQ(Content(&s), "456789");
    EXPECT_EQ(s.GetPosition(), 3) << "the position is kept";
    s.LoadFromFile("missing.bin", 0);
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFromFile("b.bin", 50);
    EXPECT_EQ(s.GetSize(), 0) << "an offset past the end leaves nothing";

    SaveArea_Reset();
    for (const std::string& f : {program + "a.bin", program + "b.bin", save + "a.bin"}) unlink(f.c_str());
    rmdir(save.c_str());
    rmdir(program.c_str());
    rmdir(dir);
}

TEST(MemoryStream, ArbitraryBytesNeverLeadAReadAstray) {
    // Pseudo-random data read through every reader until the end: lengths
    // and block sizes in the data are hostile, the reads must stay inside.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round) {
        std::string bytes(size_t(next() % 64), '\0');
        for (char& b : bytes) b = char(next() >> 24);
        CStream* s = MakeStream(bytes);
        for (int step = 0; step < 40 && s->GetPosition() < s->GetSize(); ++step) {
            switch (next() % 6) {
                case 0: s->ReadInteger(); break;
                case 1: s->ReadReal(); break;
                case 2: MEM_FREE(s->ReadNewString()); break;
                case 3: CStream::Delete(s->ReadSubStream()); break;
                case 4: CStream::Delete(ZDecompressStream(s)); break;
                default: s->Seek(int64_t(int32_t(next())), int(next() % 3)); break;
            }
            ASSERT_GE(s->GetPosition(), 0);
            ASSERT_LE(s->GetPosition(), s->GetSize());
        }
        CStream::Delete(s);
    }
}
