/*
 * Keeps a script's name with either a code index or its source text, and makes the CCode object
 * from the index. LoadFromChunk sets the index that Compile uses, so it runs first.
 */
#include "Files/Script/Script_Class.h"

#include "Files/Code/Code.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

// The script takes over code: ReleaseCode deletes it.
CScript::CScript(const char* name, CCode* code) : m_code(code), m_name(VM_StrDup(name ? name : "")) {}

CScript::~CScript() {
    ReleaseCode();
    MEM_FREE(m_text);
    MEM_FREE(m_name);
}

void CScript::ReleaseCode() {
    MEM_DELETE(m_code);
    m_code = nullptr;
    // Script calls bound to the code (made again before they next run).
    VM_InvalidateTranslations();
}

bool CScript::LoadFromChunk(PackageReader& r, uint64_t entry, bool hasCode) {
    uint32_t nameOffset = 0, second = 0;
    const char* name = nullptr;
    // Checked before anything is released, so a failure here leaves the old contents intact.
    if (!r.U32(entry, nameOffset, "a script entry") || !r.U32(entry + 4, second, "a script entry") ||
        !r.CString(nameOffset, name, "the name of a script"))
        return false;
    ReleaseCode();
    MEM_FREE(m_text);
    m_text = nullptr;
    MEM_FREE(m_name);
    m_name = VM_StrDup(name);
    if (hasCode) {
        // With code, the second field is an index; otherwise it is the text's offset.
        m_codeIndex = int32_t(second);
        return true;
    }
    const char* text = nullptr;
    if (!r.CString(second, text, "the text of a script")) return false;
    m_codeIndex = -1;
    m_text = VM_StrDup(text);
    return true;
}

bool CScript::Compile(bool hasCode) {
    if (!hasCode) return false;
    ReleaseCode();
    m_code = MEM_NEW(CCode, m_codeIndex, false);
    return true;
}
