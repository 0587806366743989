// Runs of steps over reals (a loop of element arithmetic, element stores,
// comparisons and branches that runs in a loop of its own): the particle
// benchmark's update through the steps and word by word alike, with each
// thing a run leaves to the dispatch loop part way through it.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Files/Code/VM.h"
#include "VMStepsFixture.h"
#include "support/BenchProgram.h"

namespace {

void LogPumpTurn() { g_TestLog += "pump;"; }

// The particle program (fast or general form) with count particles over
// frames frames, the lines in change run before the first frame; it logs
// vy[3] and vx[3] and returns the sum of the positions.
std::string Particles(bool general, int count, int frames, const std::string& change) {
    std::string push = general ? "push.d " : "push.i ", set = general ? "set.d.v" : "set.i.v";
    auto bound = [&](const char* exit, int value) {
        return ProgramChange{push + "1000\n    " + set + " lt\n    bf " + exit,
                             push + std::to_string(value) + "\n    " + set + " lt\n    bf " + exit};
    };
    return BenchProgram(general ? "particles_general" : "particles",
                        {bound("ready", count), bound("summed", frames), bound("nextframe", count), bound("done", count),
                         {".locals k f v y sum px py vx vy", ".locals k f v y sum px py vx vy keep"},
                         {"ready:\n", "ready:\n    " + change + "\n"},
                         {"done:\n", "done:\n    push.e 3\n    push.v local.vx[]\n    push.e 3\n    push.v local.vy[]\n"},
                         {"    ret.v", "    call.i t_log 3\n    ret.v"}});
}

TEST_F(Translation, RealStepRunsRunAsWritten) {
    struct Case {
        const char* change;
        int count, frames;
    };
    const Case cases[] = {
        {"", 60, 90},
        // Elements that are not reals, read and then written over with a
        // real, or a NaN compared.
        {"push.e 3\n    conv.i.v\n    call.i t_int32 1\n    push.e 7\n    pop.v.v local.vy[]", 60, 90},
        {"push.e 1\n    conv.i.v\n    call.i t_bool 1\n    push.e 2\n    pop.v.v local.vx[]", 60, 90},
        {"push.s \"ab\"\n    conv.s.v\n    push.e 5\n    pop.v.v local.px[]", 60, 90},
        {"push.d 0\n    conv.d.v\n    push.d 0\n    div.d.v\n    push.e 4\n    pop.v.v local.py[]", 60, 90},
        // A string in a local a result goes into.
        {"push.s \"ab\"\n    conv.s.v\n    pop.v.v local.v", 60, 90},
        // vy sharing vx's array: its first write copies it.
        {"push.v local.vx\n    pop.v.v local.keep\n    push.v local.keep\n    pop.v.v local.vy", 60, 90},
        // A string where the frame counter is compared.
        {"push.s \"1\"\n    conv.s.v\n    pop.v.v local.f", 60, 90},
        // Indexes past the end of vy, and particles past the first row.
        {"call.i t_array 0\n    pop.v.v local.vy", 3, 2},
        {"", 32003, 2},
    };
    VM_SetMessagePump(LogPumpTurn);
    for (bool general : {false, true}) {
        // Enough turns for the message pump's turn to fall inside runs.
        for (const Case& c : cases) ExpectSameAsPlain(Particles(general, c.count, c.frames, c.change));
    }
    ExpectSameAsPlain(Particles(false, 60, 90, ""), "real:14117.923999999997");
    VM_SetMessagePump(nullptr);
}

}  // namespace
