#include "Files/Run/InputQuery.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Services.h"
#include "Host/Dialogs/Dialogs.h"
#include "Platform/MemoryManager.h"

namespace {

// A request's kind is the kind of dialog it shows (text input, question,
// message, login).
using DialogKind = AsyncDialogKind;

char* Copy(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

struct DIALOG_REQ_CONTEXT;
int32_t ProcessResult(HTTP_REQ_CONTEXT* request, void*, int32_t* map);

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* a, const char* b, const char* c)
        : HTTP_REQ_CONTEXT(nullptr, 0, ProcessResult, nullptr, nullptr, false), m_Kind(kind) {
        m_Texts[0] = Copy(a);
        m_Texts[1] = Copy(b);
        m_Texts[2] = Copy(c);
    }
    ~DIALOG_REQ_CONTEXT() override {
        // A game that ends with the dialog open takes its window along.
        if (m_Dialog) Dialogs_CloseAsync(m_Dialog);
        // The login's texts can hold a password: gone before the memory is.
        for (char*& text : m_Texts) {
            if (text) std::memset(text, 0, std::strlen(text));
            MEM_FREE(text);
        }
        Dialogs_Wipe(&m_Answer);
        Dialogs_Wipe(&m_Password);
    }

    DIALOG_REQ_CONTEXT* m_NextPending = nullptr;
    char* m_Texts[3];
    DialogKind m_Kind;
    DialogForm* m_Dialog = nullptr;  // its window while on screen
    int32_t m_Status = 0;
    std::string m_Answer;    // the text; the user name of a login
    std::string m_Password;  // a login's password
};

DIALOG_REQ_CONTEXT* s_pending = nullptr;  // newest first; the oldest is on screen
void (*s_leaveFullscreen)() = nullptr;

void CallLeaveFullscreen() {
    if (s_leaveFullscreen) s_leaveFullscreen();
}

// While a dialog holds the main thread, the debugger's link is served
// from elsewhere (the modal hook), as around show_message.
struct ModalWait {
    ModalWait() { MessageBox_Modal(true); }
    ~ModalWait() { MessageBox_Modal(false); }
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;
};

// The answer, from the dialog's fields (accepted) or as cancelled; the
// request is then finished for the asynchronous stage to hand over.
void Answer(DIALOG_REQ_CONTEXT* request, bool ok, std::string* first, std::string* second) {
    switch (request->m_Kind) {
        case DialogKind::Text:
            request->m_Answer = ok ? *first : std::string();
            request->m_Status = ok ? 1 : 0;
            break;
        case DialogKind::Question:
            request->m_Answer = ok ? "1" : "";
            request->m_Status = ok ? 1 : 0;
            g_OutputConsole.Output(ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            break;
        case DialogKind::Message:
            request->m_Answer = "OK";
            request->m_Status = 1;
            break;
        case DialogKind::Login:
            if (ok) {
                request->m_Answer = *first;
                request->m_Password = *second;
            }
            // The status is the user name's length + 1 after OK with a name.
            request->m_Status = ok && !first->empty() ? int32_t(first->size()) + 1 : 0;
            break;
    }
    Dialogs_Wipe(first);
    Dialogs_Wipe(second);
    request->m_State.store(ASYNC_STATE_FINISHED);
}

// The oldest request's dialog, looked at by every asynchronous stage: the
// first look opens its window beside the game's, later ones take the
// player's answer once there is one. A dialog that cannot be shown (no
// display, a headless run) answers as cancelled at once, so that no game
// waits for an answer nobody can give.
void PollDialog(HTTP_REQ_CONTEXT* base) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    std::string first, second;
    if (!request->m_Dialog) {
        if (!g_Headless)
            request->m_Dialog = Dialogs_OpenAsync(request->m_Kind, request->m_Texts[0],
                                                  request->m_Texts[1], request->m_Texts[2]);
        if (!request->m_Dialog) {
            request->m_Poll = nullptr;
            Answer(request, false, &first, &second);
        }
        return;
    }
    AsyncDialogAnswer answer = Dialogs_AsyncAnswer(request->m_Dialog, &first, &second);
    if (answer == AsyncDialogAnswer::Waiting) return;
    Dialogs_CloseAsync(request->m_Dialog);
    request->m_Dialog = nullptr;
    request->m_Poll = nullptr;
    Answer(request, answer == AsyncDialogAnswer::Accepted, &first, &second);
}

