// The runner executable itself, run with no display the way every test runs it.
#include "RunTestSupport.h"

#include <sys/wait.h>

#include <vector>

namespace {

using EntryTest = RunTest;

struct Result {
    int exitCode;
    std::string output;
};

// Runs the runner in the current directory; no shell is involved.
Result RunRunner(const std::vector<std::string>& arguments) {
    std::string runner = std::string(getenv("RUNNER_BINARY_DIR")) + "/runner";
    std::vector<char*> argv;
    argv.push_back(runner.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, ""};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        execv(runner.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Result result{-1, ""};
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

class RunnerBinaryTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        std::string runner = std::string(getenv("RUNNER_BINARY_DIR")) + "/runner";
        if (access(runner.c_str(), X_OK) != 0) GTEST_SKIP() << "the runner executable is not built";
    }
};

TEST_F(RunnerBinaryTest, NoGameFoundExitsNonZeroWithTheMessage) {
    Result r = RunRunner({});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("Unable to find game!!: "), std::string::npos) << r.output;

    r = RunRunner({"-game", "missing game.win"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("Unable to find game!!: " + Path("missing game.win")), std::string::npos) << r.output;
}

TEST_F(RunnerBinaryTest, DamagedPackageReportsTheLoadersReason) {
    Touch("broken.win", "this is not a game package");
    Result r = RunRunner({"-game", "broken.win"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.output.find("Unable to find game"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("The game package is damaged"), std::string::npos) << r.output;
}

TEST_F(RunnerBinaryTest, HeadlessRunsUnpackAtNamesAndStayQuiet) {
    Touch("assets@readme.txt", "hello");
    Result r = RunRunner({"-headless"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(File_Exists(Path("assets/readme.txt").c_str()));
    // Headless console lines are not echoed to the standard output.
    EXPECT_EQ(r.output.find("Unable to find game"), std::string::npos) << r.output;
}

}  // namespace
