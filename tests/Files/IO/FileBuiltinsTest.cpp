// The file builtins: id slots, text line ends, management, searches, names.
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Files/Run/CommandLine.h"
#include "IOTestSupport.h"

namespace {

// Calls the builtins by name against two separate folders: m_Program holds the files shipped with
// the game and m_Save receives what is written. Many checks look at both, since a change must land
// in the save area and leave the bundle's copy as it was.
class FileBuiltinsTest : public SaveAreaFixture {};

// The second argument of file_bin_open picks the mode: 0 reads, 1 writes, 2 does both. Files
// f0.bin to f30.bin take ids 1 to 31, so a file's id is one above its number, which the later
// steps rely on.
TEST_F(FileBuiltinsTest, BinarySlotsAndWriteBack) {
    std::vector<int> ids;
    for (int i = 0; i < 31; ++i) ids.push_back(static_cast<int>(Call("file_bin_open", {"f" + std::to_string(i) + ".bin", 1.0}).Real()));
    for (int i = 0; i < 31; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(Call("file_bin_open", {"f31.bin", 1.0}).Real(), -1);
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));

    // Nothing reaches the disk before the close.
    for (int b : {1, 2, 250, 255, 256 + 7}) Call("file_bin_write_byte", {1.0, double(b)});
    // Size and position already count the five bytes still held in memory. The last one, 256 + 7,
    // is cut to its low byte and is stored as 7.
    EXPECT_EQ(Call("file_bin_size", {1.0}).Real(), 5);
    EXPECT_EQ(Call("file_bin_position", {1.0}).Real(), 5);
    EXPECT_FALSE(Exists(m_Save + "f0.bin"));
    Call("file_bin_close", {1.0});
    EXPECT_EQ(ReadRaw(m_Save + "f0.bin"), std::string("\x01\x02\xFA\xFF\x07", 5));
    // The freed id is the lowest again; reading it back.
    EXPECT_EQ(Call("file_bin_open", {"f0.bin", 0.0}).Real(), 1);
    // Positions count from 0, so 2 is the third byte, 250.
    Call("file_bin_seek", {1.0, 2.0});
    EXPECT_EQ(Call("file_bin_read_byte", {1.0}).Real(), 250);
    Call("file_bin_write_byte", {1.0, 9.0});  // read-only: nothing
    // Position 5 is just past the last byte: the read returns 0 and reports an error.
    Call("file_bin_seek", {1.0, 5.0});
    EXPECT_EQ(Call("file_bin_read_byte", {1.0}).Real(), 0);
    EXPECT_TRUE(Reported("Error reading byte."));
    Call("file_bin_close", {1.0});
    EXPECT_EQ(ReadRaw(m_Save + "f0.bin").size(), 5u);

    // Read and write: a bundle file is read, the changes land in the save area.
    WriteRaw(m_Program + "data.bin", "ABC");
    EXPECT_EQ(Call("file_bin_open", {"data.bin", 2.0}).Real(), 1);
    // The write replaces "B" at position 1 and moves on to 2, which is why the read below gives
    // "C".
    Call("file_bin_seek", {1.0, 1.0});
    Call("file_bin_write_byte", {1.0, double('x')});
    // Id 2 is f1.bin, still open from the loop. Emptying it must not touch the content or position
    // of id 1.
    Call("file_bin_rewrite", {2.0});
    EXPECT_EQ(Call("file_bin_read_byte", {1.0}).Real(), 'C');
    Call("file_bin_close", {1.0});
    EXPECT_EQ(ReadRaw(m_Save + "data.bin"), "AxC");
    EXPECT_EQ(ReadRaw(m_Program + "data.bin"), "ABC");

    // A file opened for reading, rewritten, is written into the save area.
    WriteRaw(m_Program + "ro.bin", "old");
    EXPECT_EQ(Call("file_bin_open", {"ro.bin", 0.0}).Real(), 1);
    // Rewriting also makes a file opened in mode 0 writable: the byte below is kept, while the
    // earlier write to f0.bin in that mode was dropped.
    Call("file_bin_rewrite", {1.0});
    Call("file_bin_write_byte", {1.0, double('N')});
    Call("file_bin_close", {1.0});
    EXPECT_EQ(ReadRaw(m_Save + "ro.bin"), "N");
    EXPECT_EQ(ReadRaw(m_Program + "ro.bin"), "old");

