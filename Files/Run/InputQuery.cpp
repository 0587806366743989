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

enum DialogKind : int32_t { kText = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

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

void Finish(DIALOG_REQ_CONTEXT* request, int32_t status) {
    request->m_Status = status;
    request->m_State.store(ASYNC_STATE_FINISHED);
}

// Runs the oldest request's dialog when the asynchronous stage looks at
// it; a dialog that cannot be shown answers as cancelled there and then.
void ShowDialog(HTTP_REQ_CONTEXT* base) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    request->m_Poll = nullptr;
    ModalWait wait;
    switch (request->m_Kind) {
        case kText: {
            bool ok = Dialogs_InputText(request->m_Texts[0], request->m_Texts[1], request->m_Texts[2],
                                        &request->m_Answer);
            if (!ok) request->m_Answer.clear();
            Finish(request, ok ? 1 : 0);
            break;
        }
        case kQuestion: {
            bool yes = Dialogs_AskQuestion(request->m_Texts[1], request->m_Texts[0]) == 1;
            request->m_Answer = yes ? "1" : "";
            g_OutputConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            Finish(request, yes ? 1 : 0);
            break;
        }
        case kMessage:
            Dialogs_ShowMessage(request->m_Texts[1], request->m_Texts[0]);
            request->m_Answer = "OK";
            Finish(request, 1);
            break;
        case kLogin: {
            bool ok = Dialogs_InputLogin(request->m_Texts[0], request->m_Texts[1], &request->m_Answer,
                                         &request->m_Password);
            if (!ok) {
                Dialogs_Wipe(&request->m_Answer);
                Dialogs_Wipe(&request->m_Password);
            }
            // The status is the user name's length + 1 after OK with a name.
            int32_t n = ok ? int32_t(request->m_Answer.size()) : 0;
            Finish(request, n > 0 ? n + 1 : 0);
            break;
        }
    }
}

void ShowNext() {
    DIALOG_REQ_CONTEXT* oldest = s_pending;
    while (oldest && oldest->m_NextPending) oldest = oldest->m_NextPending;
    if (oldest) oldest->m_Poll = ShowDialog;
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
        case kText:
        case kQuestion:
            DsMap_AddString(m, "result", request->m_Answer.c_str());
            // The number at the start of the text, 0 when there is none.
            DsMap_AddReal(m, "value", std::strtod(request->m_Answer.c_str(), nullptr));
            DsMap_AddReal(m, "status", request->m_Status);
            break;
        case kMessage: DsMap_AddReal(m, "status", 1); break;
        case kLogin:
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
    return Queue(kText, caption, prompt, initial);
}
int32_t InputQuery_RequestQuestion(const char* caption, const char* question) {
    return Queue(kQuestion, caption, question, nullptr);
}
int32_t InputQuery_RequestMessage(const char* caption, const char* message) {
    return Queue(kMessage, caption, message, nullptr);
}
int32_t InputQuery_RequestLogin(const char* user, const char* password) {
    return Queue(kLogin, user, password, nullptr);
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
