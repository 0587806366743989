/*
 * Shows SDL's own message boxes for notices, fatal errors, error reports and yes/no questions.
 * Each entry point asks CanShowBoxes first and gives its "not shown" result, if it has one,
 * without calling SDL when that says no. The boxes block until answered, and the button ids carry
 * the answer back to the caller.
 */
#include "Host/Dialogs/Dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen and dummy video drivers have no way to show a box; asking
// them would only fail after a delay.
bool CanShowBoxes() {
    // A driver named in the environment decides alone, without a look at the display variables;
    // only when none is named must X11 or Wayland announce a display.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr) return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
}

}  // namespace

int Dialogs_ShowMessage(const char* utf8Text, const char* utf8Caption) {
    if (!CanShowBoxes()) return 0;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, utf8Caption ? utf8Caption : "",
                                    utf8Text ? utf8Text : "", nullptr) == 0
               ? 1
               : 0;
}

void Dialogs_ShowFatalMessage(const char* utf8Text, const char* utf8Caption) {
    if (!CanShowBoxes()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Caption, utf8Text, nullptr);
}

// Copy and Clear are only reported: nothing is copied or cleared here, and the box is closed by
// then, so acting on them is up to the caller.
ErrorBoxChoice Dialogs_ShowErrorBox(const char* utf8Text, const char* utf8Caption, bool ignorable) {
    if (!CanShowBoxes()) return ErrorBoxChoice::NotShown;
    // Enter takes the choice that lets the game go on where it may; Escape
    // always aborts.
    const SDL_MessageBoxButtonData withIgnore[] = {
        {0, int(ErrorBoxChoice::Copy), "Copy"},
        {0, int(ErrorBoxChoice::Clear), "Clear"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(ErrorBoxChoice::Abort), "Abort"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(ErrorBoxChoice::Ignore), "Ignore"},
    };
    // Without Ignore, Abort takes both default flags, so Enter and Escape give the same answer.
    const SDL_MessageBoxButtonData abortOnly[] = {
        {0, int(ErrorBoxChoice::Copy), "Copy"},
        {0, int(ErrorBoxChoice::Clear), "Clear"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(ErrorBoxChoice::Abort),
         "Abort"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = utf8Caption ? utf8Caption : "";
    box.message = utf8Text ? utf8Text : "";
    // Must match the length of the array chosen below, 4 or 3, as SDL reads that many buttons.
    box.numbuttons = ignorable ? 4 : 3;
    box.buttons = ignorable ? withIgnore : abortOnly;
    int pressed = int(ErrorBoxChoice::Abort);
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return ErrorBoxChoice::NotShown;
    // Closing the box without a button answers -1: as Escape.
    if (pressed < 0) return ErrorBoxChoice::Abort;
    // The button ids above are the enum's own values, so the id converts straight back.
    return ErrorBoxChoice(pressed);
}

int Dialogs_AskQuestion(const char* utf8Text, const char* utf8Caption) {
    if (!CanShowBoxes()) return 0;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = utf8Caption ? utf8Caption : "";
    box.message = utf8Text ? utf8Text : "";
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return 0;
    // Only the Yes button's id counts as yes; a box closed without a button answers -1 and so
    // gives 0.
    return pressed == 1 ? 1 : 0;
}