    // file_bin_rewrite empties; ids outside 1 to 31 are never open.
    Call("file_bin_rewrite", {3.0});
    EXPECT_EQ(ReadRaw(m_Save + "f2.bin"), "");
    // The ids just outside the range on both sides, a negative one, and one too large for a 32-bit
    // integer.
    for (double id : {0.0, -1.0, 32.0, 1e12}) {
        Call("file_bin_size", {id});
        EXPECT_TRUE(Reported("File is not opened.")) << id;
    }
    Call("file_bin_close", {40.0});
    EXPECT_TRUE(Reported("Trying to close unopened file."));
    // A name the save area refuses cannot be opened for writing.
    EXPECT_EQ(Call("file_bin_open", {"/etc/nope.bin", 1.0}).Real(), -1);
    // Id 1 is free again at this point, so these results of -1 come from the names and not from a
    // full table.
    EXPECT_EQ(Call("file_bin_open", {"../../escape.bin", 2.0}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {"missing.bin", 0.0}).Real(), -1);
}

TEST_F(FileBuiltinsTest, TextLineEnds) {
    double id = Call("file_text_open_write", {"notes/a.txt"}).Real();
    ASSERT_GE(id, 1);
    // Both a lone "\n" and a "\r\n" come out as "\r\n"; the pair that is already complete does not
    // gain a second "\r".
    Call("file_text_write_string", {id, "a\nb\r\nc"});
    Call("file_text_writeln", {id});
    Call("file_text_write_real", {id, 2.5});
    Call("file_text_writeln", {id});
    Call("file_text_write_string", {id, "\nend"});
    Call("file_text_close", {id});
    // The real is followed by a space, hence "2.5 " before its line end. The "\n" that begins the
    // last string gives the empty line.
    EXPECT_EQ(ReadRaw(m_Save + "notes/a.txt"), "a\r\nb\r\nc\r\n2.5 \r\n\r\nend");

    // A backslash in the name separates folders just as "/" does, so this is the file written
    // above.
    id = Call("file_text_open_read", {"notes\\a.txt"}).Real();
    ASSERT_GE(id, 1);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "a");
    EXPECT_EQ(Call("file_text_eoln", {id}).Real(), 1);
    // file_text_read_string stopped in front of the line end, so file_text_readln returns only
    // what is left of that line. The next call starts on a fresh line and returns it whole, with
    // its end.
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "\r\n");
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "b\r\n");
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "c");
    Call("file_text_readln", {id});
    EXPECT_EQ(Call("file_text_read_real", {id}).Real(), 2.5);
    // The first call passes the space left behind the number and its line end, the second the
    // empty line.
    Call("file_text_readln", {id});
    Call("file_text_readln", {id});
    EXPECT_EQ(Call("file_text_eof", {id}).Real(), 0);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "end");
    EXPECT_EQ(Call("file_text_eof", {id}).Real(), 1);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "");
    Call("file_text_write_string", {id, "x"});
    EXPECT_TRUE(Reported("File not opened for writing."));
    Call("file_text_close", {id});
    Call("file_text_eof", {id});
    EXPECT_TRUE(Reported("File is not opened for reading."));
    Call("file_text_close", {0.0});
    EXPECT_TRUE(Reported("Trying to close text file that has not been opened."));
}

// Files opened from a string and files opened for writing share one table of 31 ids.
TEST_F(FileBuiltinsTest, TextSlots) {
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Call("file_text_open_from_string", {"x"}).Real(), i);
    EXPECT_EQ(Call("file_text_open_write", {"one_more.txt"}).Real(), -1);
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));
    // Frees an id in the middle, so the next open has to find the gap at 17.
    Call("file_text_close", {17.0});
    EXPECT_EQ(Call("file_text_open_write", {"one_more.txt"}).Real(), 17);
    Call("file_text_close", {32.0});
    EXPECT_TRUE(Reported("Trying to close text file that has not been opened."));
}

