// The dialogs open beside the game's window: each is a dialog form whose
// events the game's message pump hands over, so the game steps and draws
// while the player answers.
#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Host/Dialogs/DialogForm.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

// Owns the open forms. Growing the vector moves only the unique_ptrs, so the DialogForm pointers
// given to callers stay valid until their form is erased.
std::vector<std::unique_ptr<DialogForm>>& OpenDialogs() {
    static std::vector<std::unique_ptr<DialogForm>> open;
    return open;
}

// What a, b and c mean depends on the kind: caption, text and initial entry for Text; caption and
// text for Question and Message, which ignore c; the two initial entries for Login, which sets no
// caption and ignores c. Whatever a case leaves unset keeps DialogFormContent's default.
DialogFormContent ContentFor(AsyncDialogKind kind, const char* a, const char* b, const char* c) {
    DialogFormContent content;
    switch (kind) {
        case AsyncDialogKind::Text:
            content.caption = a;
            content.text = b;
            content.fields = 1;
            content.initial[0] = c;
            content.cancel = "Cancel";
            break;
        case AsyncDialogKind::Question:
            content.caption = a;
            content.text = b;
            content.accept = "Yes";
            content.cancel = "No";
            break;
        case AsyncDialogKind::Message:
            content.caption = a;
            content.text = b;
            break;
        case AsyncDialogKind::Login:
            content.fields = 2;
            content.initial[0] = a;
            content.initial[1] = b;
            content.secondHidden = true;
            content.cancel = "Cancel";
            break;
    }
    return content;
}

}  // namespace

// Null when no dialog can be shown or the form fails to open. Otherwise the list keeps ownership:
// the caller must not delete the pointer, and ends its use with Dialogs_CloseAsync.
DialogForm* Dialogs_OpenAsync(AsyncDialogKind kind, const char* a, const char* b, const char* c) {
    if (!DialogWindow_CanShow()) return nullptr;
    std::unique_ptr<DialogForm> form = DialogForm::Open(ContentFor(kind, a, b, c));
    if (!form) return nullptr;
    // In front of the game's window, where the player's typing goes.
    if (SDL_Window* window = SDL_GetWindowFromID(form->WindowId())) SDL_RaiseWindow(window);
    OpenDialogs().push_back(std::move(form));
    return OpenDialogs().back().get();
}

// Can be asked again and again while the dialog is open. The strings are written only for
// Accepted, and both are then written whatever the kind; an answer does not close the form, so the
// caller still has to.
AsyncDialogAnswer Dialogs_AsyncAnswer(DialogForm* dialog, std::string* first, std::string* second) {
    switch (dialog->Outcome()) {
        case FormOutcome::Open: return AsyncDialogAnswer::Waiting;
        case FormOutcome::Cancelled: return AsyncDialogAnswer::Cancelled;
        case FormOutcome::Accepted: break;
    }
    *first = dialog->Field(0);
    *second = dialog->Field(1);
    return AsyncDialogAnswer::Accepted;
}

// Erasing the entry destroys the form. The pointer is only compared, never followed, so null
// removes nothing.
void Dialogs_CloseAsync(DialogForm* dialog) {
    std::vector<std::unique_ptr<DialogForm>>& open = OpenDialogs();
    open.erase(std::remove_if(open.begin(), open.end(), [&](const auto& form) { return form.get() == dialog; }),
               open.end());
}

// True means the event belonged to one of these dialogs and was handed to it, whatever the form
// did with it. False leaves the event to the caller, as for window 0 or a window not in the list.
bool Dialogs_TakeEvent(const SDL_Event& event) {
    uint32_t window = DialogEvent_Window(event);
    if (window == 0) return false;
    for (const std::unique_ptr<DialogForm>& form : OpenDialogs()) {
        if (form->WindowId() != window) continue;
        form->Take(event);
        return true;
    }
    return false;
}

// The test for 0 keeps an event or form without a window from counting as a match.
bool Dialogs_IsAsyncWindow(uint32_t windowId) {
    for (const std::unique_ptr<DialogForm>& form : OpenDialogs())
        if (windowId != 0 && form->WindowId() == windowId) return true;
    return false;
}
