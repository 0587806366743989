/*
 * Passes clipboard text through SDL, treating null as empty text both ways.
 */
#include <SDL.h>

#include "Host/Window/Clipboard.h"

bool Clipboard_HasText() { return SDL_HasClipboardText() == SDL_TRUE; }

std::string Clipboard_GetText() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL allocated this buffer, so SDL must free it, after the copy.
    SDL_free(text);
    return out;
}

void Clipboard_SetText(const char* utf8) { SDL_SetClipboardText(utf8 ? utf8 : ""); }