TEST_F(FileBuiltinsTest, TextOpenings) {
    // A byte-order mark is skipped in text mode; reals parse like strtod.
    WriteRaw(m_Program + "bom.txt", "\xEF\xBB\xBF" "  -1.5e2xyz");
    double id = Call("file_text_open_read", {"bom.txt"}).Real();
    // Leading spaces are skipped and the number ends at "x": -1.5e2 is -150, and "xyz" is left for
    // the next read.
    EXPECT_EQ(Call("file_text_read_real", {id}).Real(), -150);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "xyz");
    Call("file_text_close", {id});
    EXPECT_EQ(Call("file_text_open_read", {"nowhere.txt"}).Real(), -1);

    // Appending to a bundle-only file copies it into the save area first.
    WriteRaw(m_Program + "log.txt", "one\r\n");
    id = Call("file_text_open_append", {"log.txt"}).Real();
    // The copy is there as soon as the file is open, before anything is appended.
    EXPECT_EQ(ReadRaw(m_Save + "log.txt"), "one\r\n");
    Call("file_text_write_string", {id, "two"});
    Call("file_text_close", {id});
    EXPECT_EQ(ReadRaw(m_Save + "log.txt"), "one\r\ntwo");
    EXPECT_EQ(ReadRaw(m_Program + "log.txt"), "one\r\n");
    // Writing starts empty.
    id = Call("file_text_open_write", {"log.txt"}).Real();
    // Nothing is written between open and close, so it is the opening itself that drops the
    // earlier "one" and "two".
    Call("file_text_close", {id});
    EXPECT_EQ(ReadRaw(m_Save + "log.txt"), "");

    id = Call("file_text_open_from_string", {"l1\nl2"}).Real();
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "l1");
    Call("file_text_readln", {id});
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "l2");
    Call("file_text_close", {id});
    // A number is not taken as text, and the call gives -1 instead of an id.
    EXPECT_EQ(Call("file_text_open_from_string", {3.0}).Real(), -1);

    // Text files left open are written at shutdown.
    id = Call("file_text_open_write", {"open.txt"}).Real();
    Call("file_text_write_string", {id, "kept"});
    double bin = Call("file_bin_open", {"open.bin", 1.0}).Real();
    Call("file_bin_write_byte", {bin, 65.0});
    // Neither file was closed by the test, and the binary one holds its byte in memory until it is
    // closed.
    File_CloseAll();
    EXPECT_EQ(ReadRaw(m_Save + "open.txt"), "kept");
    EXPECT_EQ(ReadRaw(m_Save + "open.bin"), "A");
}

// These builtins take no id: they all work on one current file, which the next open replaces.
TEST_F(FileBuiltinsTest, OlderTextFile) {
    Call("file_open_write", {"old/one.txt"});
    Call("file_write_string", {"x="});
    Call("file_write_real", {3.25});
    Call("file_writeln");
    Call("file_write_string", {"second"});
    Call("file_close");
    // The real is set ten characters wide with four decimals, so 3.25 becomes four spaces and
    // "3.2500". file_text_write_real writes the same kind of value without padding in front.
    EXPECT_EQ(ReadRaw(m_Save + "old/one.txt"), "x=    3.2500\r\nsecond");
    // The folder is made in the save area, not in the process's working directory.
    EXPECT_FALSE(Exists(m_Current + "/old"));

    Call("file_open_read", {"old/one.txt"});
    EXPECT_EQ(Call("file_read_string").Str(), "x=    3.2500");
    EXPECT_EQ(Call("file_eof").Real(), 0);
    // Returns "second" at once, so file_read_string above took the line end along with the line.
    // The id-based file_text_read_string leaves the end in place.
    EXPECT_EQ(Call("file_readln").Str(), "second");
    EXPECT_EQ(Call("file_eof").Real(), 1);
    EXPECT_EQ(Call("file_read_string").Str(), "");
    Call("file_write_string", {"no"});
    EXPECT_TRUE(Reported("File not opened for writing."));
    Call("file_open_write", {V::Undefined()});
    EXPECT_TRUE(Reported("Error opening file for writing."));
    // Names outside the save area are refused like everywhere else.
    Call("file_open_write", {"../../outside.txt"});
    // The refused open shows here: no file is open for writing, so the write reports it.
    Call("file_write_string", {"x"});
    EXPECT_TRUE(Reported("File not opened for writing."));
    EXPECT_FALSE(Exists(m_Root + "/outside.txt"));
    // A long line comes back in pieces, never past the line buffer.
    WriteRaw(m_Save + "long.txt", std::string(3000, 'q'));
    Call("file_open_read", {"long.txt"});
    // 1023 characters and the terminating null fill 1024 bytes.
    EXPECT_EQ(Call("file_read_string").Str().size(), 1023u);
    Call("file_close");
}

