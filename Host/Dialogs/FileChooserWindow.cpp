// The file chooser's window: drawn into one pixel buffer (text through
// the dialogs' font face) and shown with SDL's software renderer. It waits
// for the player, so the frame loop stands still while it is open.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "Host/Dialogs/DialogText.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Dialogs/FileChooser.h"
#include "Host/Fonts/FontFace.h"

namespace {

using namespace chooser;

constexpr uint32_t kBackground = 0xFFF0F0F0u, kWhite = 0xFFFFFFFFu, kInk = 0xFF000000u, kEdge = 0xFF909090u,
                   kSelection = 0xFFC8DCF8u, kFolderInk = 0xFF203880u;
constexpr int32_t kEm = -13;

class Canvas {
public:
    Canvas() : m_pixels(size_t(kWidth) * size_t(kHeight), kBackground) {
        m_face = fonts::FontFace_Open({nullptr, kEm, false, false});
    }
    ~Canvas() { fonts::FontFace_Close(m_face); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t* Pixels() { return m_pixels.data(); }

    void Fill(int x, int y, int w, int h, uint32_t colour) {
        for (int row = std::max(y, 0); row < std::min(y + h, kHeight); ++row)
            for (int col = std::max(x, 0); col < std::min(x + w, kWidth); ++col)
                m_pixels[size_t(row) * kWidth + size_t(col)] = colour;
    }
    void Frame(int x, int y, int w, int h, uint32_t fill, uint32_t edge) {
        Fill(x, y, w, h, edge);
        Fill(x + 1, y + 1, w - 2, h - 2, fill);
    }
    // One line of text in the box, cut at its right edge.
    void Text(const std::string& utf8, int x, int y, int w, int h, uint32_t colour) {
        if (!m_face || utf8.empty() || w <= 0 || h <= 0) return;
        DialogText layout = DialogText_Layout(m_face, utf8.c_str(), 1 << 20);
        if (layout.lines.size() > 1) layout.lines.resize(1);
        std::vector<uint32_t> box(size_t(w) * size_t(h));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) box[size_t(row) * w + col] = At(x + col, y + row);
        int top = (h - layout.lineHeight) / 2;
        if (top > 0) {
            std::vector<uint32_t> shifted(box.begin() + top * w, box.end());
            DialogText_Draw(m_face, layout, shifted.data(), w, h - top, colour);
            std::copy(shifted.begin(), shifted.end(), box.begin() + top * w);
        } else {
            DialogText_Draw(m_face, layout, box.data(), w, h, colour);
        }
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                if (x + col < kWidth && y + row < kHeight) m_pixels[size_t(y + row) * kWidth + size_t(x + col)] = box[size_t(row) * w + col];
    }

private:
    uint32_t At(int x, int y) const {
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight ? m_pixels[size_t(y) * kWidth + size_t(x)] : kBackground;
    }
    std::vector<uint32_t> m_pixels;
    fonts::FontFace* m_face = nullptr;
};

void Draw(Canvas& c, const FileChooser& chooser) {
    c.Fill(0, 0, kWidth, kHeight, kBackground);
    c.Text(chooser.Folder(), kMargin, kPathTop, kWidth - 2 * kMargin, kRowHeight, kInk);
    c.Frame(kMargin, kListTop, kWidth - 2 * kMargin, kListBottom - kListTop, kWhite, kEdge);
    const std::vector<Entry>& entries = chooser.Entries();
    for (int row = 0; row < kRows; ++row) {
        int index = chooser.Top() + row;
        if (index >= int(entries.size())) break;
        int y = kListTop + row * kRowHeight;
        if (index == chooser.Selected()) c.Fill(kMargin + 1, y, kWidth - 2 * kMargin - 2, kRowHeight, kSelection);
        const Entry& e = entries[size_t(index)];
        c.Text(e.folder ? e.name + "/" : e.name, kMargin + 6, y, kWidth - 2 * kMargin - 12, kRowHeight,
               e.folder ? kFolderInk : kInk);
    }
    c.Frame(kMargin, kFieldTop, kWidth - 2 * kMargin, kFieldHeight, kWhite, 0xFF202020u);
    c.Text(chooser.Name(), kMargin + 4, kFieldTop + 1, kWidth - 2 * kMargin - 8, kFieldHeight - 2, kInk);
    c.Frame(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight, kWhite, kEdge);
    c.Text("OK", kOkLeft + 30, kButtonTop + 1, kButtonWidth - 32, kButtonHeight - 2, kInk);
    c.Frame(kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight, kWhite, kEdge);
    c.Text("Cancel", kCancelLeft + 18, kButtonTop + 1, kButtonWidth - 20, kButtonHeight - 2, kInk);
}

Outcome Handle(FileChooser& chooser, const SDL_Event& e, Uint32 window) {
    switch (e.type) {
        case SDL_QUIT: SDL_PushEvent(const_cast<SDL_Event*>(&e)); return Outcome::Cancelled;  // the main loop still ends
        case SDL_TEXTINPUT: chooser.Type(e.text.text); return Outcome::Open;
        case SDL_WINDOWEVENT:
            return e.window.windowID == window && e.window.event == SDL_WINDOWEVENT_CLOSE ? Outcome::Cancelled
                                                                                          : Outcome::Open;
        case SDL_MOUSEBUTTONDOWN:
            // Clicks in the game's window behind are not the chooser's.
            if (e.button.button != SDL_BUTTON_LEFT || (e.button.windowID != 0 && e.button.windowID != window))
                return Outcome::Open;
            return chooser.Click(e.button.x, e.button.y, e.button.clicks >= 2);
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
                case SDLK_UP: return chooser.Press(Key::Up);
                case SDLK_DOWN: return chooser.Press(Key::Down);
                case SDLK_RETURN:
                case SDLK_KP_ENTER: return chooser.Press(Key::Enter);
                case SDLK_ESCAPE: return chooser.Press(Key::Escape);
                case SDLK_BACKSPACE: return chooser.Press(Key::Backspace);
                default: return Outcome::Open;
            }
        default: return Outcome::Open;
    }
}

}  // namespace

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
    SDL_Window* window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_SHOWN);
    if (!window) return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                    : nullptr;
    Canvas canvas;
    const Uint32 id = SDL_GetWindowID(window);
    SDL_StartTextInput();
    Outcome outcome = Outcome::Open;
    bool dirty = true;
    while (outcome == Outcome::Open) {
        if (dirty && texture) {
            Draw(canvas, chooser);
            SDL_UpdateTexture(texture, nullptr, canvas.Pixels(), kWidth * 4);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        SDL_Event e;
        dirty = SDL_WaitEventTimeout(&e, 50) != 0;
        if (dirty) outcome = Handle(chooser, e, id);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (outcome != Outcome::Chosen) return false;
    *path = chooser.Chosen();
    return true;
}
