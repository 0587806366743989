// Where relaunched games may live besides the working directory: the data
// directory named by XDG_DATA_HOME when absolute, else the one under HOME,
// else none; relative settings are never trusted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Files/Run/Relaunch.h"

namespace {

// Sets or unsets a variable for the test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old) setenv(m_name, m_old->c_str(), 1); else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserDataDirectory, FromTheDataVariableThenHomeThenNone) {
    struct Case {
        const char* data;
        const char* home;
        const char* directory;
    } cases[] = {
        {"/srv/data", "/home/u", "/srv/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data ? c.data : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        ScopedVariable data("XDG_DATA_HOME", c.data);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(Run_UserDataDirectory(), c.directory);
    }
}

}  // namespace