// The results do not share one convention. file_copy gives 0 on success and -1 on failure, while
// file_delete, file_rename and directory_create give 1 on success and 0 on failure.
TEST_F(FileBuiltinsTest, Management) {
    WriteRaw(m_Program + "bundle.dat", "bundle");
    WriteRaw(m_Save + "mine.dat", "mine");
    EXPECT_EQ(Call("file_exists", {"bundle.dat"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"mine.dat"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"none.dat"}).Real(), 0);
    // An absolute name outside both folders counts as missing, even where the system has such a
    // file.
    EXPECT_EQ(Call("file_exists", {"/etc/passwd"}).Real(), 0);
    // Only the save area is changed.
    EXPECT_EQ(Call("file_delete", {"bundle.dat"}).Real(), 0);
    EXPECT_TRUE(Exists(m_Program + "bundle.dat"));
    EXPECT_EQ(Call("file_copy", {"bundle.dat", "copies/b.dat"}).Real(), 0);
    // The copy made the missing folder "copies" by itself. file_rename below does not: it fails
    // until "sub" has been created.
    EXPECT_EQ(ReadRaw(m_Save + "copies/b.dat"), "bundle");
    EXPECT_EQ(Call("file_copy", {"none.dat", "x.dat"}).Real(), -1);
    EXPECT_EQ(Call("file_copy", {"mine.dat", "/tmp/x.dat"}).Real(), -1);
    EXPECT_EQ(Call("file_rename", {"mine.dat", "sub/renamed.dat"}).Real(), 0);  // no such directory
    Call("directory_create", {"sub"});
    EXPECT_EQ(Call("file_rename", {"mine.dat", "sub/renamed.dat"}).Real(), 1);
    // The source exists only in the bundle, which must not change, so there is nothing to rename.
    EXPECT_EQ(Call("file_rename", {"bundle.dat", "b2.dat"}).Real(), 0);
    EXPECT_EQ(Call("file_delete", {"sub/renamed.dat"}).Real(), 1);
    EXPECT_EQ(Call("file_delete", {"sub/renamed.dat"}).Real(), 0);
    EXPECT_EQ(Call("file_attributes", {"bundle.dat", 0.0}).Real(), 0x20);
    EXPECT_EQ(Call("file_attributes", {"none", 0.0}).Real(), 0);

    // Directories: create with parents, exists in either place, delete every entry.
    EXPECT_EQ(Call("directory_create", {"a/b/c"}).Real(), 1);
    EXPECT_TRUE(Exists(m_Save + "a/b/c"));
    // Made directly on disk, since directory_create writes only into the save area.
    Directory_CreateTree((m_Program + "levels").c_str());
    EXPECT_EQ(Call("directory_exists", {"levels"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"a\\b"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"zz"}).Real(), 0);
    for (const char* name : {"a/1.txt", "a/.hidden", "a/b/2.txt", "a/b/c/3.txt"}) WriteRaw(m_Save + name, "x");
    // This folder lies outside the save area and is reached through the link below. Removing "a"
    // has to remove the link itself without following it, or keep.txt would be lost.
    WriteRaw(m_Root + "/precious/keep.txt", "keep");
    ASSERT_EQ(symlink((m_Root + "/precious").c_str(), (m_Save + "a/b/link").c_str()), 0);
    Call("directory_destroy", {"a"});
    EXPECT_FALSE(Exists(m_Save + "a"));
    EXPECT_EQ(ReadRaw(m_Root + "/precious/keep.txt"), "keep");
    EXPECT_EQ(Call("directory_create", {"../../escape"}).Real(), 0);
    EXPECT_FALSE(Exists(m_Root + "/escape"));
    Call("directory_destroy", {"../../precious"});
    EXPECT_TRUE(Exists(m_Root + "/precious/keep.txt"));
}

