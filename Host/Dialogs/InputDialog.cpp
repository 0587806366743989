// The blocking text and login input dialogs: our dialog form in a window of
// its own, waited on here, so the frame loop stands still while it is open.
#include <SDL.h>

#include <cstdlib>

#include "Host/Dialogs/DialogForm.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Window/SdlVideoDrivers.h"

namespace {

bool s_offscreenShown = false;

// Waits on the form; true for its first button or Enter. An asynchronous
// dialog open beside it stays answerable; the game's own events wait for
// nobody and are dropped, as while any modal box is up.
bool RunDialog(const DialogFormContent& content, std::string* answers[]) {
    std::unique_ptr<DialogForm> form = DialogForm::Open(content);
    if (!form) return false;
    while (form->Outcome() == FormOutcome::Open) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 50)) continue;
        if (e.type == SDL_QUIT) {
            SDL_PushEvent(&e);  // the main loop still ends
            return false;
        }
        uint32_t window = DialogEvent_Window(e);
        if (window == 0 || window == form->WindowId()) form->Take(e);
        else Dialogs_TakeEvent(e);
    }
    if (form->Outcome() != FormOutcome::Accepted) return false;
    for (int i = 0; i < content.fields; ++i) *answers[i] = form->Field(i);
    return true;
}

}  // namespace

bool DialogWindow_CanShow() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && SDL_strcasecmp(driver, "offscreen") == 0) return s_offscreenShown;
    if (driver && SDL_strcasecmp(driver, "dummy") == 0) return false;
    if (!driver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SdlVideo_ChooseDrivers();
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

SDL_Window* DialogWindow_Create(const char* caption, int width, int height) {
    // SDL would otherwise back a window's pixels with a renderer of its own
    // on a GL context, made current in place of the game's.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                            SDL_WINDOW_SHOWN);
}

void Dialogs_ShowInputOffscreen(bool shown) { s_offscreenShown = shown; }

bool Dialogs_InputText(const char* caption, const char* prompt, const char* initial, std::string* answer) {
    if (!DialogWindow_CanShow()) return false;
    DialogFormContent content;
    content.caption = caption;
    content.text = prompt;
    content.fields = 1;
    content.initial[0] = initial;
    content.cancel = "Cancel";
    std::string* answers[] = {answer};
    return RunDialog(content, answers);
}

void Dialogs_Wipe(std::string* text) {
    if (!text->empty()) SDL_memset(text->data(), 0, text->size());
    text->clear();
}
