// The file chooser's window: drawn into one pixel buffer (text through
// the dialogs' font face) and shown with SDL's software renderer. It waits
// for the player, so the frame loop stands still while it is open.
#include <SDL.h>

#include <string>

#include "Host/Dialogs/DialogCanvas.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Dialogs/FileChooser.h"

namespace {

using namespace chooser;

// Colours are 0xAARRGGBB words, matching the ARGB8888 texture they are uploaded to; the leading FF
// makes these two opaque.
constexpr uint32_t kBackground = kDialogBackground, kWhite = kDialogWhite, kInk = kDialogInk, kEdge = kDialogEdge,
                   kSelection = 0xFFC8DCF8u, kFolderInk = 0xFF203880u;

void Draw(DialogCanvas& c, const FileChooser& chooser) {
    c.Fill(0, 0, kWidth, kHeight, kBackground);
    c.Text(chooser.Folder(), kMargin, kPathTop, kWidth - 2 * kMargin, kRowHeight, kInk);
    c.Frame(kMargin, kListTop, kWidth - 2 * kMargin, kListBottom - kListTop, kWhite, kEdge);
    const std::vector<Entry>& entries = chooser.Entries();
    // row counts places on the screen and index counts entries: with Top() at 5, row 3 shows entry
    // 8 at y = 34 + 3 * 20 = 94. A list that ends early leaves the remaining rows white.
    for (int row = 0; row < kRows; ++row) {
        int index = chooser.Top() + row;
        if (index >= int(entries.size())) break;
        int y = kListTop + row * kRowHeight;
        // Filled before the text so the name stays readable, and from x 11 to 468 so that the
        // frame's sides at 10 and 469 are kept.
        if (index == chooser.Selected()) c.Fill(kMargin + 1, y, kWidth - 2 * kMargin - 2, kRowHeight, kSelection);
        const Entry& e = entries[size_t(index)];
        c.Text(e.folder ? e.name + "/" : e.name, kMargin + 6, y, kWidth - 2 * kMargin - 12, kRowHeight,
               e.folder ? kFolderInk : kInk);
    }
    bool asking = !chooser.Replacing().empty();
    // The question shows only what follows the last slash: "/saves/one.dat" gives "one.dat".
    // Without a slash, npos + 1 wraps to 0 and the whole text is used.
    if (asking) {
        // The question takes the name field's place until it is answered.
        std::string name = chooser.Replacing().substr(chooser.Replacing().find_last_of('/') + 1);
        c.Text(name + " already exists. Replace it?", kMargin, kFieldTop, kWidth - 2 * kMargin, kFieldHeight, kInk);
    } else {
        c.Frame(kMargin, kFieldTop, kWidth - 2 * kMargin, kFieldHeight, kWhite, 0xFF202020u);
        c.Text(chooser.Name(), kMargin + 4, kFieldTop + 1, kWidth - 2 * kMargin - 8, kFieldHeight - 2, kInk);
    }
    if (!chooser.FilterLabel().empty()) {
        c.Frame(kMargin, kTypeTop, kWidth - 2 * kMargin, kFieldHeight, kBackground, kEdge);
        c.Text("Files of type: " + chooser.FilterLabel(), kMargin + 4, kTypeTop + 1, kWidth - 2 * kMargin - 8,
               kFieldHeight - 2, kInk);
    }
    c.Frame(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight, kWhite, kEdge);
    c.Text(asking ? "Yes" : "OK", kOkLeft + 28, kButtonTop + 1, kButtonWidth - 30, kButtonHeight - 2, kInk);
    c.Frame(kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight, kWhite, kEdge);
    c.Text(asking ? "No" : "Cancel", kCancelLeft + 18, kButtonTop + 1, kButtonWidth - 20, kButtonHeight - 2, kInk);
}

// Turns one event into at most one chooser call; an event with no meaning here leaves the dialog
// open.
Outcome Handle(FileChooser& chooser, const SDL_Event& e, Uint32 window) {
    switch (e.type) {
        // SDL_PushEvent copies the event into the queue, and Cancelled ends the dialog's loop
        // before it could read that event back.
        case SDL_QUIT: SDL_PushEvent(const_cast<SDL_Event*>(&e)); return Outcome::Cancelled;  // the main loop still ends
        case SDL_TEXTINPUT: chooser.Type(e.text.text); return Outcome::Open;
        case SDL_WINDOWEVENT:
            return e.window.windowID == window && e.window.event == SDL_WINDOWEVENT_CLOSE ? Outcome::Cancelled
                                                                                          : Outcome::Open;
        case SDL_MOUSEBUTTONDOWN:
            // Clicks in the game's window behind are not the chooser's.
            if (e.button.button != SDL_BUTTON_LEFT || (e.button.windowID != 0 && e.button.windowID != window))
                return Outcome::Open;
            // SDL counts quick clicks in a row, so a third one also passes as a double click.
            return chooser.Click(e.button.x, e.button.y, e.button.clicks >= 2);
        // Only control keys matter here; typed characters arrive separately as SDL_TEXTINPUT,
        // already in UTF-8.
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
                case SDLK_UP: return chooser.Press(Key::Up);
                case SDLK_DOWN: return chooser.Press(Key::Down);
                case SDLK_RETURN:
                case SDLK_KP_ENTER: return chooser.Press(Key::Enter);
                case SDLK_ESCAPE: return chooser.Press(Key::Escape);
                case SDLK_BACKSPACE: return chooser.Press(Key::Backspace);
                case SDLK_TAB: return chooser.Press(Key::Tab);
                default: return Outcome::Open;
            }
        default: return Outcome::Open;
    }
}

}  // namespace

// False covers both a cancelled choice and a window that could not be shown; path is written only
// on true. Null texts count as empty.
bool Dialogs_ChooseFile(bool save, const char* filter, const char* fileName, const char* directory, const char* title,
                        std::string* path) {
    if (!DialogWindow_CanShow()) return false;
    Request request;
    request.save = save;
    request.filter = filter ? filter : "";
    request.fileName = fileName ? fileName : "";
    request.directory = directory ? directory : "";
    FileChooser chooser(request);
    const char* caption = title && *title ? title : save ? "Save As" : "Open";
    SDL_Window* window = DialogWindow_Create(caption, kWidth, kHeight);
    if (!window) return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    DialogCanvas canvas(kWidth, kHeight);
    const Uint32 id = SDL_GetWindowID(window);
    // SDL sends SDL_TEXTINPUT only while text input is on; without it the name field would get no
    // characters.
    SDL_StartTextInput();
    Outcome outcome = Outcome::Open;
    bool dirty = true;
    while (outcome == Outcome::Open) {
        if (dirty && texture) {
            Draw(canvas, chooser);
            // The pitch is in bytes: 480 pixels of 4 bytes make 1920 a row.
            SDL_UpdateTexture(texture, nullptr, canvas.Pixels(), kWidth * 4);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        SDL_Event e;
        // dirty also says whether e holds an event for the chooser: a timeout leaves it false, so
        // nothing is handled or repainted. While the dialog stays open, an event that reaches the
        // chooser brings a repaint even if it changed nothing.
        dirty = SDL_WaitEventTimeout(&e, 50) != 0;
        // An asynchronous dialog open beside it stays answerable.
        if (dirty && Dialogs_TakeEvent(e)) dirty = false;
        if (dirty) outcome = Handle(chooser, e, id);
    }
    // The texture goes first because destroying the renderer would free it too, leaving a stale
    // pointer.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (outcome != Outcome::Chosen) return false;
    *path = chooser.Chosen();
    return true;
}