TEST_F(FileBuiltinsTest, FindFirstNext) {
    WriteRaw(m_Save + "saves/one.sav", "1");
    WriteRaw(m_Save + "saves/two.sav", "2");
    WriteRaw(m_Save + "saves/notes.txt", "n");
    WriteRaw(m_Program + "saves/two.sav", "bundle copy");
    WriteRaw(m_Program + "saves/three.sav", "3");
    Directory_CreateTree((m_Save + "saves/dir.sav").c_str());
    // Runs one search to its end, which an empty string marks. The names are sorted because the
    // order within a folder depends on the file system.
    auto collect = [&](const char* mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = Call("file_find_first", {mask, attributes}).Str(); !n.empty(); n = Call("file_find_next").Str()) {
            names.push_back(n);
        }
        Call("file_find_close");
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    // The file two.sav is in both places but comes once. The folder dir.sav fits the mask too, and
    // is left out because the attributes do not ask for folders.
    EXPECT_EQ(collect("saves/*.sav", 0), (Names{"one.sav", "three.sav", "two.sav"}));
    // 0x10 adds folders to the files instead of replacing them.
    EXPECT_EQ(collect("saves\\*.sav", 0x10), (Names{"dir.sav", "one.sav", "three.sav", "two.sav"}));
    EXPECT_EQ(collect("saves/t??.*", 0), (Names{"two.sav"}));
    EXPECT_EQ(collect("saves/*", 0x20), (Names{"notes.txt", "one.sav", "three.sav", "two.sav"}));
    EXPECT_EQ(collect("nothing/*", 0), Names{});
    EXPECT_EQ(collect("/etc/*", 0), Names{});
    EXPECT_EQ(Call("file_find_next").Str(), "");
}

// Thousands of names, a third of them in both places: each comes once, the
// save area's first, then the bundle's others.
TEST_F(FileBuiltinsTest, FindGivesEachNameOnceSaveAreaFirst) {
    // Names 0 to 1999 are saved and 1000 to 2999 are in the bundle, so 1000 to 1999 are in both
    // and only 2000 to 2999 are the bundle's own.
    std::set<std::string> saved, bundleOnly;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "n" + std::to_string(i) + ".sav";
        if (i < 2000) {
            WriteRaw(m_Save + "many/" + name, "s");
            saved.insert(name);
        }
        if (i >= 1000) WriteRaw(m_Program + "many/" + name, "b");
        if (i >= 2000) bundleOnly.insert(name);
    }
    std::vector<std::string> names;
    for (std::string n = Call("file_find_first", {"many/*.sav", 0.0}).Str(); !n.empty(); n = Call("file_find_next").Str())
        names.push_back(n);
    Call("file_find_close");
    // 2000 saved names and 1000 from the bundle. If the shared ones were repeated there would be
    // 4000.
    ASSERT_EQ(names.size(), 3000u);
    // Compared as sets, since only the order of the two groups is fixed, not the order within
    // each. A repeated name would make a set smaller and fail as well.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2000), saved);
    EXPECT_EQ(std::set<std::string>(names.begin() + 2000, names.end()), bundleOnly);
}

