// The file chooser's state in a real folder: every pair of the game's
// filter can be put in force, and a save dialog asks before it takes a
// file that is there already.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Host/Dialogs/FileChooser.h"

namespace {

using namespace chooser;

TEST(FileChooserFilter, PairsAreReadInOrder) {
    const struct {
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> pairs;
    } cases[] = {
        {"Text|*.txt|All|*.*", {{"Text", {"*.txt"}}, {"All", {"*.*"}}}},
        {"Images|*.png; *.jpg;", {{"Images", {"*.png", "*.jpg"}}}},
        {"Text|*.txt|Dangling", {{"Text", {"*.txt"}}}},
        {"Any|", {{"Any", {}}}},
        {"", {}},
        {"*.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<FilterPair> pairs = FilterPairs(c.filter);
        ASSERT_EQ(pairs.size(), c.pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].description, c.pairs[i].first);
            EXPECT_EQ(pairs[i].patterns, c.pairs[i].second);
        }
    }
}

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/runner-chooser-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        for (const char* name : {"a.txt", "b.png", "c.log"}) std::ofstream(m_folder + "/" + name) << name;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    FileChooser Make(bool save, const char* filter) {
        Request request;
        request.save = save;
        request.filter = filter;
        request.directory = m_folder;
        return FileChooser(request);
    }
    static std::string Files(const FileChooser& chooser) {
        std::string names;
        for (const Entry& e : chooser.Entries())
            if (!e.folder) names += e.name + " ";
        return names;
    }
    std::string m_folder;
};

TEST_F(FileChooserTest, EveryPairOfTheFilterCanBePutInForce) {
    FileChooser chooser = Make(false, "Text|*.txt|Images|*.png|All|*");
    EXPECT_EQ(chooser.FilterLabel(), "Text");
    EXPECT_EQ(Files(chooser), "a.txt ");
    chooser.Press(Key::Tab);
    EXPECT_EQ(chooser.FilterLabel(), "Images");
    EXPECT_EQ(Files(chooser), "b.png ");
    // A click on the filter row does the same; after the last pair, the first.
    chooser.Click(kMargin + 5, kTypeTop + 5, false);
    EXPECT_EQ(Files(chooser), "a.txt b.png c.log ");
    chooser.Click(kMargin + 5, kTypeTop + 5, false);
    EXPECT_EQ(chooser.FilterLabel(), "Text");
    // The file chosen under a later pair is the file opened.
    chooser.Press(Key::Tab);
    chooser.Type("b.png");
    EXPECT_EQ(chooser.Press(Key::Enter), Outcome::Chosen);
    EXPECT_EQ(chooser.Chosen(), m_folder + "/b.png");
}

TEST_F(FileChooserTest, ASaveTakesTheExtensionOfThePairInForce) {
    const struct {
        int tabs;
        const char* chosen;
    } cases[] = {{0, "/new.txt"}, {1, "/new.png"}, {2, "/new.txt"}};  // "All" names none: the default
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs);
        FileChooser chooser = Make(true, "Text|*.txt|Images|*.png|All|*.*");
        for (int i = 0; i < c.tabs; ++i) chooser.Press(Key::Tab);
        chooser.Type("new");
        EXPECT_EQ(chooser.Press(Key::Enter), Outcome::Chosen);
        EXPECT_EQ(chooser.Chosen(), m_folder + c.chosen);
    }
}

TEST_F(FileChooserTest, ASaveAsksBeforeReplacingAFileThatIsThere) {
    FileChooser chooser = Make(true, "Text|*.txt");
    chooser.Type("a");
    EXPECT_EQ(chooser.Press(Key::Enter), Outcome::Open);
    EXPECT_EQ(chooser.Replacing(), m_folder + "/a.txt");
    // While it asks, typing does nothing and No (Escape or Cancel) goes back
    // to choosing; the dialog stays open.
    chooser.Type("zz");
    EXPECT_EQ(chooser.Press(Key::Escape), Outcome::Open);
    EXPECT_EQ(chooser.Replacing(), "");
    EXPECT_EQ(chooser.Name(), "a");
    EXPECT_EQ(chooser.Click(kOkLeft + 5, kButtonTop + 5, false), Outcome::Open);
    EXPECT_EQ(chooser.Click(kCancelLeft + 5, kButtonTop + 5, false), Outcome::Open);
    EXPECT_EQ(chooser.Replacing(), "");
    // Yes (Enter or OK) takes it.
    EXPECT_EQ(chooser.Press(Key::Enter), Outcome::Open);
    EXPECT_EQ(chooser.Click(kOkLeft + 5, kButtonTop + 5, false), Outcome::Chosen);
    EXPECT_EQ(chooser.Chosen(), m_folder + "/a.txt");
    // A new name is taken without asking; an open dialog never asks.
    FileChooser fresh = Make(true, "Text|*.txt");
    fresh.Type("fresh");
    EXPECT_EQ(fresh.Press(Key::Enter), Outcome::Chosen);
    FileChooser open = Make(false, "Text|*.txt");
    open.Type("a.txt");
    EXPECT_EQ(open.Press(Key::Enter), Outcome::Chosen);
}

}  // namespace
