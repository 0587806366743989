#include "Files/Object/Event.h"

#include "Files/Code/Code.h"
#include "Platform/MemoryManager.h"

CEvent::~CEvent() { MEM_DELETE(code); }

void CEvent::Load(int32_t codeIndex) {
    if (g_CodePackage.entryCount <= 0) return;
    // A later entry for the same subtype loads into the same event.
    MEM_DELETE(code);
    code = MEM_NEW(CCode, codeIndex, false);
    text = "";
}
