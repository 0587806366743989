// One script of the game: its name, and where its compiled code comes from
// (a code index of the package's CODE chunk) until it is compiled into a
// code record. A package without code carries the source text instead,
// which this runner keeps only for script_get_text.
#pragma once

#include <cstdint>

class CCode;
class PackageReader;

class CScript {
public:
    // An empty script; the loader fills it from its package entry.
    CScript() = default;
    // A script with its code record already made (the assembler's scripts);
    // takes over the record.
    CScript(const char* name, CCode* code);
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    virtual ~CScript();

    // The SCPT entry at entry: {name offset, code index or source-text
    // offset}. hasCode tells which the second word is. False (with the
    // reason in the reader) when a name or text lies outside the package.
    bool LoadFromChunk(PackageReader& reader, uint64_t entry, bool hasCode);
    // A new code record for the code index; false without package code.
    bool Compile(bool hasCode);

    CCode* GetCode() const { return m_code; }
    int32_t GetCodeIndex() const { return m_codeIndex; }
    // The source text of a package without code; "" otherwise.
    const char* GetText() const { return m_text ? m_text : ""; }
    // Inside the package, or the script's own copy; "" when unnamed.
    const char* Name() const { return m_name ? m_name : ""; }

private:
    void ReleaseCode();

    CCode* m_code = nullptr;
    int32_t m_codeIndex = -1;
    char* m_text = nullptr;  // owned copy
    char* m_name = nullptr;  // owned copy
};
