// The highscore table, its file "hiscore.dat" byte for byte, files a user
// has edited, and the builtins over the table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Graphics/TextLayout.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/HighscoreBuiltins.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"

namespace {

class HighscoreTest : public ::testing::Test {
protected:
    std::string m_root, m_file;

    void SetUp() override {
        char dir[] = "/tmp/runner-highscore-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        SaveArea_SetDirectories((m_root + "/").c_str(), (m_root + "/save/").c_str(), (m_root + "/").c_str());
        m_file = m_root + "/save/hiscore.dat";
        Highscore_Init();
    }
    void TearDown() override {
        Highscore_Free();
        SaveArea_Reset();
        std::string cmd = "rm -rf '" + m_root + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_root;
    }

    // Fills one entry as a read file would (null: no name).
    static void Put(int p, const char* name, int32_t value) {
        HighscoreEntry& e = g_Highscores.entries[p - 1];
        MEM_FREE(e.name);
        e.name = nullptr;
        if (name) {
            e.name = static_cast<char*>(MEM_ALLOC(std::strlen(name) + 1));
            std::strcpy(e.name, name);
        }
        e.value = value;
    }
    static std::vector<int32_t> Values() {
        std::vector<int32_t> v;
        for (int p = 1; p <= 10; ++p) v.push_back(Highscore_GetValue(p));
        return v;
    }
    static std::string Name(int p) {
        const char* n = Highscore_GetName(p);
        return n ? n : "(none)";
    }
    std::string ReadBytes() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteBytes(const std::string& bytes) const {
        mkdir((m_root + "/save").c_str(), 0700);
        std::ofstream(m_file, std::ios::binary) << bytes;
    }
};

std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}
std::string Entry(const std::string& name, int32_t value) {
    std::string pad((4 - name.size() % 4) % 4, '\xF0');
    return U32(uint32_t(name.size())) + name + pad + U32(uint32_t(value));
}
std::string File(const std::string& entries, int32_t extraLength = 0) {
    return "HISC" + U32(uint32_t(8 + entries.size() + size_t(extraLength))) + entries;
}

