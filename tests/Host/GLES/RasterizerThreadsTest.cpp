/*
 * Checks how many threads the software rasterizer gets: first the count worked out from size and
 * processors, then that a value already in LP_NUM_THREADS survives, and last that a real device
 * runs as many threads as the variable says. The variable is shared by the whole process, so the
 * second test puts it back.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Host/GLES/GLDevice.h"
#include "Host/GLES/RasterizerThreads.h"

namespace {

TEST(RasterizerThreads, OneThreadForEverySixtyFourTilesUpToTheProcessors) {
    struct Case {
        int32_t width, height, processors, threads;
    };
    // Tiles are 64 pixels square and part tiles count: 640x480 is 10 x 8 = 80 tiles, and 80 / 64
    // rounds up to 2 threads.
    const Case cases[] = {
        {16, 8, 8, 1},       // a sliver: one thread, never none
        {0, -5, 8, 1},       // no size yet
        {512, 512, 8, 1},    // 64 tiles exactly
        {640, 480, 8, 2},    // 80 tiles, as the demo's window
        {1280, 720, 8, 4},   // 240 tiles
        {1920, 1080, 8, 8},  // 510 tiles
        {1920, 1080, 6, 6},  // no more than the processors
        {3840, 2160, 64, 32},
        {1 << 30, 1 << 30, 16, 16},  // no overflow on a silly size
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx::RasterizerThreadsFor(c.width, c.height, c.processors), c.threads)
            << c.width << "x" << c.height << " on " << c.processors;
}

TEST(RasterizerThreads, ThePlayersOwnChoiceStands) {
    const char* before = getenv("LP_NUM_THREADS");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string kept = before ? before : "";
    setenv("LP_NUM_THREADS", "3", 1);
    gfx::RasterizerThreads_Choose(1920, 1080);
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), "3");
    if (before) setenv("LP_NUM_THREADS", kept.c_str(), 1);
    else unsetenv("LP_NUM_THREADS");
}

int RasterizerThreadsRunning() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            // rfind from position 0 matches only a name that starts with the prefix.
            if (std::getline(comm, name) && name.rfind("llvmpipe", 0) == 0) ++count;
        }
        closedir(tasks);
    }
    return count;
}

TEST(RasterizerThreads, TheSoftwareRasterizerDrawsWithTheCountChosen) {
    gfx::IGfxDevice* device = gfx::GLDevice_Create(nullptr, 640, 480);
    if (!device) GTEST_SKIP() << "no GL ES 3 context";
    bool software = strstr(device->RendererName(), "llvmpipe") != nullptr;
    const char* chosen = getenv("LP_NUM_THREADS");
    // Counted before the device is destroyed, which in turn comes before the skip and the
    // assertion, as both can leave the test early.
    int running = RasterizerThreadsRunning();
    gfx::GLDevice_Destroy(device);
    if (!software) GTEST_SKIP() << "not the software rasterizer";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(running, atoi(chosen));
}

}  // namespace
