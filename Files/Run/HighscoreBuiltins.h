// The highscore builtins (highscore_clear, highscore_add, highscore_value ...).
#pragma once

#include <cstdint>

// What the builtins need from other parts of the runner. Either may be null:
// input is then not cleared, and the current score reads as 0.
struct HighscoreHost {
    void (*clearInput)();      // after a display would have closed
    int32_t (*currentScore)(); // the builtin variable score
};
void Highscore_SetHost(const HighscoreHost* host);

// Registers the family; the table is read from "hiscore.dat" separately (Highscore_Load).
void RegisterHighscoreFunctions();
// The ten entries in the rectangle with the current font, colour and
// alignment: names from x1, values right-aligned on x2, one row every
// tenth of the height (draw_highscore, the highscore action).
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
