// The file chooser's state, apart from its window: the folder shown, its
// sub-folders and the files the game's filter lets through, the selected
// row, the name field, and what keys and clicks do to them. The window
// (FileChooserWindow.cpp) draws it and feeds it SDL's events.
#pragma once

#include <string>
#include <vector>

namespace chooser {

// Where things sit in the window, in pixels from its top left.
constexpr int kWidth = 480, kMargin = 10, kRowHeight = 20, kRows = 12;
constexpr int kPathTop = kMargin;
constexpr int kListTop = kPathTop + kRowHeight + 4;
constexpr int kListBottom = kListTop + kRows * kRowHeight;
constexpr int kFieldTop = kListBottom + kMargin, kFieldHeight = 24;
// The filter row: a click on it (or Tab) offers the filter's next pair.
constexpr int kTypeTop = kFieldTop + kFieldHeight + kMargin / 2;
constexpr int kButtonTop = kTypeTop + kFieldHeight + kMargin, kButtonWidth = 80, kButtonHeight = 26;
constexpr int kCancelLeft = kWidth - kMargin - kButtonWidth;
constexpr int kOkLeft = kCancelLeft - kMargin - kButtonWidth;
constexpr int kHeight = kButtonTop + kButtonHeight + kMargin;

struct Request {
    bool save = false;
    std::string filter;     // "Description|*.a;*.b|Description|pattern..."; the first pair applies at first
    std::string fileName;   // initial name; a path puts its folder first
    std::string directory;  // initial folder; the working folder when empty or missing
};

struct Entry {
    std::string name;
    bool folder;
};

// One description and pattern pair of the filter.
struct FilterPair {
    std::string description;
    std::vector<std::string> patterns;  // none: every file
};

enum class Key { Up, Down, Enter, Escape, Backspace, Tab };
enum class Outcome { Open, Chosen, Cancelled };

class FileChooser {
public:
    explicit FileChooser(const Request& request);

    const std::string& Folder() const { return m_folder; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }  // -1: none
    int Top() const { return m_top; }            // the first row shown
    const std::string& Name() const { return m_name; }
    const std::string& Chosen() const { return m_chosen; }
    // The filter pair in force ("" when the filter has none).
    const std::string& FilterLabel() const;
    // The existing file a save dialog asks about replacing; "" when it is
    // not asking. While it asks, Enter or OK replaces it, and Escape or
    // Cancel goes back to choosing.
    const std::string& Replacing() const { return m_replacing; }

    void Type(const char* utf8);
    Outcome Press(Key key);
    // twice: the second click of a double click.
    Outcome Click(int x, int y, bool twice);

private:
    void Show(const std::string& folder);
    void Select(int index);
    void NextFilter();
    Outcome Accept();

    bool m_save;
    std::vector<FilterPair> m_pairs;
    size_t m_pair = 0;
    std::string m_defaultExtension;
    std::string m_folder;
    std::vector<Entry> m_entries;
    int m_selected = -1;
    int m_top = 0;
    std::string m_name;
    std::string m_chosen;
    std::string m_replacing;
};

// The filter's pairs in order (a description without its pattern list is
// dropped), and the save dialog's default extension (the text after the
// first '.' that follows the first '|'; none for "*"). A save takes the
// extension of the pair in force when it names one, else the default.
std::vector<FilterPair> FilterPairs(const std::string& filter);
std::string DefaultExtension(const std::string& filter);

}  // namespace chooser
