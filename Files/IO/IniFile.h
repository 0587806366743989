// Ini text: sections in square brackets, key = value lines, comments after
// "#" or ";". Names compare exactly; text is bytes (UTF-8 passes through).
// Reading and rewriting a file reverses the order of its sections and keys:
// the newest come first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

struct IniKey {
    IniKey* next;
    char* name;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniSection* previous;  // toward the head; null at the head
    IniKey* keys;
    char* name;
};

class CIniFile {
public:
    // loadNow reads the file at once (save area first, then the bundle).
    CIniFile(const char* fileName, bool loadNow);
    ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // Parses a copy of the text (an ini that is never written).
    void SetText(const char* text);
    // Reads the file when no text is held; false when there is none.
    bool Load();

    IniSection* FindSection(const char* name) const;
    IniKey* FindKey(const char* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    // False for a null section or key, and for names and values that could
    // not be written back as the same section and key (line breaks, an
    // "=" in a key, a value holding both kinds of quote that begins with
    // one or would lose its end bare).
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    int32_t GetTextSize() const;
    // The whole text as a new manager block; writes the file when it has
    // changes and a name.
    char* Save();
    bool IsDirty() const { return m_Dirty; }

private:
    void Parse();
    bool SkipBlanksAndComments();  // true when a line feed was passed
    bool ReadSection();
    void FreeSections();

    // The lists and the indexes by name change together through these.
    IniSection* AddSection(char* name);  // takes the name
    void UnlinkSection(IniSection* section);
    void PushSection(IniSection* section);
    IniKey* AddKey(IniSection* section, char* name, char* value);  // takes both
    IniKey* FindKeyIn(const IniSection* section, std::string_view key) const;

    // A key's name within its section.
    struct KeyName {
        const IniSection* section;
        std::string_view name;
        bool operator==(const KeyName&) const = default;
    };
    struct KeyNameHash {
        size_t operator()(const KeyName& k) const;
    };

    char* m_FileName = nullptr;
    int32_t m_TextLength = 0;
    IniSection* m_Sections = nullptr;
    int32_t m_Position = 0;
    char* m_Text = nullptr;
    int32_t m_LineCounter = 0;
    bool m_Dirty = false;
    // Every section and key by its name (viewing the owned name text as
    // the lists compare it, up to its first zero byte), so that opening a
    // large file and reading it back cost no search of the lists.
    std::unordered_map<std::string_view, IniSection*> m_SectionsByName;
    std::unordered_map<KeyName, IniKey*, KeyNameHash> m_KeysByName;
};

// Frees *target and stores a new copy of text without its leading and
// trailing bytes at or below the blank as signed bytes (control characters
// and every byte from 0x80 up count as blanks). Used by the constant
// definitions read from the game's options.
void String_AssignTrimmed(char** target, const char* text);

// The ini open for the builtins, or null.
extern CIniFile* g_IniFile;
// Saves (when changed) and frees the open ini (shutdown).
void Ini_CloseOpenFile();
