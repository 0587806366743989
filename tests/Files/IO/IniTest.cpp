// Ini text: parsing, writing, round trips, and the builtins.
#include <algorithm>

#include "Files/IO/IniFile.h"
#include "IOTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

class IniTest : public SaveAreaFixture {};

struct Lookup {
    const char* section;
    const char* key;
    const char* value;  // null: absent
};

TEST_F(IniTest, ParseTable) {
    struct Case {
        const char* text;
        std::vector<Lookup> lookups;
    };
    const Case cases[] = {
        {"[a]\nk=v\n", {{"a", "k", "v"}}},
        {"\xEF\xBB\xBF[a]\r\nk = v  \r\n", {{"a", "k", "v"}}},
        {"junk before\n[a]\nk=1", {{"a", "k", "1"}}},
        {"[a]\nk=value   ; comment\n", {{"a", "k", "value"}}},
        {"[a]\nk=value#hash\n", {{"a", "k", "value"}}},
        {"[a]\nk='semi;colon' rest\n", {{"a", "k", "semi;colon"}}},
        {"[a]\nk=\"dq 'x'\"\n", {{"a", "k", "dq 'x'"}}},
        {"[a]\nk=\"open\nnext=2\n", {{"a", "k", "open"}, {"a", "next", "2"}}},
        {"[a]\nk=\nj=2\n", {{"a", "k", nullptr}, {"a", "j", "2"}}},
        {"[a]\n# c\n; c\n  k\t=\tv\t\n", {{"a", "k", "v"}}},
        {"[a]\nk=1\nk=2\n", {{"a", "k", "2"}}},  // the newest of a repeated key
        // A repeated section continues the first: a key from either is found,
        // the later value of one in both.
        {"[a]\nk=1\nj=1\n[b]\nx=1\n[a]\nk=2\n", {{"a", "k", "2"}, {"a", "j", "1"}, {"b", "x", "1"}}},
        {"[A]\nk=1\n", {{"a", "k", nullptr}, {"A", "k", "1"}}},
        {"[]\nk=1\n", {{"", "k", "1"}}},
        {"[a]\nk=1\n[b\nk=2", {{"a", "k", "1"}, {"b", "k", nullptr}}},
        {"[a]\nnoequals\nk=1", {{"a", "noequals\nk", "1"}}},
        {"[a]\nk=1\n[b]\nlast", {{"a", "k", "1"}, {"b", "last", nullptr}}},
        {"no sections at all\nk=v", {{"", "k", nullptr}}},
        {"", {{"a", "k", nullptr}}},
    };
    for (const Case& c : cases) {
        CIniFile ini(nullptr, false);
        ini.SetText(c.text);
        for (const Lookup& l : c.lookups) {
            const char* got = ini.ReadString(l.section, l.key, nullptr);
            if (l.value == nullptr) {
                EXPECT_EQ(got, nullptr) << c.text << " [" << l.section << "] " << l.key;
            } else {
                ASSERT_NE(got, nullptr) << c.text << " [" << l.section << "] " << l.key;
                EXPECT_STREQ(got, l.value) << c.text;
            }
        }
    }
}

// The text the ini saves, parsed again into `again`; the size the writer
// promised must be the size it wrote.
std::string SaveAndReread(CIniFile& ini, CIniFile& again) {
    char* text = ini.Save();
    std::string saved = text;
    EXPECT_EQ(ini.GetTextSize(), static_cast<int32_t>(saved.size()));
    again.SetText(text);
    MEM_FREE(text);
    return saved;
}

TEST_F(IniTest, WritingReversesOrderAndRoundTrips) {
    CIniFile ini(nullptr, false);
    ASSERT_TRUE(ini.WriteString("s1", "a", "1"));
    ASSERT_TRUE(ini.WriteString("s1", "b", "two words ; # kept"));
    ASSERT_TRUE(ini.WriteString("s2", "c", "say \"hi\""));
    ASSERT_TRUE(ini.WriteString("s2", "d", "it's"));
    ASSERT_TRUE(ini.WriteString("s2", "e", nullptr));
    CIniFile again(nullptr, false);
    EXPECT_EQ(SaveAndReread(ini, again),
              "[s2]\r\ne=\"\"\r\nd=\"it's\"\r\nc='say \"hi\"'\r\n[s1]\r\nb=\"two words ; # kept\"\r\na=\"1\"\r\n");
    EXPECT_STREQ(again.ReadString("s1", "b", nullptr), "two words ; # kept");
    EXPECT_STREQ(again.ReadString("s2", "c", nullptr), "say \"hi\"");
    EXPECT_STREQ(again.ReadString("s2", "d", nullptr), "it's");
    EXPECT_STREQ(again.ReadString("s2", "e", nullptr), "");
    EXPECT_EQ(again.ReadInt("s1", "a", -1), 1);
    EXPECT_EQ(again.ReadInt("s1", "b", -1), 0);
    EXPECT_EQ(again.ReadInt("s1", "zz", -7), -7);
}

