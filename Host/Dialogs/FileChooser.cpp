/*
 * Holds the state and rules of a file chooser without drawing anything: the folder on show, its
 * filtered entries, the typed name and the filter pair in force. Show rebuilds the entries
 * whenever the folder or the filter changes. Press and Click translate input into moves, edits or
 * Accept, which opens a folder, refuses the name or settles on a path. When a save would replace a
 * file, m_replacing holds its path, and until that question is answered other input is ignored.
 * The result is in m_chosen once a call returns Outcome::Chosen.
 */
#include "Host/Dialogs/FileChooser.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace chooser {
namespace {

// stat follows symbolic links, so a link to a folder can be entered like the folder itself.
bool IsFolder(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}
bool IsFile(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// An absolute name replaces the folder, which lets the player type a full path. The root is
// handled apart so that "/" and "a" give "/a" and not "//a".
std::string Join(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/home/a" gives "/home"; "/home" gives "/", and so does "/" itself, so going up stops at the
// root.
std::string Parent(const std::string& folder) {
    size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string WorkingFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// Drops the last UTF-8 character.
void Backspace(std::string* text) {
    while (!text->empty()) {
        unsigned char c = static_cast<unsigned char>(text->back());
        text->pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

// Splits at each bar and takes the parts two by two: "Text|*.txt;*.md|All|*" gives two pairs, the
// first with two patterns. A last description without a list is dropped, and an empty filter gives
// no pairs.
std::vector<FilterPair> FilterPairs(const std::string& filter) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        size_t bar = filter.find('|', at);
        parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    std::vector<FilterPair> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterPair pair{parts[i], {}};
        const std::string& list = parts[i + 1];
        for (size_t at = 0; at <= list.size();) {
            // find answers npos when no semicolon is left, and min turns that into the end of the
            // list.
            size_t end = std::min(list.find(';', at), list.size());
            std::string p = list.substr(at, end - at);
            // For a pattern of blanks only, the search gives npos, the erase empties it and the
            // next line skips it.
            p.erase(0, p.find_first_not_of(' '));
            if (!p.empty()) pair.patterns.push_back(p);
            at = end + 1;
        }
        pairs.push_back(pair);
    }
    return pairs;
}

// Takes the first '.' after the first bar, whichever pair it is in: "Text|*.txt;*.md" gives "txt",
// and "All|*|Text|*.txt" gives "txt" as well. An extension with a wildcard, as in "*.*", counts as
// none.
std::string DefaultExtension(const std::string& filter) {
    size_t bar = filter.find('|');
    size_t dot = bar == std::string::npos ? std::string::npos : filter.find('.', bar);
    if (dot == std::string::npos) return std::string();
    std::string extension = filter.substr(dot + 1, filter.find_first_of("|;", dot) - dot - 1);
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

namespace {

// A pair's own extension: its first pattern's text after the '.', when that
// names one (none for "*.*" or "*").
std::string PairExtension(const FilterPair& pair) {
    if (pair.patterns.empty()) return std::string();
    const std::string& first = pair.patterns[0];
    // The first dot, not the last, so "*.tar.gz" gives "tar.gz".
    size_t dot = first.find('.');
    if (dot == std::string::npos) return std::string();
    std::string extension = first.substr(dot + 1);
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

}  // namespace

FileChooser::FileChooser(const Request& request)
    : m_save(request.save),
      m_pairs(FilterPairs(request.filter)),
      m_defaultExtension(request.save ? DefaultExtension(request.filter) : std::string()) {
    // The requested directory wins over a folder in the file name, though the name loses its
    // folder part either way. With no directory, "/tmp/a.txt" starts in "/tmp" with the name
    // "a.txt".
    std::string folder = request.directory;
    m_name = request.fileName;
    size_t slash = m_name.find_last_of('/');
    if (slash != std::string::npos) {
        if (folder.empty()) folder = slash == 0 ? "/" : m_name.substr(0, slash);
        m_name.erase(0, slash + 1);
    }
    // Made absolute because Parent works on the text of the path alone and could not climb above a
    // relative folder.
    if (!folder.empty() && folder[0] != '/') folder = Join(WorkingFolder(), folder);
    Show(!folder.empty() && IsFolder(folder) ? folder : WorkingFolder());
}

// Selection and scroll are reset because they are indices into the old entries. m_name is left
// alone, so a typed name survives a change of folder or filter.
void FileChooser::Show(const std::string& folder) {
    // A trailing slash would make Parent of "/a/" give "/a", the same folder again; the root keeps
    // its slash.
    m_folder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    m_entries.clear();
    m_selected = -1;
    m_top = 0;
    std::vector<Entry> folders, files;
    // A folder that cannot be read just lists nothing but "..", which still leads back out.
    if (DIR* dir = opendir(m_folder.c_str())) {
        while (dirent* d = readdir(dir)) {
            std::string name = d->d_name;
            // Skips hidden entries and also "." and ".."; the way up is added by hand below, so it
            // comes first and is absent at the root.
            if (name.empty() || name[0] == '.') continue;
            if (IsFolder(Join(m_folder, name))) {
                folders.push_back({name, true});
                continue;
            }
            const std::vector<std::string> none;
            const std::vector<std::string>& patterns = m_pairs.empty() ? none : m_pairs[m_pair].patterns;
            // With no pairs, or a pair without patterns, every file is shown. Folders were taken
            // above, before the filter, so they stay reachable under any pattern.
            bool shown = patterns.empty();
            for (const std::string& p : patterns) shown = shown || fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
            if (shown) files.push_back({name, false});
        }
        closedir(dir);
    }
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (m_folder != "/") m_entries.push_back({"..", true});
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
}

void FileChooser::Select(int index) {
    if (m_entries.empty()) return;
    // Clamping lets the arrow keys step past either end without checks of their own.
    m_selected = std::clamp(index, 0, int(m_entries.size()) - 1);
    if (m_selected < m_top) m_top = m_selected;
    // Scrolls just far enough to make the selection the last visible row: with 10 rows, index 12
    // sets the top to 3, showing 3 to 12.
    if (m_selected >= m_top + kRows) m_top = m_selected - kRows + 1;
    if (!m_entries[size_t(m_selected)].folder) m_name = m_entries[size_t(m_selected)].name;
}

const std::string& FileChooser::FilterLabel() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return m_pairs.empty() ? none : m_pairs[m_pair].description;
}

void FileChooser::NextFilter() {
    if (m_pairs.size() < 2) return;
    m_pair = (m_pair + 1) % m_pairs.size();
    Show(m_folder);
}

void FileChooser::Type(const char* utf8) {
    if (utf8 && m_replacing.empty()) m_name += utf8;
}

Outcome FileChooser::Press(Key key) {
    // While the replace question is open, Enter confirms it and Escape withdraws it, leaving the
    // name to be edited; other keys do nothing.
    if (!m_replacing.empty()) {
        if (key == Key::Enter) {
            m_chosen = m_replacing;
            return Outcome::Chosen;
        }
        if (key == Key::Escape) m_replacing.clear();
        return Outcome::Open;
    }
    switch (key) {
        case Key::Tab: NextFilter(); break;
        // With nothing selected (-1), Up and Down both go to the first entry.
        case Key::Up: Select(m_selected < 0 ? 0 : m_selected - 1); break;
        case Key::Down: Select(m_selected + 1); break;
        case Key::Backspace: Backspace(&m_name); break;
        case Key::Escape: return Outcome::Cancelled;
        case Key::Enter: return Accept();
    }
    return Outcome::Open;
}

Outcome FileChooser::Click(int x, int y, bool twice) {
    if (y >= kButtonTop && y < kButtonTop + kButtonHeight) {
        bool ok = x >= kOkLeft && x < kOkLeft + kButtonWidth;
        bool cancel = x >= kCancelLeft && x < kCancelLeft + kButtonWidth;
        // The same two buttons answer the replace question, going through Press so that mouse and
        // keys follow one rule.
        if (!m_replacing.empty() && (ok || cancel)) return Press(ok ? Key::Enter : Key::Escape);
        if (ok) return Accept();
        if (cancel) return Outcome::Cancelled;
    }
    if (!m_replacing.empty()) return Outcome::Open;
    if (x >= kMargin && x < kWidth - kMargin && y >= kTypeTop && y < kTypeTop + kFieldHeight) {
        NextFilter();
        return Outcome::Open;
    }
    if (x >= kMargin && x < kWidth - kMargin && y >= kListTop && y < kListBottom) {
        // Counts from the first visible row: with a top of 3 and rows of 20 pixels, a click 45
        // pixels down gives 3 + 2 = 5.
        int index = m_top + (y - kListTop) / kRowHeight;
        if (index >= int(m_entries.size())) return Outcome::Open;
        // Must be read before Select moves m_selected to this row. It lets a second single click
        // open a folder, while a file needs a double click.
        bool again = index == m_selected;
        Select(index);
        const Entry& e = m_entries[size_t(index)];
        // Parent and Join return a new string before Show runs; that matters because Show clears
        // m_entries, which e refers into.
        if (e.folder && (twice || again)) Show(e.name == ".." ? Parent(m_folder) : Join(m_folder, e.name));
        else if (!e.folder && twice) return Accept();
    }
    return Outcome::Open;
}

Outcome FileChooser::Accept() {
    // With no name typed, Enter or OK opens the selected folder, and otherwise leaves the dialog
    // open.
    if (m_name.empty()) {
        if (m_selected >= 0 && m_entries[size_t(m_selected)].folder) {
            const Entry& e = m_entries[size_t(m_selected)];
            Show(e.name == ".." ? Parent(m_folder) : Join(m_folder, e.name));
        }
        return Outcome::Open;
    }
    std::string path = m_name == ".." ? Parent(m_folder) : Join(m_folder, m_name);
    if (IsFolder(path)) {
        // Cleared because the name has been used up as a folder; left in place, the next Enter
        // would look for it inside that folder.
        m_name.clear();
        Show(path);
        return Outcome::Open;
    }
    if (!m_save) {
        if (!IsFile(path)) return Outcome::Open;  // an open dialog takes only a file that exists
    } else {
        size_t slash = path.find_last_of('/');
        // The pair in force comes first, and the filter's default extension is only the fallback.
        std::string extension = m_pairs.empty() ? std::string() : PairExtension(m_pairs[m_pair]);
        if (extension.empty()) extension = m_defaultExtension;
        // Looks for a dot only from the last slash on, so dots in folder names do not count:
        // "/a.b/save" with "txt" becomes "/a.b/save.txt".
        if (!extension.empty() && path.find('.', slash) == std::string::npos) path += "." + extension;
        if (!IsFolder(Parent(path))) return Outcome::Open;  // the folder must exist
        // Tested again because the added extension may have turned the path into the name of a
        // folder.
        if (IsFolder(path)) return Outcome::Open;
        // A file that is there already is replaced only when the player says so.
        if (IsFile(path)) {
            m_replacing = path;
            return Outcome::Open;
        }
    }
    m_chosen = path;
    return Outcome::Chosen;
}

}  // namespace chooser