TEST_F(FileBuiltinsTest, FileNames) {
    // A bare name gets a folder only if the file is found: saved.txt resolves to the save area,
    // while absent.txt gives an empty path.
    WriteRaw(m_Save + "saved.txt", "s");
    struct Case {
        const char* builtin;
        const char* name;
        std::string expected;
    };
    // filename_path keeps the final separator and filename_dir drops it. filename_ext looks only
    // at the last part of the name, so the dot in "dir.v2/file" gives no extension.
    const Case cases[] = {
        {"filename_name", "C:\\games\\x\\file.txt", "file.txt"},
        {"filename_name", "dir/sub/file.txt", "file.txt"},
        {"filename_name", "dir\\sub/file.txt", "file.txt"},
        {"filename_name", "plain", "plain"},
        {"filename_path", "dir\\sub\\file.txt", "dir\\sub\\"},
        {"filename_path", "dir/sub/file.txt", "dir/sub/"},
        {"filename_path", "saved.txt", m_Save.substr(0, m_Save.size() - 1) + "/"},
        {"filename_path", "absent.txt", ""},
        {"filename_dir", "dir/sub/file.txt", "dir/sub"},
        {"filename_dir", "saved.txt", m_Save.substr(0, m_Save.size() - 1)},
        {"filename_dir", "absent.txt", ""},
        {"filename_drive", "C:\\x.txt", "C:"},
        {"filename_drive", "/home/x.txt", ""},
        {"filename_ext", "dir.v2/file.tar.gz", ".gz"},
        {"filename_ext", "dir.v2/file", ""},
        {"filename_ext", ".profile", ".profile"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.builtin, {c.name}).Str(), c.expected) << c.builtin << " " << c.name;
    struct ExtCase {
        const char* name;
        const char* ext;
        const char* expected;
    };
    // With a dot in the name, everything from the last one on is replaced by the new extension
    // exactly as given, so "dat" makes "filedat". Without one, a dot is put in unless the
    // extension brings its own or is empty.
    const ExtCase exts[] = {
        {"file.txt", ".dat", "file.dat"},
        {"file.txt", "dat", "filedat"},
        {"file", "dat", "file.dat"},
        {"file", ".dat", "file.dat"},
        {"file", "", "file"},
        {"dir.v2/file", ".x", "dir.x"},  // the last "." wherever it is
    };
    for (const ExtCase& e : exts) EXPECT_EQ(Call("filename_change_ext", {e.name, e.ext}).Str(), e.expected) << e.name;
    Call("filename_path", {V::Undefined()});
    EXPECT_TRUE(Reported("null string passed to filename_path"));

    // The builtins read the table the command-line parse fills.
    const CommandLineArgs parameters = {"runner", "-noaudio", "x.win"};
    ParseCommandLine(&parameters);
    // The count includes the program name at index 0, so the last valid index is 2. An index
    // outside the table gives an empty string.
    EXPECT_EQ(Call("parameter_count").Real(), 3);
    EXPECT_EQ(Call("parameter_string", {2.0}).Str(), "x.win");
    EXPECT_EQ(Call("parameter_string", {3.0}).Str(), "");
    EXPECT_EQ(Call("parameter_string", {-1.0}).Str(), "");
    ParseCommandLine(nullptr);
}

TEST_F(FileBuiltinsTest, ProcessesAndEnvironment) {
    setenv("IO_TEST_VARIABLE", "value 1", 1);
    EXPECT_EQ(Call("environment_get_variable", {"IO_TEST_VARIABLE"}).Str(), "value 1");
    EXPECT_EQ(Call("environment_get_variable", {"IO_TEST_UNSET_VARIABLE"}).Str(), "");
    EXPECT_EQ(Call("environment_get_variable", {V::Undefined()}).Str(), "");
    // Arguments reach the program as a vector: no shell interprets them.
    std::string out = m_Root + "/args.txt";
    // The script prints "|" after each argument, which makes the borders between arguments visible
    // in the output.
    WriteRaw(m_Root + "/args.sh", "printf '%s|' \"$@\" > " + out);
    std::string arguments = m_Root + "/args.sh one \"two words\" ; $(x) \\\"q";
    // The output is read straight after this call, so the call must not return before the script
    // has ended.
    EXPECT_EQ(Call("execute_program", {"/bin/sh", arguments, 1.0}).Real(), 0);
    // Quotes join "two words" into one argument and are removed, and the escaped quote stays as a
    // character. A shell would have ended the command at ";" and run "$(x)"; here both arrive as
    // plain text.
    EXPECT_EQ(ReadRaw(out), "one|two words|;|$(x)|\"q|");
    EXPECT_EQ(Call("execute_program", {"/no/such/program", "", 1.0}).Real(), -1);
    EXPECT_EQ(Call("execute_shell", {V::Undefined(), ""}).Real(), 0);
}

}  // namespace
