// The text and login input dialog: a small window of its own, drawn with
// SDL's software renderer. It waits for the player, so the frame loop
// stands still while it is open.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/Dialogs/DialogText.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Fonts/FontFace.h"

namespace {

bool s_offscreenShown = false;

bool CanShowInput() { return DialogWindow_CanShow(); }

// Drops the last UTF-8 character.
void Backspace(std::string* text) {
    while (!text->empty()) {
        unsigned char c = static_cast<unsigned char>(text->back());
        text->pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

constexpr int kWidth = 360, kFieldHeight = 24, kMargin = 12;
constexpr int kTextWidth = kWidth - 2 * kMargin;
constexpr uint32_t kBackground = 0xFFF0F0F0u, kInk = 0xFF000000u;
// The prompt's face: the desktop's sans face at a dialog's usual size.
constexpr int32_t kPromptEm = -13;

// The prompt drawn once into a texture above the fields.
struct Prompt {
    SDL_Texture* texture = nullptr;
    int height = 0;  // 0 without a prompt
};

Prompt MakePrompt(SDL_Renderer* renderer, const char* text) {
    Prompt prompt;
    fonts::FontFace* face = fonts::FontFace_Open({nullptr, kPromptEm, false, false});
    DialogText layout = DialogText_Layout(face, text, kTextWidth);
    if (layout.Height() > 0) {
        prompt.height = layout.Height();
        std::vector<uint32_t> pixels(size_t(kTextWidth) * size_t(prompt.height), kBackground);
        DialogText_Draw(face, layout, pixels.data(), kTextWidth, prompt.height, kInk);
        if (renderer) {
            prompt.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kTextWidth,
                                               prompt.height);
            if (prompt.texture) SDL_UpdateTexture(prompt.texture, nullptr, pixels.data(), kTextWidth * 4);
        }
    }
    fonts::FontFace_Close(face);
    return prompt;
}

// Where the fields start: below the prompt when there is one.
int FieldsTop(const Prompt& prompt) { return kMargin + (prompt.height > 0 ? prompt.height + kMargin : 0); }

void Draw(SDL_Renderer* renderer, const Prompt& prompt, std::string* const fields[], int count, int active) {
    SDL_SetRenderDrawColor(renderer, 0xF0, 0xF0, 0xF0, 0xFF);
    SDL_RenderClear(renderer);
    if (prompt.texture) {
        SDL_Rect where{kMargin, kMargin, kTextWidth, prompt.height};
        SDL_RenderCopy(renderer, prompt.texture, nullptr, &where);
    }
    for (int i = 0; i < count; ++i) {
        SDL_Rect box{kMargin, FieldsTop(prompt) + i * (kFieldHeight + kMargin), kTextWidth, kFieldHeight};
        SDL_SetRenderDrawColor(renderer, 0xFF, 0xFF, 0xFF, 0xFF);
        SDL_RenderFillRect(renderer, &box);
        Uint8 edge = i == active ? 0x20 : 0x90;
        SDL_SetRenderDrawColor(renderer, edge, edge, edge, 0xFF);
        SDL_RenderDrawRect(renderer, &box);
        // One mark per character: the field shows how much was typed, and a
        // password shows nothing more.
        int x = box.x + 4;
        for (char c : *fields[i]) {
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
            if (x + 6 > box.x + box.w - 4) break;
            SDL_Rect mark{x, box.y + 8, 5, 8};
            SDL_RenderFillRect(renderer, &mark);
            x += 8;
        }
    }
    SDL_RenderPresent(renderer);
}

// Runs the dialog over the fields; true for Enter, false for Escape or close.
bool RunDialog(const char* caption, const char* promptText, std::string* const fields[], int count) {
    // The window is made at its final height: the prompt's lines are laid
    // out first, then drawn once the renderer exists.
    fonts::FontFace* face = fonts::FontFace_Open({nullptr, kPromptEm, false, false});
    int promptHeight = DialogText_Layout(face, promptText, kTextWidth).Height();
    fonts::FontFace_Close(face);
    int height = kMargin + (promptHeight > 0 ? promptHeight + kMargin : 0) + count * (kFieldHeight + kMargin);
    SDL_Window* window = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth, height, SDL_WINDOW_SHOWN);
    if (!window) return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    Prompt prompt = MakePrompt(renderer, promptText);
    Uint32 id = SDL_GetWindowID(window);
    SDL_StartTextInput();
    int active = 0;
    int outcome = -1;
    while (outcome < 0) {
        if (renderer) Draw(renderer, prompt, fields, count, active);
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 50)) continue;
        switch (e.type) {
            case SDL_QUIT: outcome = 0; SDL_PushEvent(&e); break;  // the main loop still ends
            case SDL_TEXTINPUT: *fields[active] += e.text.text; break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) outcome = 0;
                break;
            case SDL_KEYDOWN:
                switch (e.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER: outcome = 1; break;
                    case SDLK_ESCAPE: outcome = 0; break;
                    case SDLK_TAB: active = (active + 1) % count; break;
                    case SDLK_BACKSPACE: Backspace(fields[active]); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
    if (prompt.texture) SDL_DestroyTexture(prompt.texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return outcome == 1;
}

}  // namespace

bool DialogWindow_CanShow() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && SDL_strcasecmp(driver, "offscreen") == 0) return s_offscreenShown;
    if (driver && SDL_strcasecmp(driver, "dummy") == 0) return false;
    if (!driver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void Dialogs_ShowInputOffscreen(bool shown) { s_offscreenShown = shown; }

bool Dialogs_InputText(const char* caption, const char* prompt, const char* initial, std::string* answer) {
    if (!CanShowInput()) return false;
    std::string text = initial ? initial : "";
    std::string* fields[] = {&text};
    bool ok = RunDialog(caption, prompt, fields, 1);
    if (ok) *answer = text;
    return ok;
}

bool Dialogs_InputLogin(const char* initialUser, const char* initialPassword, std::string* user,
                        std::string* password) {
    if (!CanShowInput()) return false;
    std::string name = initialUser ? initialUser : "";
    std::string secret = initialPassword ? initialPassword : "";
    std::string* fields[] = {&name, &secret};
    bool ok = RunDialog("", nullptr, fields, 2);
    if (ok) {
        *user = name;
        *password = secret;
    }
    Dialogs_Wipe(&secret);
    return ok;
}

void Dialogs_Wipe(std::string* text) {
    if (!text->empty()) SDL_memset(text->data(), 0, text->size());
    text->clear();
}
