// Parsing and writing of ini text.
#include "Files/IO/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

CIniFile* g_IniFile = nullptr;

namespace {

char* Duplicate(const char* text, size_t n) {
    char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
    if (n > 0) memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}
char* Duplicate(const char* text) { return Duplicate(text, strlen(text)); }

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool HasLineBreak(const char* text) { return strchr(text, '\n') != nullptr || strchr(text, '\r') != nullptr; }

// Names that read back as the same section or key. The empty key is one:
// its line starts with "=", which a file may hold as well.
bool SectionNameWritable(const char* name) { return !HasLineBreak(name) && strchr(name, ']') == nullptr; }
bool KeyNameWritable(const char* name) {
    if (*name == '\0') return true;
    if (HasLineBreak(name) || strchr(name, '=') != nullptr) return false;
    if (*name == '[' || *name == '#' || *name == ';' || IsBlank(*name)) return false;
    size_t n = strlen(name);
    return !IsBlank(name[n - 1]);
}

// A value that reads back the same without quotes: what an unquoted value
// of parsed text always is.
bool ReadsBackBare(const char* value) {
    if (*value == '\0' || *value == '"' || *value == '\'' || IsBlank(*value)) return false;
    if (strpbrk(value, "#;\r\n") != nullptr) return false;
    char last = value[strlen(value) - 1];
    return last != ' ' && last != '\t';
}

// How a value is saved so that it reads back the same: in double quotes,
// in single quotes when it holds a double one, and bare when it holds both
// (a name such as O'Neil "Ace" reads back whole only that way). False when
// no form reads it back: a line break, or both kinds of quote in a value
// that bare would cut or read as quoted.
bool SavedQuote(const char* value, char* quote) {
    if (HasLineBreak(value)) return false;
    const bool hasDouble = strchr(value, '"') != nullptr;
    const bool hasSingle = strchr(value, '\'') != nullptr;
    if (!hasDouble) *quote = '"';
    else if (!hasSingle) *quote = '\'';
    else if (ReadsBackBare(value)) *quote = '\0';
    else return false;
    return true;
}

// The quote a held value is saved in, '\0' for bare. Every held value has a
// form (parsed ones always do; writes are refused without one).
char QuoteOf(const char* value) {
    char quote = '"';
    SavedQuote(value, &quote);
    return quote;
}

uint8_t* ReadIniFile(const char* name, int32_t* size) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    return LoadSave_ReadBundleFile(name, size);
}

void FreeKeys(IniKey* key) {
    while (key != nullptr) {
        IniKey* next = key->next;
        MEM_FREE(key->name);
        MEM_FREE(key->value);
        MEM_FREE(key);
        key = next;
    }
}

void AppendText(char** cursor, const char* text) {
    size_t n = strlen(text);
    memcpy(*cursor, text, n);
    *cursor += n;
}

}  // namespace

CIniFile::CIniFile(const char* fileName, bool loadNow) {
    if (fileName != nullptr) m_FileName = Duplicate(fileName);
    if (loadNow && fileName != nullptr) {
        int32_t size = 0;
        uint8_t* bytes = ReadIniFile(fileName, &size);
        if (bytes != nullptr) {
            m_Text = reinterpret_cast<char*>(bytes);
            m_TextLength = size;
            g_OutputConsole.Output("%s file contents: %s\n", fileName, m_Text);
        }
        Load();
    }
}

CIniFile::~CIniFile() {
    FreeSections();
    MEM_FREE(m_FileName);
    MEM_FREE(m_Text);
}

void CIniFile::FreeSections() {
    m_KeysByName.clear();
    m_SectionsByName.clear();
    while (m_Sections != nullptr) {
        IniSection* next = m_Sections->next;
        FreeKeys(m_Sections->keys);
        MEM_FREE(m_Sections->name);
        MEM_FREE(m_Sections);
        m_Sections = next;
    }
}

size_t CIniFile::KeyNameHash::operator()(const KeyName& k) const {
    return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.section) * 31);
}

void CIniFile::PushSection(IniSection* section) {
    section->previous = nullptr;
    section->next = m_Sections;
    if (m_Sections != nullptr) m_Sections->previous = section;
    m_Sections = section;
}

void CIniFile::UnlinkSection(IniSection* section) {
    if (section->previous != nullptr) section->previous->next = section->next;
    else m_Sections = section->next;
    if (section->next != nullptr) section->next->previous = section->previous;
    section->next = section->previous = nullptr;
}

IniSection* CIniFile::AddSection(char* name) {
    IniSection* section = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection)));
    section->name = name;
    section->keys = nullptr;
    PushSection(section);
    m_SectionsByName.emplace(section->name, section);
    return section;
}

IniKey* CIniFile::AddKey(IniSection* section, char* name, char* value) {
    IniKey* key = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey)));
    key->name = name;
    key->value = value;
    key->next = section->keys;
    section->keys = key;
    m_KeysByName.emplace(KeyName{section, key->name}, key);
    return key;
}

