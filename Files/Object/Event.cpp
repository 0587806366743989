#include "Files/Object/Event.h"

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"

bool g_ArgumentRelative = false;

CEvent::~CEvent() { MEM_DELETE(code); }

void CEvent::Load(int32_t codeIndex) {
    if (g_CodePackage.entryCount <= 0) return;
    // A later entry for the same subtype loads into the same event.
    MEM_DELETE(code);
    code = MEM_NEW(CCode, codeIndex, false);
    text = "";
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
    bool relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    ++m_running;
    // What the code returns is not wanted: the run releases it.
    bool ok = Code_ExecuteEvent(code, self, other, nullptr, 1);
    --m_running;
    g_ArgumentRelative = relative;
    // Its holder let go of it while the code ran; nothing else refers to
    // it any more, and no member is touched after this.
    if (m_disposed && m_running == 0) MEM_DELETE(this);
    return ok;
}

void Event_Dispose(CEvent* event) {
    if (!event) return;
    if (event->Running()) event->m_disposed = true;
    else MEM_DELETE(event);
}
