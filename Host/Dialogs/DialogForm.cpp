/*
 * Builds a small modal-style window from a text, up to two fields and one or two buttons, and
 * turns SDL events into edits and a final outcome. Open lays the text out first because the
 * window's height follows from it, then creates window, renderer, texture and canvas. After that
 * Take is the way in: it changes the fields, the active field or the outcome, then Draw repaints
 * the whole canvas and uploads it. Draw and Click work from the same position helpers, so a change
 * to the layout must reach both.
 */
#include "Host/Dialogs/DialogForm.h"

#include <SDL.h>

#include "Host/Dialogs/DialogCanvas.h"
#include "Host/Dialogs/DialogText.h"
#include "Host/Dialogs/DialogWindow.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

constexpr int kWidth = 360, kMargin = 12, kFieldHeight = 24;
// 360 - 2 * 12 = 336 pixels, the width the text is wrapped to and the width of a field.
constexpr int kTextWidth = kWidth - 2 * kMargin;
constexpr int kButtonWidth = 80, kButtonHeight = 26;
// A game's message can be any length: the window shows what fits a screen.
constexpr int kMostTextHeight = 600;

// Drops the last UTF-8 character.
void Backspace(std::string* text) {
    // Continuation bytes (10xxxxxx) are popped until a byte of another kind has gone too: for "é",
    // C3 A9, both bytes go in one call.
    while (!text->empty()) {
        unsigned char c = static_cast<unsigned char>(text->back());
        text->pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// The right and bottom edges are outside: with left 12 and w 336, x hits from 12 to 347.
bool Inside(int x, int y, int left, int top, int w, int h) {
    return x >= left && x < left + w && y >= top && y < top + h;
}

}  // namespace

std::unique_ptr<DialogForm> DialogForm::Open(const DialogFormContent& content) {
    std::unique_ptr<DialogForm> form(new DialogForm());
    // Clamped to 0..2, since m_fields and content.initial hold two entries.
    form->m_fieldCount = content.fields < 0 ? 0 : content.fields > 2 ? 2 : content.fields;
    for (int i = 0; i < form->m_fieldCount; ++i) form->m_fields[i] = content.initial[i] ? content.initial[i] : "";
    form->m_secondHidden = content.secondHidden;
    form->m_buttons[0] = content.accept ? content.accept : "OK";
    form->m_buttonCount = 1;
    if (content.cancel) form->m_buttons[form->m_buttonCount++] = content.cancel;
    // The window is made at its final height: the text's lines are laid
    // out first, in the face the canvas draws with.
    DialogCanvas measure(1, 1);
    // The 1 by 1 canvas serves only for its face. The layout keeps lines and metrics, not the
    // face, so it stays valid when this canvas is gone.
    form->m_text = std::make_unique<DialogText>(DialogText_Layout(measure.Face(), content.text, kTextWidth));
    DialogText& text = *form->m_text;
    // The lineHeight test also guards the division below. With a line height of 18, 600 / 18 keeps
    // 33 lines, 594 pixels.
    if (text.lineHeight > 0 && text.Height() > kMostTextHeight)
        text.lines.resize(size_t(kMostTextHeight / text.lineHeight));
    int textHeight = text.Height();
    // Without text the fields start at the top margin, 12; with 40 pixels of text they start at 12
    // + 40 + 12 = 64.
    form->m_fieldsTop = kMargin + (textHeight > 0 ? textHeight + kMargin : 0);
    // Two fields and no text give 12 + 2 * 36 + 26 + 12 = 122 pixels.
    form->m_height = form->m_fieldsTop + form->m_fieldCount * (kFieldHeight + kMargin) + kButtonHeight + kMargin;
    form->m_window = DialogWindow_Create(content.caption, kWidth, form->m_height);
    // Dropping the form here runs its destructor, which skips the SDL handles that are still null.
    if (!form->m_window) return nullptr;
    form->m_windowId = SDL_GetWindowID(form->m_window);
    // Failing to get a renderer or texture does not fail Open: m_texture stays null, Draw returns
    // at once, and Take still handles events.
    form->m_renderer = SDL_CreateRenderer(form->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (form->m_renderer)
        form->m_texture = SDL_CreateTexture(form->m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            kWidth, form->m_height);
    form->m_canvas = std::make_unique<DialogCanvas>(kWidth, form->m_height);
    // SDL sends SDL_TEXTINPUT, from which the fields get their characters, only while text input
    // is on.
    SDL_StartTextInput();
    form->Draw();
    return form;
}

DialogForm::~DialogForm() {
    // A field can hold a password: gone before the memory is.
    for (std::string& field : m_fields) Dialogs_Wipe(&field);
    // Texture before renderer before window: destroying a renderer frees its textures too, so the
    // other order would leave m_texture dangling.
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
}

// Fields are 24 + 12 = 36 pixels apart, the same step Open counts into the height.
int DialogForm::FieldTop(int i) const { return m_fieldsTop + i * (kFieldHeight + kMargin); }

// The buttons sit at the bottom right, the first one leftmost.
int DialogForm::ButtonLeft(int i) const { return kWidth - (m_buttonCount - i) * (kButtonWidth + kMargin); }

void DialogForm::Draw() {
    if (!m_texture) return;
    DialogCanvas& c = *m_canvas;
    c.Fill(0, 0, kWidth, m_height, kDialogBackground);
    c.Lines(*m_text, kMargin, kMargin, kTextWidth, m_text->Height(), kDialogInk);
    for (int i = 0; i < m_fieldCount; ++i) {
        c.Frame(kMargin, FieldTop(i), kTextWidth, kFieldHeight, kDialogWhite,
                i == m_active ? 0xFF202020u : kDialogEdge);
        // A password shows one mark per character and nothing more.
        std::string shown = m_fields[i];
        if (i == 1 && m_secondHidden) {
            size_t n = 0;
            // Counts the bytes that are not continuation bytes, so "é" shows one mark although it
            // takes two bytes.
            for (char ch : m_fields[i]) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            shown.assign(n, '*');
        }
        c.Text(shown, kMargin + 4, FieldTop(i) + 1, kTextWidth - 8, kFieldHeight - 2, kDialogInk);
    }
    int top = m_height - kMargin - kButtonHeight;
    for (int i = 0; i < m_buttonCount; ++i) {
        c.Frame(ButtonLeft(i), top, kButtonWidth, kButtonHeight, kDialogWhite, kDialogEdge);
        c.Text(m_buttons[i], ButtonLeft(i) + 8, top + 1, kButtonWidth - 10, kButtonHeight - 2, kDialogInk);
    }
    // The pitch is in bytes: 360 pixels of 4 bytes, 1440. It fits because the canvas was made
    // kWidth wide with its rows packed.
    SDL_UpdateTexture(m_texture, nullptr, c.Pixels(), kWidth * 4);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

void DialogForm::Click(int x, int y) {
    // Fields are 12 pixels apart and cannot overlap, so at most one matches; a click elsewhere
    // leaves the active field as it was.
    for (int i = 0; i < m_fieldCount; ++i)
        if (Inside(x, y, kMargin, FieldTop(i), kTextWidth, kFieldHeight)) m_active = i;
    int top = m_height - kMargin - kButtonHeight;
    for (int i = 0; i < m_buttonCount; ++i)
        if (Inside(x, y, ButtonLeft(i), top, kButtonWidth, kButtonHeight))
            m_outcome = i == 0 ? FormOutcome::Accepted : FormOutcome::Cancelled;
}

void DialogForm::Take(const SDL_Event& e) {
    // The first outcome stands: events that arrive after it can no longer change the fields or the
    // answer.
    if (m_outcome != FormOutcome::Open) return;
    switch (e.type) {
        case SDL_TEXTINPUT:
            if (m_fieldCount > 0) m_fields[m_active] += e.text.text;
            break;
        case SDL_WINDOWEVENT:
            // Other window events, exposure among them, change nothing here but still reach the
            // Draw at the end.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) m_outcome = FormOutcome::Cancelled;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) Click(e.button.x, e.button.y);
            break;
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER: m_outcome = FormOutcome::Accepted; break;
                case SDLK_ESCAPE: m_outcome = FormOutcome::Cancelled; break;
                case SDLK_TAB:
                    // With two fields 0 goes to 1 and 1 back to 0; the test keeps a form without
                    // fields from a modulo by zero.
                    if (m_fieldCount > 0) m_active = (m_active + 1) % m_fieldCount;
                    break;
                case SDLK_BACKSPACE:
                    if (m_fieldCount > 0) Backspace(&m_fields[m_active]);
                    break;
                // Returns past the Draw below, as a key without a meaning here changes nothing on
                // show.
                default: return;
            }
            break;
        default: return;
    }
    Draw();
}

// SDL_Event is a union, and the window id sits in a different member for each kind, so the type
// has to be tested before the id is read.
uint32_t DialogEvent_Window(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        default: return 0;
    }
}