IniKey* CIniFile::FindKeyIn(const IniSection* section, std::string_view key) const {
    auto found = m_KeysByName.find(KeyName{section, key});
    return found != m_KeysByName.end() ? found->second : nullptr;
}

void CIniFile::SetText(const char* text) {
    MEM_FREE(m_Text);
    m_Text = Duplicate(text != nullptr ? text : "");
    m_TextLength = static_cast<int32_t>(strlen(m_Text));
    Load();
}

bool CIniFile::Load() {
    if (m_Text == nullptr) {
        if (m_FileName == nullptr) return false;
        int32_t size = 0;
        uint8_t* bytes = ReadIniFile(m_FileName, &size);
        if (bytes == nullptr) return false;
        m_Text = reinterpret_cast<char*>(bytes);
        m_TextLength = size;
    }
    Parse();
    MEM_FREE(m_Text);
    m_Text = nullptr;
    m_TextLength = 0;
    return true;
}

bool CIniFile::SkipBlanksAndComments() {
    bool passedLineFeed = false;
    while (m_Position < m_TextLength) {
        char c = m_Text[m_Position];
        if (IsBlank(c)) {
            if (c == '\n') {
                passedLineFeed = true;
                ++m_LineCounter;
            }
            ++m_Position;
        } else if (c == '#' || c == ';') {
            while (m_Position < m_TextLength && m_Text[m_Position] != '\n') ++m_Position;
        } else {
            break;
        }
    }
    return passedLineFeed;
}

bool CIniFile::ReadSection() {
    // At "[": the name runs to the next "]"; without one the parse ends.
    int32_t start = m_Position + 1;
    int32_t end = start;
    while (end < m_TextLength && m_Text[end] != ']') ++end;
    if (end >= m_TextLength) return false;
    m_Position = end + 1;
    char* name = Duplicate(m_Text + start, static_cast<size_t>(end - start));
    // A name the file has already used continues that section, moved to the
    // head so that its keys follow. Two sections of one name would trade
    // places at each save, and a key written into the one found first
    // would be read back from the other after the file was opened again.
    if (IniSection* earlier = FindSection(name)) {
        MEM_FREE(name);
        UnlinkSection(earlier);
        PushSection(earlier);
        return true;
    }
    AddSection(name);
    return true;
}

void CIniFile::Parse() {
    m_Position = 0;
    m_LineCounter = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_Text);
    if (m_TextLength > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) m_Position = 3;
    SkipBlanksAndComments();
    while (m_Position < m_TextLength && m_Text[m_Position] != '[') {
        if (m_Text[m_Position] == '\n') ++m_LineCounter;
        ++m_Position;
    }
    if (m_Position >= m_TextLength || !ReadSection()) return;
    while (m_Position < m_TextLength) {
        SkipBlanksAndComments();
        if (m_Position >= m_TextLength) break;
        if (m_Text[m_Position] == '[') {
            if (!ReadSection()) return;
            continue;
        }
        // The key name runs to the next "=", over line breaks if need be.
        int32_t nameStart = m_Position;
        int32_t equals = nameStart;
        while (equals < m_TextLength && m_Text[equals] != '=') ++equals;
        if (equals >= m_TextLength) return;
        int32_t nameEnd = equals;
        while (nameEnd > nameStart && IsBlank(m_Text[nameEnd - 1])) --nameEnd;
        for (int32_t i = nameStart; i < equals; ++i) {
            if (m_Text[i] == '\n') ++m_LineCounter;
        }
        m_Position = equals + 1;
        if (SkipBlanksAndComments()) continue;  // nothing after "=" on its line
        int32_t valueStart;
        int32_t valueEnd;
        char first = m_Position < m_TextLength ? m_Text[m_Position] : '\0';
        if (first == '"' || first == '\'') {
            valueStart = ++m_Position;
            while (m_Position < m_TextLength && m_Text[m_Position] != first && m_Text[m_Position] != '\r' &&
                   m_Text[m_Position] != '\n') {
                ++m_Position;
            }
            valueEnd = m_Position;
            while (m_Position < m_TextLength && m_Text[m_Position] != '\n') ++m_Position;
        } else {
            valueStart = m_Position;
            while (m_Position < m_TextLength && m_Text[m_Position] != '#' && m_Text[m_Position] != ';' &&
                   m_Text[m_Position] != '\r' && m_Text[m_Position] != '\n') {
                ++m_Position;
            }
            valueEnd = m_Position;
        }
        while (valueEnd > valueStart && (m_Text[valueEnd - 1] == ' ' || m_Text[valueEnd - 1] == '\t')) --valueEnd;
        char* name = Duplicate(m_Text + nameStart, static_cast<size_t>(nameEnd - nameStart));
        char* value = Duplicate(m_Text + valueStart, static_cast<size_t>(valueEnd - valueStart));
        // A key the section already has takes the later value, the one a
        // read would find; kept twice, the two would trade places at each
        // save as two sections of one name would.
        if (IniKey* key = FindKeyIn(m_Sections, name)) {
            MEM_FREE(name);
            MEM_FREE(key->value);
            key->value = value;
            continue;
        }
        AddKey(m_Sections, name, value);
    }
}