TEST_F(IniTest, NothingWrittenCanInjectKeys) {
    CIniFile ini(nullptr, false);
    const Lookup refused[] = {
        {"s", "k", "line\n[evil]\nkey=1"},
        {"s", "k", "cr\rx"},
        // Both kinds of quote where bare would not read back: a quote first,
        // a comment character, a blank at either end.
        {"s", "k", "\"Ace\" O'Neil"},
        {"s", "k", "'Ace' \"O\""},
        {"s", "k", "both \" and ' ; x"},
        {"s", "k", "both \" and '#"},
        {"s", "k", " both \" and '"},
        {"s", "k", "both \" and ' "},
        {"s", "a=b", "v"},
        {"s", "new\nline", "v"},
        {"s", "[x", "v"},
        {"s", "#x", "v"},
        {"s", " pad", "v"},
        {"bad]name", "k", "v"},
        {"two\nlines", "k", "v"},
    };
    for (const Lookup& l : refused) EXPECT_FALSE(ini.WriteString(l.section, l.key, l.value)) << l.key << "=" << l.value;
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    char* text = ini.Save();
    EXPECT_STREQ(text, "");
    MEM_FREE(text);
}

// A key written into a file that repeats its section, or the key itself,
// is there when the saved file is read again: kept apart, the repeats
// would trade places at each save and the read would find the old one.
TEST_F(IniTest, WriteIntoRepeatedSectionOrKeySurvivesRewrite) {
    CIniFile ini(nullptr, false);
    ini.SetText("[s]\nk=old\n[t]\nx=1\n[s]\nj=1\n[u]\nk=1\nk=2\n");
    ASSERT_TRUE(ini.WriteString("s", "k", "new"));
    ASSERT_TRUE(ini.WriteString("s", "w", "written"));
    ASSERT_TRUE(ini.WriteString("u", "k", "3"));
    CIniFile again(nullptr, false);
    const std::string saved = SaveAndReread(ini, again);
    EXPECT_EQ(saved.find("[s]"), saved.rfind("[s]")) << saved;
    for (CIniFile* file : {&ini, &again}) {
        EXPECT_STREQ(file->ReadString("s", "k", nullptr), "new");
        EXPECT_STREQ(file->ReadString("s", "w", nullptr), "written");
        EXPECT_STREQ(file->ReadString("s", "j", nullptr), "1");
        EXPECT_STREQ(file->ReadString("t", "x", nullptr), "1");
        EXPECT_STREQ(file->ReadString("u", "k", nullptr), "3");
    }
}

// A value read without quotes may hold both kinds: rewriting the file (for
// another key) must not cut it at its first quote. A value written with
// both is kept the same way, saved bare.
TEST_F(IniTest, ValueWithBothQuotesSurvivesRewrite) {
    CIniFile ini(nullptr, false);
    ini.SetText("[a]\nmsg=say \"it's\" twice\nk=0\"'\n");
    ASSERT_TRUE(ini.WriteString("a", "other", "1"));
    ASSERT_TRUE(ini.WriteString("player", "name", "O'Neil \"Ace\""));
    ASSERT_TRUE(ini.WriteString("player", "tag", "both \" and '"));
    EXPECT_STREQ(ini.ReadString("player", "name", nullptr), "O'Neil \"Ace\"");
    CIniFile again(nullptr, false);
    const std::string saved = SaveAndReread(ini, again);
    EXPECT_NE(saved.find("name=O'Neil \"Ace\"\r\n"), std::string::npos) << saved;
    EXPECT_STREQ(again.ReadString("a", "msg", nullptr), "say \"it's\" twice");
    EXPECT_STREQ(again.ReadString("a", "k", nullptr), "0\"'");
    EXPECT_STREQ(again.ReadString("a", "other", nullptr), "1");
    EXPECT_STREQ(again.ReadString("player", "name", nullptr), "O'Neil \"Ace\"");
    EXPECT_STREQ(again.ReadString("player", "tag", nullptr), "both \" and '");
}

