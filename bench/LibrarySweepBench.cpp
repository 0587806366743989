// The other string_*, buffer and file builtins at 10,000 to 1,000,000
// items, played by a plain game through the real runner: each phase's CPU
// ns per item should be the same at every size. Strings: each builtin that
// makes a new text from a whole one, called ten times on a text of n
// characters (ns per character), and the conversions and characters called
// n times. Buffers: n bytes and n strings written, read, poked and peeked
// one at a time, and the digests, base64, copy, fill and resize of the n
// bytes. Files: n lines written and read back, n bytes of a binary file,
// n ini keys written and read, and file_find over up to 100,000 files (the
// game makes them first, untimed), beside Python's listdir and fnmatch of
// as many files.
#include "ObjectRuntimeGame.h"
#include "PeerTime.h"

namespace {

using namespace runtimegame;

constexpr double kBufferGrow = 1, kU8 = 1, kString = 11, kSeekStart = 0;

struct Phase {
    std::string name;
    std::string setup;  // untimed
    std::string timed;
    double items;
};

std::string Drop(const std::string& value) { return value + "    popz.v\n"; }
std::string Times(const std::string& tag, double n, const std::string& body) { return For(tag, "i", Num(n), body); }

std::vector<Phase> Phases(double n, double files) {
    const double shortCalls = n < 10000 ? n : 10000;
    const std::string s = Local("s"), t = Local("t"), b = Local("b"), f = Local("f");
    auto ten = [&](const std::string& tag, const std::string& call) { return Times(tag, 10, Drop(call)); };
    return {
        // ---- strings: ten calls on a text of n characters ----
        {"string_insert", Let("s", Builtin("string_repeat", {Str("aBcDeFgHi5"), Num(n / 10)})),
         ten("ins", Builtin("string_insert", {Str("x"), s, Num(n / 2)})), 10 * n},
        {"string_delete", "", ten("del", Builtin("string_delete", {s, Num(n / 2), Num(10)})), 10 * n},
        {"string_replace", "", ten("rep", Builtin("string_replace", {s, Str("5"), Str("five")})), 10 * n},
        {"string_replace_all", "", ten("repall", Builtin("string_replace_all", {s, Str("5"), Str("five")})), 10 * n},
        {"string_count", "", ten("count", Builtin("string_count", {Str("5"), s})), 10 * n},
        {"string_count_two_byte", Let("t", Builtin("string_repeat", {Str("aBcDeFgHi\\xC3\\xA9"), Num(n / 10)})),
         ten("count2", Builtin("string_count", {Str("\\xC3\\xA9"), t})), 10 * n},
        {"string_pos_last", Let("t", Builtin("string_insert", {Str("#"), s, Num(n + 1)})),
         ten("pos", Builtin("string_pos", {Str("#"), t})), 10 * n},
        {"string_lower", "", ten("lower", Builtin("string_lower", {s})), 10 * n},
        {"string_upper", "", ten("upper", Builtin("string_upper", {s})), 10 * n},
        {"string_letters", "", ten("letters", Builtin("string_letters", {s})), 10 * n},
        {"string_digits", "", ten("digits", Builtin("string_digits", {s})), 10 * n},
        {"string_lettersdigits", "", ten("ld", Builtin("string_lettersdigits", {s})), 10 * n},
        {"string_set_byte_at", "", ten("setbyte", Builtin("string_set_byte_at", {s, Num(n / 2), Num(65)})), 10 * n},
        {"string_repeat", "", Drop(Builtin("string_repeat", {s, Num(10)})), 10 * n},
        // ---- conversions and characters, n calls ----
        {"string", "", Times("str", n, Drop(Builtin("string", {Local("i")}))), n},
        {"real", "", Times("real", n, Drop(Builtin("real", {Str("12.5")}))), n},
        {"string_format", "", Times("fmt", n, Drop(Builtin("string_format", {Local("i"), Num(8), Num(2)}))), n},
        {"chr_ord", "", Times("chr", n, Drop(Builtin("ord", {Builtin("chr", {Local("i")})}))), n},
        // (at most 10,000 calls: each cost most of a millisecond before)
        {"string_lower_short", "", Times("lows", shortCalls, Drop(Builtin("string_lower", {Str("AbC")}))), shortCalls},
        // ---- buffers ----
        {"buffer_write", Let("b", Builtin("buffer_create", {Num(1), Num(kBufferGrow), Num(1)})),
         Times("bw", n, Drop(Builtin("buffer_write", {b, Num(kU8), Local("i")}))), n},
        {"buffer_read", Drop(Builtin("buffer_seek", {b, Num(kSeekStart), Num(0)})),
         Times("br", n, Drop(Builtin("buffer_read", {b, Num(kU8)}))), n},
        {"buffer_poke", "", Times("bpoke", n, Drop(Builtin("buffer_poke", {b, Local("i"), Num(kU8), Num(7)}))), n},
        {"buffer_peek", "", Times("bpeek", n, Drop(Builtin("buffer_peek", {b, Local("i"), Num(kU8)}))), n},
        {"buffer_tell_size", "",
         Times("btell", n, Drop(Builtin("buffer_tell", {b})) + Drop(Builtin("buffer_get_size", {b}))), n},
        {"buffer_md5", "", Drop(Builtin("buffer_md5", {b, Num(0), Num(n)})), n},
        {"buffer_sha1", "", Drop(Builtin("buffer_sha1", {b, Num(0), Num(n)})), n},
        {"buffer_base64", "",
         Drop(Builtin("buffer_base64_decode", {Builtin("buffer_base64_encode", {b, Num(0), Num(n)})})), n},
        {"buffer_copy_fill_resize", Let("c", Builtin("buffer_create", {Num(n), Num(kBufferGrow), Num(1)})),
         Drop(Builtin("buffer_copy", {b, Num(0), Num(n), Local("c"), Num(0)})) +
             Drop(Builtin("buffer_fill", {Local("c"), Num(0), Num(kU8), Num(3), Num(n)})) +
             Drop(Builtin("buffer_resize", {Local("c"), Num(2 * n)})),
         n},
        {"buffer_write_string", Let("c", Builtin("buffer_create", {Num(1), Num(kBufferGrow), Num(1)})),
         Times("bws", n, Drop(Builtin("buffer_write", {Local("c"), Num(kString), Str("abc")}))), n},
        {"buffer_read_string", Drop(Builtin("buffer_seek", {Local("c"), Num(kSeekStart), Num(0)})),
         Times("brs", n, Drop(Builtin("buffer_read", {Local("c"), Num(kString)}))), n},
        // ---- files ----
        {"file_text_write", Let("f", Builtin("file_text_open_write", {Str("sweep.txt")})),
         Times("ftw", n,
               Drop(Builtin("file_text_write_string", {f, Str("line")})) + Drop(Builtin("file_text_writeln", {f}))) +
             Drop(Builtin("file_text_close", {f})),
         n},
        {"file_text_read", Let("f", Builtin("file_text_open_read", {Str("sweep.txt")})),
         Times("ftr", n,
               Drop(Builtin("file_text_read_string", {f})) + Drop(Builtin("file_text_readln", {f})) +
                   Drop(Builtin("file_text_eof", {f}))) +
             Drop(Builtin("file_text_close", {f})),
         n},
        {"file_bin_write", Let("f", Builtin("file_bin_open", {Str("sweep.bin"), Num(1)})),
         Times("fbw", n, Drop(Builtin("file_bin_write_byte", {f, Local("i")}))) + Drop(Builtin("file_bin_close", {f})),
         n},
        {"file_bin_read", Let("f", Builtin("file_bin_open", {Str("sweep.bin"), Num(0)})),
         Times("fbr", n, Drop(Builtin("file_bin_read_byte", {f}))) + Drop(Builtin("file_bin_close", {f})), n},
        {"ini_write", Drop(Builtin("ini_open", {Str("sweep.ini")})),
         Times("iw", n, Drop(Builtin("ini_write_real", {Str("s"), Builtin("string", {Local("i")}), Local("i")}))), n},
        {"ini_read", "",
         Times("ir", n, Drop(Builtin("ini_read_real", {Str("s"), Builtin("string", {Local("i")}), Num(0)}))) +
             Drop(Builtin("ini_close", {})),
         n},
        {"file_find",
         Times("mk", files,
               Drop(Builtin("file_text_close", {Builtin("file_text_open_write",
                                                        {Str("find/") + Builtin("string", {Local("i")}) +
                                                         "    add.v.v\n"})}))),
         Let("k", Num(0)) + Let("name", Builtin("file_find_first", {Str("find/*"), Num(0)})) + "find_top:\n" +
             Local("name") + Str("") + "    set.v.v ne\n    bf find_end\n" + AddTo("k", Num(1)) +
             Let("name", Builtin("file_find_next", {})) + "    b find_top\nfind_end:\n" +
             Drop(Builtin("file_find_close", {})),
         files},
    };
}

std::string SweepGame(const std::vector<Phase>& phases) {
    std::string main;
    for (const Phase& p : phases) main += p.setup + Mark("-") + p.timed + Mark(p.name);
    main += Drop(Builtin("directory_destroy", {Str("find")})) + Drop(Builtin("file_delete", {Str("sweep.txt")})) +
            Drop(Builtin("file_delete", {Str("sweep.bin")})) + Drop(Builtin("file_delete", {Str("sweep.ini")})) +
            Mark("end");
    return PlainGame("s t b c f i k name", main);
}

void BM_Sweep(benchmark::State& state) {
    const double n = double(state.range(0));
    const double files = n < 100000 ? n : 100000;
    const std::vector<Phase> phases = Phases(n, files);
    // The save area goes to a folder of the benchmark's own.
    char dir[] = "/tmp/library-sweep-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    setenv("XDG_DATA_HOME", dir, 1);
    const std::string game = SweepGame(phases);
    for (auto _ : state)
        if (!Play(state, game)) break;
    for (const Phase& p : phases) Report(state, p.name, p.items);
    const std::string remove = std::string("rm -rf ") + dir;
    if (std::system(remove.c_str()) != 0) state.SkipWithError("the save area was not removed");
}
BENCHMARK(BM_Sweep)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Python's listdir and fnmatch of as many files, made first (not timed).
void BM_PythonFind(benchmark::State& state) {
    Bench_PeerTime(state, "python3 -c '\nimport fnmatch, os, shutil, tempfile, time\nd = tempfile.mkdtemp()\n"
                          "for i in range(" + std::to_string(state.range(0)) +
                          "):\n    open(os.path.join(d, str(i)), \"w\").close()\n"
                          "t = time.perf_counter()\nnames = [n for n in os.listdir(d) if fnmatch.fnmatch(n, \"*\")]\n"
                          "print(time.perf_counter() - t)\nshutil.rmtree(d)\n'");
}
BENCHMARK(BM_PythonFind)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
