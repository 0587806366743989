// Our input dialog's window: a text above, up to two fields (the second
// may hide what is typed: a password) and one or two buttons. The form
// draws itself with SDL's software renderer and takes the events that are
// meant for it; whoever owns it decides where those come from (a modal
// wait, or the game's message pump for a dialog open while the game runs).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
class DialogCanvas;
struct DialogText;

struct DialogFormContent {
    const char* caption = nullptr;
    const char* text = nullptr;  // above the fields; null or "" for none
    int fields = 0;              // 0, 1 or 2
    const char* initial[2] = {nullptr, nullptr};
    bool secondHidden = false;   // the second field is a password
    const char* accept = "OK";   // the first button; Enter presses it
    const char* cancel = nullptr;  // the second button (null: none); Escape and closing cancel either way
};

enum class FormOutcome { Open, Accepted, Cancelled };

class DialogForm {
public:
    // Null when its window cannot be made.
    static std::unique_ptr<DialogForm> Open(const DialogFormContent& content);
    ~DialogForm();
    DialogForm(const DialogForm&) = delete;
    DialogForm& operator=(const DialogForm&) = delete;

    uint32_t WindowId() const { return m_windowId; }
    FormOutcome Outcome() const { return m_outcome; }
    const std::string& Field(int i) const { return m_fields[i]; }

    // One event meant for the form: typed text, keys (Enter, Escape, Tab,
    // Backspace), clicks on its fields and buttons, closing and exposure.
    void Take(const SDL_Event& e);

private:
    DialogForm() = default;
    void Draw();
    void Click(int x, int y);
    int FieldTop(int i) const;
    int ButtonLeft(int i) const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    std::unique_ptr<DialogCanvas> m_canvas;
    std::unique_ptr<DialogText> m_text;
    uint32_t m_windowId = 0;
    int m_height = 0;
    int m_fieldsTop = 0;
    int m_fieldCount = 0;
    bool m_secondHidden = false;
    std::string m_fields[2];
    int m_active = 0;
    std::string m_buttons[2];
    int m_buttonCount = 0;
    FormOutcome m_outcome = FormOutcome::Open;
};

// The window an event is addressed to; 0 for none (or an event of no window).
uint32_t DialogEvent_Window(const SDL_Event& e);