TEST_F(IniTest, DeleteAndFlush) {
    WriteRaw(m_Program + "cfg/settings.ini", "[video]\nwidth=640\nheight=480\n[audio]\nvol=3\n");
    CIniFile ini("cfg/settings.ini", true);
    EXPECT_EQ(ini.ReadInt("video", "width", 0), 640);
    EXPECT_TRUE(ini.DeleteKey("video", "width"));
    EXPECT_FALSE(ini.DeleteKey("video", "width"));
    EXPECT_TRUE(ini.DeleteSection("audio"));
    EXPECT_FALSE(ini.DeleteSection("audio"));
    EXPECT_FALSE(Exists(m_Save + "cfg/settings.ini"));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadRaw(m_Save + "cfg/settings.ini"), "[video]\r\nheight=\"480\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    // The bundle keeps its copy; nothing is created beside the current directory.
    EXPECT_EQ(ReadRaw(m_Program + "cfg/settings.ini"), "[video]\nwidth=640\nheight=480\n[audio]\nvol=3\n");
    EXPECT_FALSE(Exists(m_Current + "/cfg"));
}

TEST_F(IniTest, Builtins) {
    // With no ini open.
    Call("ini_read_string", {"a", "b", "dflt"});
    EXPECT_TRUE(Reported("Trying to read from undefined INI file"));
    Call("ini_write_real", {"a", "b", 1.0});
    EXPECT_TRUE(Reported("Trying to read from undefined INI file"));
    Call("ini_key_delete", {"a", "b"});
    EXPECT_TRUE(Reported("Trying to change undefined INI file"));
    EXPECT_EQ(Call("ini_close").Str(), "");

    WriteRaw(m_Save + "game.ini", "[player]\nname=Ann\nscore=12.5xyz\n");
    Call("ini_open", {"game.ini"});
    EXPECT_EQ(Call("ini_read_string", {"player", "name", "?"}).Str(), "Ann");
    EXPECT_EQ(Call("ini_read_string", {"player", "nope", 42.0}).Str(), "42");
    EXPECT_EQ(Call("ini_read_real", {"player", "score", 0.0}).Real(), 12.5);
    EXPECT_EQ(Call("ini_read_real", {"player", "name", 0.0}).Real(), 0.0);
    EXPECT_EQ(Call("ini_read_real", {"PLAYER", "score", 7.0}).Real(), 7.0);
    EXPECT_EQ(Call("ini_key_exists", {"player", "name"}).Real(), 1);
    EXPECT_EQ(Call("ini_section_exists", {"player"}).Real(), 1);
    EXPECT_EQ(Call("ini_section_exists", {"Player"}).Real(), 0);
    Call("ini_write_real", {"new", "x", 1.5});
    std::string text = Call("ini_close").Str();
    EXPECT_EQ(text.rfind("[new]\r\nx=\"1.500000\"\r\n", 0), 0u) << text;
    EXPECT_EQ(ReadRaw(m_Save + "game.ini"), text);

    // An ini made from text is never written.
    Call("ini_open_from_string", {"[s]\nk=v\n"});
    Call("ini_write_string", {"s", "k2", "v2"});
    EXPECT_EQ(Call("ini_read_string", {"s", "k", ""}).Str(), "v");
    EXPECT_EQ(Call("ini_close").Str(), "[s]\r\nk2=\"v2\"\r\nk=\"v\"\r\n");
    // A missing file opens empty; reads give their defaults.
    Call("ini_open", {"missing.ini"});
    EXPECT_EQ(Call("ini_read_real", {"a", "b", 3.0}).Real(), 3.0);
    Call("ini_close");
    EXPECT_FALSE(Exists(m_Save + "missing.ini"));
}

// Parsing keeps one section per name and one key per name in a section,
// newest first: a repeated section moves to the head and takes the keys
// that follow; a repeated key keeps its place with the later value.
TEST_F(IniTest, ParsedOrderWithRepeatsIsSavedNewestFirst) {
    CIniFile ini(nullptr, false);
    ini.SetText("; head\n[a]\nk=1\nj=2 # c\n[b]\nx='1'\n[c]\n[a]\nm=3\nk=4\n[b]\ny=\"2\"\n");
    char* text = ini.Save();
    EXPECT_STREQ(text,
                 "[b]\r\ny=\"2\"\r\nx=\"1\"\r\n[a]\r\nm=\"3\"\r\nj=\"2\"\r\nk=\"4\"\r\n[c]\r\n");
    MEM_FREE(text);
}

