// libFuzzer target over the files a user can edit between runs: every input
// is loaded as a saved game (queued as a buffer load and applied over a
// small running game) and read as "hiscore.dat". Nothing may crash, read
// out of bounds or leak a memory-manager block. A refused load leaves the
// game exactly as it was; the save of a game a load let in loads back
// exactly. A refused highscore file leaves the table as it was; one that is
// read writes back to the same table. Seeds are real saves (see .ci/fuzz).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Run/Highscore.h"
#include "Files/Code/VM.h"
#include "tools/SaveFuzz/BlocksOutsidePools.h"
#include "tools/SaveFuzz/SaveFuzzGame.h"
#include "tools/SaveFuzz/SavedGameBytes.h"

namespace {

std::vector<uint8_t> g_Base;  // the game before every input
std::string g_Directory;      // the save area, removed at exit
std::string g_HighscorePath;

void RemoveDirectory() {
    unlink(g_HighscorePath.c_str());
    rmdir(g_Directory.c_str());
}

void Fail(const char* what) {
    std::fprintf(stderr, "save fuzz: %s\n", what);
    abort();
}

void LoadSavedGame(const uint8_t* data, size_t size) {
    if (!savedgame::Load(data, size)) {
        if (savedgame::Snapshot() != g_Base) Fail("a refused load changed the game");
        return;
    }
    // Whatever a load let in, the game's own save of it loads back exactly.
    const std::vector<uint8_t> loaded = savedgame::Snapshot();
    if (!savedgame::Load(loaded.data(), loaded.size()) || savedgame::Snapshot() != loaded)
        Fail("the save of a loaded game does not load back exactly");
    // Back to the base game, so every input starts from the same one.
    if (!savedgame::Load(g_Base.data(), g_Base.size()) || savedgame::Snapshot() != g_Base)
        Fail("the base save no longer loads back exactly");
}

struct Table {
    std::string names[kHighscoreEntries];
    int32_t values[kHighscoreEntries];
    bool operator==(const Table&) const = default;
};
Table CurrentTable() {
    Table t;
    for (int32_t p = 1; p <= kHighscoreEntries; ++p) {
        const char* name = Highscore_GetName(p);
        t.names[p - 1] = name ? name : "";  // the game sees no name as the empty one
        t.values[p - 1] = Highscore_GetValue(p);
    }
    return t;
}

void ReadHighscores(const uint8_t* data, size_t size) {
    {
        std::ofstream file(g_HighscorePath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Highscore_Clear();
    Highscore_Add("first", 10);
    const Table before = CurrentTable();
    if (!Highscore_ReadFile(g_HighscorePath.c_str())) {
        if (CurrentTable() != before) Fail("a refused highscore file changed the table");
    } else {
        // What was read is written as the game would write it and reads back the same.
        const Table read = CurrentTable();
        if (!Highscore_WriteFile(g_HighscorePath.c_str())) Fail("the highscores could not be written");
        Highscore_Clear();
        if (!Highscore_ReadFile(g_HighscorePath.c_str()) || CurrentTable() != read)
            Fail("the highscores written do not read back the same");
    }
    Highscore_Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/save-fuzz-XXXXXX";
    if (!mkdtemp(dir)) Fail("no temporary directory");
    g_Directory = dir;
    g_HighscorePath = g_Directory + "/hiscore.dat";
    atexit(RemoveDirectory);
    std::string error;
    if (!savefuzz::StartGame(g_Directory + "/", error)) Fail(error.c_str());
    // The interpreter keeps one shared record per string constant from its
    // first push on; made here, they are not counted as an input's leftovers.
    for (int32_t i = 0; i < VM_StringCount(); ++i) RefString_Release(VM_StringRecord(i));
    g_Base = savedgame::Snapshot();
    // A loaded game holds a few blocks the started one does not (its
    // captions, say): every input starts from the base as a load leaves it.
    if (!savedgame::Load(g_Base.data(), g_Base.size()) || savedgame::Snapshot() != g_Base)
        Fail("the base save does not load back exactly");
    Highscore_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t blocks = BlocksInUseOutsidePools();
    LoadSavedGame(data, size);
    ReadHighscores(data, size);
    if (BlocksInUseOutsidePools() != blocks) Fail("memory-manager blocks leaked");
    return 0;
}