IniSection* CIniFile::FindSection(const char* name) const {
    if (name == nullptr) return nullptr;
    auto found = m_SectionsByName.find(name);
    return found != m_SectionsByName.end() ? found->second : nullptr;
}

IniKey* CIniFile::FindKey(const char* section, const char* key) const {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    return FindKeyIn(s, key);
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    IniKey* k = FindKey(section, key);
    return k != nullptr ? k->value : defaultValue;
}

int32_t CIniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    IniKey* k = FindKey(section, key);
    if (k == nullptr) return defaultValue;
    errno = 0;
    long value = strtol(k->value, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value) {
    m_Dirty = true;
    if (section != nullptr && key != nullptr && strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && strcmp(value, "NOW") == 0) MEM_FREE(Save());
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    if (value == nullptr) value = "";
    char quote = '"';  // how it will be saved; only whether it can be matters here
    if (!SectionNameWritable(section) || !KeyNameWritable(key) || !SavedQuote(value, &quote)) return false;
    if (IniKey* existing = FindKey(section, key)) {
        MEM_FREE(existing->value);
        existing->value = Duplicate(value);
        return true;
    }
    IniSection* s = FindSection(section);
    if (s == nullptr) s = AddSection(Duplicate(section));
    AddKey(s, Duplicate(key), Duplicate(value));
    return true;
}

bool CIniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    IniKey* found = s != nullptr && key != nullptr ? FindKeyIn(s, key) : nullptr;
    if (found == nullptr) return false;
    m_KeysByName.erase(KeyName{s, found->name});
    IniKey** link = &s->keys;
    while (*link != found) link = &(*link)->next;
    *link = found->next;
    found->next = nullptr;
    FreeKeys(found);
    m_Dirty = true;
    return true;
}

bool CIniFile::DeleteSection(const char* section) {
    IniSection* found = FindSection(section);
    if (found == nullptr) return false;
    for (IniKey* k = found->keys; k != nullptr; k = k->next) m_KeysByName.erase(KeyName{found, k->name});
    m_SectionsByName.erase(found->name);
    UnlinkSection(found);
    FreeKeys(found->keys);
    MEM_FREE(found->name);
    MEM_FREE(found);
    m_Dirty = true;
    return true;
}

int32_t CIniFile::GetTextSize() const {
    int64_t size = 0;
    for (IniSection* s = m_Sections; s != nullptr; s = s->next) {
        size += static_cast<int64_t>(strlen(s->name)) + 4;
        for (IniKey* k = s->keys; k != nullptr; k = k->next) {
            size += static_cast<int64_t>(strlen(k->name)) + static_cast<int64_t>(strlen(k->value)) + 3;
            if (QuoteOf(k->value) != '\0') size += 2;
        }
    }
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

char* CIniFile::Save() {
    int32_t size = GetTextSize();
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(size) + 1));
    char* cursor = text;
    for (IniSection* s = m_Sections; s != nullptr; s = s->next) {
        AppendText(&cursor, "[");
        AppendText(&cursor, s->name);
        AppendText(&cursor, "]\r\n");
        for (IniKey* k = s->keys; k != nullptr; k = k->next) {
            char quote[2] = {QuoteOf(k->value), '\0'};
            AppendText(&cursor, k->name);
            AppendText(&cursor, "=");
            AppendText(&cursor, quote);
            AppendText(&cursor, k->value);
            AppendText(&cursor, quote);
            AppendText(&cursor, "\r\n");
        }
    }
    *cursor = '\0';
    if (m_Dirty && m_FileName != nullptr) {
        // The file goes into the save area; nothing is created beside it.
        LoadSave_WriteFile(m_FileName, text, static_cast<int32_t>(cursor - text));
        m_Dirty = false;
    }
    return text;
}

void Ini_CloseOpenFile() {
    if (g_IniFile == nullptr) return;
    MEM_FREE(g_IniFile->Save());
    MEM_DELETE(g_IniFile);
    g_IniFile = nullptr;
}

void String_AssignTrimmed(char** target, const char* text) {
    MEM_FREE(*target);
    if (text == nullptr) text = "";
    auto blank = [](char c) { return static_cast<signed char>(c) <= ' '; };
    const char* start = text;
    while (*start != '\0' && blank(*start)) ++start;
    const char* end = start + strlen(start);
    while (end > start && blank(end[-1])) --end;
    *target = Duplicate(start, static_cast<size_t>(end - start));
}