// The ini an ini_open_from_string and a mix of writes, key and section
// deletes and reads leave, beside a model of the lists kept apart: each
// section and each key newest first, a written key that exists keeps its
// place, a deleted section comes back at the head with only its new keys.
// Every few steps ini_close's text is checked and opened again, which
// reverses both orders.
TEST_F(IniTest, WritesDeletesAndReadsFollowAModelOfTheLists) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    using Sections = std::vector<std::pair<std::string, Keys>>;
    auto findSection = [](Sections& m, const std::string& name) {
        for (auto& s : m)
            if (s.first == name) return &s;
        return static_cast<std::pair<std::string, Keys>*>(nullptr);
    };
    auto findKey = [](Keys& keys, const std::string& name) {
        for (auto& k : keys)
            if (k.first == name) return &k;
        return static_cast<std::pair<std::string, std::string>*>(nullptr);
    };
    auto textOf = [](const Sections& m) {
        std::string text;
        for (const auto& s : m) {
            text += "[" + s.first + "]\r\n";
            for (const auto& k : s.second) text += k.first + "=\"" + k.second + "\"\r\n";
        }
        return text;
    };
    Sections model = {{"s1", {{"k3", "d"}, {"k2", "b"}, {"k1", "e"}}}, {"s2", {{"k1", "c"}}}};
    Call("ini_open_from_string", {"[s1]\nk1=a\nk2=b\n[s2]\nk1=c\n[s1]\nk3=d\nk1=e\n"});
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 1; step <= 3000; ++step) {
        const std::string section = "s" + std::to_string(next(6));
        const std::string key = "k" + std::to_string(next(8));
        switch (next(8)) {
            case 0:
                Call("ini_section_delete", {section});
                if (auto* s = findSection(model, section)) model.erase(model.begin() + (s - model.data()));
                break;
            case 1:
            case 2:
                Call("ini_key_delete", {section, key});
                if (auto* s = findSection(model, section)) {
                    if (auto* k = findKey(s->second, key)) s->second.erase(s->second.begin() + (k - s->second.data()));
                }
                break;
            default: {
                const std::string value = "v" + std::to_string(step);
                Call("ini_write_string", {section, key, value});
                auto* s = findSection(model, section);
                if (s == nullptr) {
                    model.insert(model.begin(), {section, {}});
                    s = &model.front();
                }
                if (auto* k = findKey(s->second, key)) k->second = value;
                else s->second.insert(s->second.begin(), {key, value});
            }
        }
        auto* s = findSection(model, section);
        auto* k = s != nullptr ? findKey(s->second, key) : nullptr;
        ASSERT_EQ(Call("ini_read_string", {section, key, "none"}).Str(), k != nullptr ? k->second : "none") << step;
        ASSERT_EQ(Call("ini_key_exists", {section, key}).Real(), k != nullptr ? 1 : 0) << step;
        ASSERT_EQ(Call("ini_section_exists", {section}).Real(), s != nullptr ? 1 : 0) << step;
        if (step % 250 == 0) {
            const std::string text = Call("ini_close").Str();
            ASSERT_EQ(text, textOf(model)) << step;
            Call("ini_open_from_string", {text});
            std::reverse(model.begin(), model.end());
            for (auto& each : model) std::reverse(each.second.begin(), each.second.end());
        }
    }
    Call("ini_close");
}

char* RoundTrip(const char* text) {
    CIniFile ini(nullptr, false);
    ini.SetText(text);
    return ini.Save();
}

// Arbitrary bytes parse without reading outside the text (the sanitizer
// build watches), and what is written parses back to the same keys.
TEST_F(IniTest, ArbitraryBytes) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const char alphabet[] = "[]=\"';#\n\r\t ab\xEF\xBB\xBF";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t length = next() % 64;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % (sizeof alphabet - 1)];
        // Each read and write reverses the order, so two of them restore it.
        char* first = RoundTrip(text.c_str());
        char* second = RoundTrip(first);
        char* third = RoundTrip(second);
        EXPECT_STREQ(first, third) << text;
        MEM_FREE(first);
        MEM_FREE(second);
        MEM_FREE(third);
    }
}

TEST_F(IniTest, AssignTrimmed) {
    char* target = nullptr;
    const std::pair<const char*, const char*> cases[] = {
        {"  value\t\r\n", "value"}, {"\x01\x7Fmid dle\x02", "\x7Fmid dle"}, {"\xC3\xA9x\xC3\xA9", "x"},
        {" \t ", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        String_AssignTrimmed(&target, c.first);
        EXPECT_STREQ(target, c.second) << c.first;
    }
    String_AssignTrimmed(&target, nullptr);
    EXPECT_STREQ(target, "");
    MEM_FREE(target);
}

}  // namespace
