// Writes the saved-game fuzz target's seeds into a folder: saves of the
// fuzz game as the game writes them (fresh, changed, a changed save loaded
// back and saved again) and a "hiscore.dat" with a few entries.
//   save-fuzz-seeds DIR
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Files/Run/GameSave.h"
#include "Files/Run/Highscore.h"
#include "tools/SaveFuzz/SaveFuzzGame.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: save-fuzz-seeds DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    mkdir(dir.c_str(), 0755);
    std::string error;
    if (!savefuzz::StartGame(dir, error)) {
        std::fprintf(stderr, "save-fuzz-seeds: %s\n", error.c_str());
        return 1;
    }
    Game_Save("fresh.sav");
    savefuzz::ChangeGame();
    Game_Save("changed.sav");
    Game_RequestLoad("fresh.sav");
    Game_ApplyPendingLoad();
    Game_Save("reloaded.sav");
    savefuzz::EndGame();

    Highscore_Init();
    Highscore_Add("Ada", 900);
    Highscore_Add("Grace Hopper", 450);
    Highscore_Add("", 12);
    if (!Highscore_Save()) return 1;
    return 0;
}