void ShowNext() {
    DIALOG_REQ_CONTEXT* oldest = s_pending;
    while (oldest && oldest->m_NextPending) oldest = oldest->m_NextPending;
    if (oldest) oldest->m_Poll = PollDialog;
}

void Unlink(DIALOG_REQ_CONTEXT* request) {
    for (DIALOG_REQ_CONTEXT** link = &s_pending; *link; link = &(*link)->m_NextPending) {
        if ((*link)->m_Id == request->m_Id) {
            *link = request->m_NextPending;
            break;
        }
    }
    request->m_NextPending = nullptr;
    ShowNext();
}

int32_t ProcessResult(HTTP_REQ_CONTEXT* base, void*, int32_t* map) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "id", request->m_Id);
    switch (request->m_Kind) {
        case DialogKind::Text:
        case DialogKind::Question:
            DsMap_AddString(m, "result", request->m_Answer.c_str());
            // The number at the start of the text, 0 when there is none.
            DsMap_AddReal(m, "value", std::strtod(request->m_Answer.c_str(), nullptr));
            DsMap_AddReal(m, "status", request->m_Status);
            break;
        case DialogKind::Message: DsMap_AddReal(m, "status", 1); break;
        case DialogKind::Login:
            DsMap_AddString(m, "username", request->m_Answer.c_str());
            DsMap_AddString(m, "password", request->m_Password.c_str());
            DsMap_AddReal(m, "status", request->m_Status);
            // The map is the game's now; our copy goes at once.
            Dialogs_Wipe(&request->m_Password);
            break;
    }
    *map = m;
    Unlink(request);
    return kDialogAsyncEvent;
}

int32_t Queue(DialogKind kind, const char* a, const char* b, const char* c) {
    CallLeaveFullscreen();
    auto* request = MEM_NEW(DIALOG_REQ_CONTEXT, kind, a, b, c);
    bool wasEmpty = s_pending == nullptr;
    request->m_NextPending = s_pending;
    s_pending = request;
    if (wasEmpty) ShowNext();
    return request->m_Id;
}

}  // namespace

int32_t InputQuery_RequestString(const char* caption, const char* prompt, const char* initial) {
    return Queue(DialogKind::Text, caption, prompt, initial);
}
int32_t InputQuery_RequestQuestion(const char* caption, const char* question) {
    return Queue(DialogKind::Question, caption, question, nullptr);
}
int32_t InputQuery_RequestMessage(const char* caption, const char* message) {
    return Queue(DialogKind::Message, caption, message, nullptr);
}
int32_t InputQuery_RequestLogin(const char* user, const char* password) {
    return Queue(DialogKind::Login, user, password, nullptr);
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* initial, char** out) {
    CallLeaveFullscreen();
    std::string answer;
    ModalWait wait;
    if (!Dialogs_InputText(caption, prompt, initial, &answer)) return false;
    MEM_FREE(*out);
    *out = Copy(answer.c_str());
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* question) {
    CallLeaveFullscreen();
    ModalWait wait;
    bool yes = Dialogs_AskQuestion(question, caption) == 1;
    g_OutputConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes;
}

namespace {

char* ChooseFile(bool save, const char* filter, const char* fileName, const char* directory, const char* title) {
    if (g_Headless) return nullptr;
    CallLeaveFullscreen();
    std::string path;
    if (!Dialogs_ChooseFile(save, filter, fileName, directory, title, &path)) return nullptr;
    return Copy(path.c_str());
}

}  // namespace

char* Win32_GetOpenFileName(const char* filter, const char* fileName, const char* directory, const char* title) {
    return ChooseFile(false, filter, fileName, directory, title);
}
char* Win32_GetSaveFileName(const char* filter, const char* fileName, const char* directory, const char* title) {
    return ChooseFile(true, filter, fileName, directory, title);
}

void InputQuery_SetLeaveFullscreen(void (*leave)()) { s_leaveFullscreen = leave; }
void InputQuery_Reset() { s_pending = nullptr; }
