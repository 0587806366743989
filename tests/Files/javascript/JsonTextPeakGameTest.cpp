// JSON.parse and json_decode of a text of some 9 MB, played by the runner
// executable: what each adds to the process's peak resident size, over a
// game that reads the same text and parses nothing, stays within ten times
// the text, and what they made holds what Python's json reads in the text.
#include "Files/javascript/HeldMemory.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gamerun {
namespace {

using namespace jsasm;

// {"data": [records]} of about 9 MB: leaderboard records, or records with
// nested arrays.
std::string Text(bool nested) {
    std::string text = "{\"data\": [";
    char record[256];
    for (int i = 0; text.size() < 9000000; ++i) {
        if (nested)
            std::snprintf(record, sizeof record,
                          "%s{\"id\": %d, \"name\": \"player_%d\", \"x\": %d.5, \"tags\": [\"red\", \"blue\"], "
                          "\"inventory\": [%d, %d, %d, %d, %d], \"alive\": %s}",
                          i ? ", " : "", i, i, i % 1000, i % 7, i % 11, i % 13, i % 17, i % 19, i % 2 ? "true" : "false");
        else std::snprintf(record, sizeof record, "%s{\"name\": \"player_%d\", \"score\": %d}", i ? ", " : "", i, i * 37 % 100003);
        text += record;
    }
    return text + "]}";
}

std::string JsonElement(const std::string& value, const std::string& key) { return key + value + "    push.v -10.k\n"; }
// String(a) + " " + String(b) + " " + String(c)
std::string JsonLogTriple(const std::string& a, const std::string& b, const std::string& c) {
    const std::string add = "    add.v.v\n";
    return a + Call("string", 1) + Str(" ") + add + b + Call("string", 1) + add + Str(" ") + add + c + Call("string", 1) +
           add;
}

class JsonTextPeakGame : public PeakMemoryTest {
protected:
    // The game reads big.json into a string and then runs read; logs what
    // log leaves on the stack. Its peak in kilobytes.
    long Peak(const std::string& read, const std::string& log) {
        Expr x;
        std::string main = x.Let("b", Str("big.json") + Call("buffer_load", 1)) + Num(0) + Num(0) + x.Local("b") +
                           Call("buffer_seek", 3) + "    popz.v\n" +
                           x.Let("s", Num(11) + x.Local("b") + Call("buffer_read", 2)) + x.Local("b") +
                           Call("buffer_delete", 1) + "    popz.v\n" + read + log + Call("show_debug_message", 1) +
                           "    popz.v\n";
        EXPECT_TRUE(Write(Game("", x.Locals() + "    .locals i sum o m l\n" + main), "game.win"));
        unlink(Path("log.txt").c_str());
        ProgramOutcome r = RunRunnerApartMeasuringPeak({"-headless", "-game", "game.win", "-output", Path("log.txt")});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        m_logged = ReadWholeFile(Path("log.txt"));
        return r.peakKilobytes;
    }
    std::string m_logged;
};

TEST_F(JsonTextPeakGame, ParseAndDecodeAddAtMostTenTimesTheirText) {
#ifdef HELD_MEMORY_UNDER_SANITIZERS
    GTEST_SKIP() << "resident memory is measured on the release build";
#endif
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "records with arrays" : "leaderboard records");
        const std::string text = Text(nested);
        {
            FILE* f = std::fopen(Path("big.json").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        // What Python's json reads: the records, record 4321's name, and the
        // sum of a number of every record.
        const char* field = nested ? "id" : "score";
        const std::string program = std::string("python3 -c \"import json; d = json.load(open('big.json'))['data']; ") +
                                    "print('%d %s %d' % (len(d), d[4321]['name'], sum(r['" + field +
                                    "'] for r in d)))\" > python.txt";
        if (std::system(program.c_str()) != 0) GTEST_SKIP() << "python3 is not there";
        const std::string python = ReadWholeFile(Path("python.txt"));

        Expr x;
        const std::string i = "    push.v local.i\n";
        // JSON.parse: o.data.length, o.data[4321].name, the sum over o.data.
        const std::string data = x.Member("    push.v local.o\n", "data");
        const std::string parsed = x.Let("o", x.Static("JSON", "parse", {x.Local("s")})) +
                                   x.Let("l", data) + x.Let("sum", Num(0)) + x.Let("i", Num(0)) + "parse_top:\n" + i +
                                   x.Member(x.Local("l"), "length") + "    set.v.v lt\n    bf parse_end\n" +
                                   x.Local("sum") + x.Member(JsonElement(x.Local("l"), i), field) +
                                   "    add.v.v\n    pop.v.v local.sum\n" + i + Num(1) +
                                   "    add.v.v\n    pop.v.v local.i\n    b parse_top\nparse_end:\n";
        const std::string parsedLog = JsonLogTriple(x.Member(x.Local("l"), "length"),
                                            x.Member(JsonElement(x.Local("l"), Num(4321)), "name"), x.Local("sum"));
        // json_decode: the same through the map and its lists.
        const std::string decoded =
            x.Let("m", x.Local("s") + Call("json_decode", 1)) +
            x.Let("l", Str("data") + x.Local("m") + Call("ds_map_find_value", 2)) + x.Let("sum", Num(0)) +
            x.Let("i", Num(0)) + "decode_top:\n" + i + x.Local("l") + Call("ds_list_size", 1) +
            "    set.v.v lt\n    bf decode_end\n" + x.Local("sum") + Str(field) + i + x.Local("l") +
            Call("ds_list_find_value", 2) + Call("ds_map_find_value", 2) + "    add.v.v\n    pop.v.v local.sum\n" + i +
            Num(1) + "    add.v.v\n    pop.v.v local.i\n    b decode_top\ndecode_end:\n";
        const std::string decodedLog =
            JsonLogTriple(x.Local("l") + Call("ds_list_size", 1),
                  Str("name") + Num(4321) + x.Local("l") + Call("ds_list_find_value", 2) + Call("ds_map_find_value", 2),
                  x.Local("sum"));

        const long base = Peak("", x.Local("s") + Call("string_length", 1));
        EXPECT_EQ(m_logged, std::to_string(text.size()) + "\n");
        for (const auto& [read, log] : {std::pair{parsed, parsedLog}, std::pair{decoded, decodedLog}}) {
            const long peak = Peak(read, log);
            EXPECT_EQ(m_logged, python);
            const double added = double(peak - base) * 1024.0;
            EXPECT_LE(added, 10.0 * double(text.size())) << added / double(text.size()) << " times the text";
        }
    }
}

}  // namespace
}  // namespace gamerun
