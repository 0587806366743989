// The older text-file set beyond plain strings: appending, reading numbers,
// whole lines with their line ends, and the mode checks of each read.
#include "IOTestSupport.h"

namespace {

// Drives the file functions by name through Call and checks the value returned, the bytes left on
// disk or the error reported. The calls share one open file and pass no handle, so their order
// matters. A failed open shows in the read or write after it, which reports that no file is open.
class LegacyFileReadsTest : public SaveAreaFixture {};

TEST_F(LegacyFileReadsTest, AppendKeepsTheContentAndAddsAtTheEnd) {
    WriteRaw(m_Save + "log.txt", "first");
    Call("file_open_append", {"log.txt"});
    Call("file_writeln");
    // The number is padded to ten characters with four decimals, so -1.5 becomes three spaces and
    // -1.5000.
    Call("file_write_real", {-1.5});
    Call("file_close");
    EXPECT_EQ(ReadRaw(m_Save + "log.txt"), "first\r\n   -1.5000");
    // A file that does not exist yet is made, with its directories.
    Call("file_open_append", {"new/log.txt"});
    Call("file_write_string", {"x"});
    Call("file_close");
    EXPECT_EQ(ReadRaw(m_Save + "new/log.txt"), "x");
    Call("file_open_append", {V::Undefined()});
    EXPECT_TRUE(Reported("Error opening file for appending."));
    Call("file_write_string", {"lost"});
    EXPECT_TRUE(Reported("File not opened for writing."));
}

TEST_F(LegacyFileReadsTest, NumbersAreReadOneAfterAnotherAndNonNumbersReadZero) {
    WriteRaw(m_Save + "n.txt", "  3.25 -7\n1e3 word 9");
    Call("file_open_read", {"n.txt"});
    EXPECT_EQ(Call("file_read_real").Real(), 3.25);
    EXPECT_EQ(Call("file_read_real").Real(), -7);
    EXPECT_EQ(Call("file_read_real").Real(), 1000);
    // The failed read passes over the space but leaves the word in place, so the string read next
    // gets "word 9".
    EXPECT_EQ(Call("file_read_real").Real(), 0);  // "word" is no number
    EXPECT_EQ(Call("file_read_string").Str(), "word 9");
    EXPECT_EQ(Call("file_read_real").Real(), 0);  // at the end
    Call("file_close");
    for (const char* read : {"file_read_real", "file_readln", "file_read_string"}) {
        SCOPED_TRACE(read);
        Call(read);
        EXPECT_TRUE(Reported("File not opened for reading."));
    }
    Call("file_eof");
    EXPECT_TRUE(Reported("File is not opened for reading."));
}

TEST_F(LegacyFileReadsTest, ReadlnKeepsTheLineEndAsOneNewline) {
    // The lines end in \r\n, \n, \r and the end of the file, so the last one comes back without a
    // newline.
    WriteRaw(m_Save + "l.txt", "a\r\nb\nc\rd");
    Call("file_open_read", {"l.txt"});
    EXPECT_EQ(Call("file_readln").Str(), "a\n");
    EXPECT_EQ(Call("file_readln").Str(), "b\n");
    EXPECT_EQ(Call("file_readln").Str(), "c\n");
    EXPECT_EQ(Call("file_eof").Real(), 0);
    EXPECT_EQ(Call("file_readln").Str(), "d");
    EXPECT_EQ(Call("file_eof").Real(), 1);
    EXPECT_EQ(Call("file_readln").Str(), "");
    Call("file_close");
}

TEST_F(LegacyFileReadsTest, AMissingFileOrADirectoryIsNotOpened) {
    Call("file_open_read", {"missing.txt"});
    Call("file_read_real");
    EXPECT_TRUE(Reported("File not opened for reading."));
    // Something does exist at this path, so a mere existence check would let the open through.
    Directory_CreateTree((m_Save + "folder").c_str());
    Call("file_open_read", {"folder"});
    Call("file_read_string");
    EXPECT_TRUE(Reported("File not opened for reading."));
}

}  // namespace
