// peak-memory FILE PROGRAM [ARGUMENT...]: runs the program and writes the
// most memory it held resident at once, in kilobytes, into FILE; ends with
// the program's exit status (128 + the signal that ended it).
//
// A test cannot read that figure off a child it spawns itself: the child
// starts as a copy of, or inside, the test's own address space, and the
// kernel keeps the largest resident size a process ever had across its
// exec, so a test that has grown large sees its own size in every child.
// This program is small, and the program it forks starts with a new count.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak-memory FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("peak-memory: fork");
        return 127;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::perror("peak-memory: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("peak-memory: wait");
        return 127;
    }
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