TEST_F(HighscoreTest, AddKeepsOrderAndTies) {
    int32_t start[] = {100, 50, 50, 0, 0, 0, 0, 0, 0, 0};
    for (int p = 1; p <= 10; ++p) Put(p, p <= 3 ? "old" : "", start[p - 1]);
    Put(10, "last", 0);
    Highscore_Add("x", 50);
    EXPECT_EQ(Values(), (std::vector<int32_t>{100, 50, 50, 50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Name(4), "x");
    EXPECT_EQ(Name(10), "");  // "last" dropped off the end
    EXPECT_EQ(g_Highscores.lastAdded, 3);
    EXPECT_TRUE(g_Highscores.dirty);

    // Nothing above any entry: no change, and the flag stays as it was.
    g_Highscores.dirty = false;
    for (int p = 1; p <= 10; ++p) Put(p, "full", 100 - p);
    Highscore_Add("low", 90);
    EXPECT_EQ(Highscore_GetValue(10), 90);
    EXPECT_EQ(Name(10), "full");
    EXPECT_FALSE(g_Highscores.dirty);

    Highscore_Add("top", 1000);
    EXPECT_EQ(Name(1), "top");
    EXPECT_EQ(Highscore_GetValue(2), 99);
    EXPECT_EQ(g_Highscores.lastAdded, 0);

    // Clearing fills in the empty-entry name and does not mark the table.
    g_Highscores.dirty = false;
    Highscore_Clear();
    EXPECT_EQ(Name(7), "<nobody>");
    EXPECT_EQ(Highscore_GetValue(1), 0);
    EXPECT_FALSE(g_Highscores.dirty);
}

TEST_F(HighscoreTest, PositionsOutsideTheTableReadNothing) {
    for (int p : {0, 11, -1, 1 << 30, int(0x80000000)}) {
        EXPECT_EQ(Highscore_GetValue(p), 0) << p;
        EXPECT_EQ(Highscore_GetName(p), nullptr) << p;
    }
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(Name(p), "<nobody>");
}

TEST_F(HighscoreTest, FileLayout) {
    // Ten "<nobody>" entries: 8 + 10 x 16 bytes.
    ASSERT_TRUE(Highscore_WriteFile(m_file.c_str()));
    std::string nobody;
    for (int i = 0; i < 10; ++i) nobody += Entry("<nobody>", 0);
    EXPECT_EQ(ReadBytes(), File(nobody));
    EXPECT_EQ(ReadBytes().size(), 168u);

    // A 5-byte name is padded with three 0xF0; an empty name and no name
    // are both a zero length and the value.
    Put(1, "abcde", 7);
    Put(2, "", -3);
    Put(3, nullptr, 99);
    Put(4, "1234", 0x01020304);
    std::string expected = std::string("\x05\0\0\0abcde\xF0\xF0\xF0\x07\0\0\0", 16) + U32(0) + U32(uint32_t(-3)) +
                           U32(0) + U32(99) + Entry("1234", 0x01020304);
    for (int i = 4; i < 10; ++i) expected += Entry("<nobody>", 0);
    g_Highscores.dirty = true;
    ASSERT_TRUE(Highscore_WriteFile(m_file.c_str()));
    EXPECT_FALSE(g_Highscores.dirty);
    EXPECT_EQ(ReadBytes(), File(expected));

    // And back: an empty name reads as none and keeps its value.
    Highscore_Clear();
    ASSERT_TRUE(Highscore_ReadFile(m_file.c_str()));
    EXPECT_EQ(Name(1), "abcde");
    EXPECT_EQ(Highscore_GetValue(1), 7);
    EXPECT_EQ(Name(2), "(none)");
    EXPECT_EQ(Highscore_GetValue(2), -3);
    EXPECT_EQ(Name(3), "(none)");
    EXPECT_EQ(Highscore_GetValue(3), 99);
    EXPECT_EQ(Highscore_GetValue(4), 0x01020304);
    EXPECT_EQ(Name(10), "<nobody>");
}

TEST_F(HighscoreTest, EditedFilesReadOnlyWhatFits) {
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += Entry("n" + std::to_string(i), 100 - i);
    struct Case {
        const char* what;
        std::string bytes;
        int readEntries;  // -1: the table is left alone
    };
    const Case cases[] = {
        {"wrong tag", "HISX" + File(eight).substr(4), -1},
        {"shorter than its length", File(eight, 1), -1},
        {"only a tag", "HISC", -1},
        {"empty", "", -1},
        {"a name over 256 bytes ends it", File(eight + U32(257) + std::string(260, 'a') + U32(5)), 8},
        {"a name of 256 bytes is read", File(eight + Entry(std::string(256, 'b'), 42)), 9},
        {"a name running past the end", File(eight + U32(200) + "abc"), 8},
        {"a huge name length", File(eight + U32(0xFFFFFFFFu)), 8},
        {"a missing value", File(eight + U32(4) + "abcd"), 8},
        {"a length cut short", File(eight + "\x01\x00"), 8},
        {"a stored length below the data", "HISC" + U32(8) + eight, 8},
    };
    for (const Case& c : cases) {
        Highscore_Clear();
        g_Highscores.dirty = true;
        WriteBytes(c.bytes);
        bool read = Highscore_ReadFile(m_file.c_str());
        EXPECT_EQ(read, c.readEntries >= 0) << c.what;
        EXPECT_EQ(g_Highscores.dirty, c.readEntries < 0) << c.what;
        int expectedRead = c.readEntries < 0 ? 0 : c.readEntries;
        for (int p = 1; p <= 10; ++p) {
            if (p <= expectedRead && p <= 8) {
                EXPECT_EQ(Name(p), "n" + std::to_string(p - 1)) << c.what << " " << p;
                EXPECT_EQ(Highscore_GetValue(p), 101 - p) << c.what;
            } else if (p > expectedRead) {
                EXPECT_EQ(Name(p), "<nobody>") << c.what << " " << p;
                EXPECT_EQ(Highscore_GetValue(p), 0) << c.what << " " << p;
            }
        }
        if (c.readEntries == 9) {
            EXPECT_EQ(Name(9), std::string(256, 'b'));
        }
    }
    EXPECT_FALSE(Highscore_ReadFile((m_root + "/missing.dat").c_str()));
    EXPECT_FALSE(Highscore_ReadFile(nullptr));
}

// A player who left the name empty keeps the score through a run that
// reads the file, adds another score and writes it at shutdown.
TEST_F(HighscoreTest, AnEmptyNameKeepsItsScoreAcrossRuns) {
    std::string entries = Entry("top", 900) + Entry("", 450);
    for (int i = 2; i < 10; ++i) entries += Entry("<nobody>", 0);
    WriteBytes(File(entries));
    Highscore_Load();
    Highscore_Add("new", 100);
    ASSERT_TRUE(Highscore_Save());
    Highscore_Clear();
    Highscore_Load();
    EXPECT_EQ(Name(2), "(none)");
    EXPECT_EQ(Highscore_GetValue(2), 450);
    EXPECT_EQ(Name(3), "new");
    EXPECT_EQ(Highscore_GetValue(3), 100);
}

// Names longer than a read takes are written cut, at a character's start,
// so the entries after them still read back.
TEST_F(HighscoreTest, OverlongNamesAreWrittenCutAndTheRestReadsBack) {
    const std::string accented = std::string(255, 'a') + "\xC3\xA9z";  // the two-byte letter spans byte 256
    Highscore_Add(std::string(300, 'b').c_str(), 30);
    Highscore_Add(accented.c_str(), 20);
    Highscore_Add("after", 10);
    ASSERT_TRUE(Highscore_Save());
    Highscore_Clear();
    Highscore_Load();
    EXPECT_EQ(Name(1), std::string(256, 'b'));
    EXPECT_EQ(Name(2), std::string(255, 'a'));
    EXPECT_EQ(Name(3), "after");
    EXPECT_EQ(Values(), (std::vector<int32_t>{30, 20, 10, 0, 0, 0, 0, 0, 0, 0}));
}

// Every cut of a valid file, its stored length made to match: exactly the
// entries that lie wholly inside are read.
TEST_F(HighscoreTest, CutFilesReadTheirWholeEntries) {
    std::string entries;
    std::vector<size_t> ends;
    for (int i = 0; i < 10; ++i) {
        entries += i % 3 == 2 ? U32(0) + U32(0) : Entry(std::string(size_t(i * 7), char('a' + i)), 50 - i);
        ends.push_back(8 + entries.size());
    }
    const std::string whole = File(entries);
    for (size_t cut = 8; cut <= whole.size(); ++cut) {
        Highscore_Clear();
        std::string bytes = whole.substr(0, cut);
        bytes.replace(4, 4, U32(uint32_t(cut)));
        WriteBytes(bytes);
        ASSERT_TRUE(Highscore_ReadFile(m_file.c_str())) << cut;
        for (int p = 1; p <= 10; ++p) {
            bool inside = ends[size_t(p - 1)] <= cut;
            // Entry 1 has an empty name and entries 3, 6, 9 none: both read as none.
            std::string named(size_t((p - 1) * 7), char('a' + p - 1));
            std::string expected = !inside ? "<nobody>" : (p % 3 == 0 || p == 1) ? "(none)" : named;
            EXPECT_EQ(Name(p), expected) << cut << " " << p;
            EXPECT_EQ(Highscore_GetValue(p), inside && p % 3 != 0 ? 51 - p : 0) << cut << " " << p;
        }
    }
}

TEST_F(HighscoreTest, SavesOnlyWhenChangedAndReportsFailure) {
    EXPECT_TRUE(Highscore_Save());
    EXPECT_EQ(access(m_file.c_str(), F_OK), -1);  // not changed: nothing written

    Highscore_Add("ann", 10);
    EXPECT_TRUE(Highscore_Save());
    EXPECT_FALSE(g_Highscores.dirty);
    Highscore_Clear();
    Highscore_Load();
    EXPECT_EQ(Name(1), "ann");
    EXPECT_EQ(Highscore_GetValue(1), 10);

    // A save area that cannot take the file: false, and the table stays marked.
    std::string cmd = "rm -rf '" + m_root + "/save' && touch '" + m_root + "/save'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Highscore_Add("bob", 20);
    EXPECT_FALSE(Highscore_Save());
    EXPECT_TRUE(g_Highscores.dirty);
    EXPECT_FALSE(Highscore_WriteFile(""));
}

// The builtins, called through the function table.
class HighscoreBuiltinTest : public HighscoreTest {
protected:
    static int s_cleared;
    static int32_t s_score;

    static void SetUpTestSuite() {
        if (FindBuiltin("highscore_add") == nullptr) RegisterHighscoreFunctions();
    }
    void SetUp() override {
        HighscoreTest::SetUp();
        static const HighscoreHost host = {[] { ++s_cleared; }, [] { return s_score; }};
        Highscore_SetHost(&host);
        s_cleared = 0;
    }
    void TearDown() override {
        Highscore_SetHost(nullptr);
        HighscoreTest::TearDown();
    }
    // Calls a builtin with reals and texts; the result as text or number.
    static std::string Call(const char* name, std::vector<std::string> args = {}) {
        if (!FindBuiltin(name)) {
            ADD_FAILURE() << name;
            return "";
        }
        std::vector<V> values;
        for (const std::string& a : args) {
            char* end = nullptr;
            double d = std::strtod(a.c_str(), &end);
            values.push_back(!a.empty() && *end == 0 ? V(d) : V(a));
        }
        V result = CallBuiltin(name, values);
        return result.Kind() == VALUE_STRING ? "'" + result.Str() + "'" : std::to_string(int64_t(result.v.val.real));
    }
};
int HighscoreBuiltinTest::s_cleared = 0;
int32_t HighscoreBuiltinTest::s_score = 0;

TEST_F(HighscoreBuiltinTest, AddReadAndClear) {
    Call("highscore_add", {"ann", "30"});
    Call("highscore_add", {"bob", "41"});
    EXPECT_EQ(Call("highscore_value", {"1"}), "41");
    EXPECT_EQ(Call("highscore_name", {"1"}), "'bob'");
    EXPECT_EQ(Call("highscore_name", {"2"}), "'ann'");
    EXPECT_EQ(Call("highscore_value", {"11"}), "0");
    EXPECT_EQ(Call("highscore_name", {"0"}), "''");
    EXPECT_EQ(Call("highscore_name", {"-5"}), "''");

    s_score = 35;
    Call("highscore_add_current");
    EXPECT_EQ(Call("highscore_name", {"2"}), "'DEFAULT'");
    EXPECT_EQ(Call("highscore_value", {"2"}), "35");
    EXPECT_EQ(s_cleared, 1);

    Call("highscore_set_strings", {"Best", "nobody yet", "bye"});
    EXPECT_STREQ(Highscore_Texts().caption->text, "Best");
    EXPECT_STREQ(Highscore_Texts().hint->text, "bye");
    Call("highscore_clear");
    EXPECT_EQ(Call("highscore_name", {"10"}), "'nobody yet'");

    Call("highscore_show", {"5"});
    Call("highscore_show_ext", {"5", "0", "0", "0", "0", "Serif", "12"});
    EXPECT_EQ(s_cleared, 3);
    EXPECT_STREQ(Highscore_Texts().font->text, "Serif");
    Call("highscore_set_font", {"Mono", "10", "0"});
    EXPECT_STREQ(Highscore_Texts().font->text, "Mono");
    Call("highscore_set_colors", {"1", "2", "3"});
    Call("highscore_set_background", {"1"});
    Call("highscore_set_border", {"1"});
}

TEST_F(HighscoreBuiltinTest, TablesDrawnAtTheEndsOfTheIntRangeStayInRange) {
    Call("highscore_add", {"ann", "30"});
    // The values' right edge is x2 less their width; at the least int that
    // went below the range (found by fuzzing: the sanitizers stop on it).
    Call("draw_highscore", {"-2147483648", "-2147483648", "-2147483648", "2147483647"});
    Call("draw_highscore", {"2147483647", "2147483647", "2147483647", "-2147483648"});
    EXPECT_EQ(Call("highscore_value", {"1"}), "30");
    Text_Free();  // the default font the drawing made
}

}  // namespace
