// Program entry. Until the start-up sequence lands the runner only explains
// how it is called.
#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(const char* program) {
    std::printf(
        "usage: %s [-game PATH] [options]\n"
        "Runs the game package PATH (default: data.win beside the program).\n",
        program);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) {
            PrintUsage(argv[0]);
            return 0;
        }
    }
    PrintUsage(argv[0]);
    return 0;
}
