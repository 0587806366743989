// Our dialog form in an offscreen window: what keys, typing and clicks do
// to it, that a password field never shows what was typed, and how the
// asynchronous dialogs take only the events addressed to their window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Dialogs/DialogForm.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

// The helpers here fill SDL events by hand and never push them to SDL's queue: a test gives them
// straight to a form's Take or to Dialogs_TakeEvent. The window ID is what addresses an event, so
// it has to be that of a window already open, unless the test wants a stranger's.
SDL_Event Text(uint32_t window, const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // The event holds its text in a fixed array, so a longer string is cut to fit and still ends
    // in a zero byte.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}
SDL_Event Key(uint32_t window, SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}
SDL_Event Close(uint32_t window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e;
}
// A click this far from the window's bottom right corner: on its last button.
SDL_Event ClickLastButton(uint32_t window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(window), &w, &h);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    // The coordinates count from the window's top left corner: in a window of 400 by 200 the click
    // lands at (350, 175). A change to the form's button layout has to keep the last button under
    // this point, or the click tests miss it.
    e.button.x = w - 50;
    e.button.y = h - 25;
    return e;
}

// What the window shows.
std::vector<uint8_t> Shown(uint32_t window) {
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(window));
    if (!surface) return {};
    const auto* p = static_cast<const uint8_t*>(surface->pixels);
    // The pitch is in bytes and may include padding at the end of a row, so the copy covers whole
    // rows. It has to be a copy, because the surface belongs to the window and goes with it.
    return std::vector<uint8_t>(p, p + size_t(surface->pitch) * size_t(surface->h));
}

class DialogFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override {
        // The switch outlives a single test, so it is put back here, where an assertion that
        // leaves the test body early cannot skip it.
        Dialogs_ShowInputOffscreen(false);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static DialogFormContent TextContent(const char* initial) {
        DialogFormContent content;
        content.caption = "Ask";
        content.text = "Your name?";
        content.fields = 1;
        content.initial[0] = initial;
        content.cancel = "Cancel";
        return content;
    }
    // Cases that edit nothing expect "me" and the given password back. Typing goes to the first
    // field until Tab moves on.
    static DialogFormContent LoginContent(const char* password) {
        DialogFormContent content;
        content.fields = 2;
        content.initial[0] = "me";
        content.initial[1] = password;
        content.secondHidden = true;
        content.cancel = "Cancel";
        return content;
    }
};

TEST_F(DialogFormTest, KeysTypingAndButtonsAnswerIt) {
    const struct {
        const char* what;
        // The events are made by functions because the window's ID is known only once the form is
        // open. The lambdas capture nothing, which lets them convert to plain function pointers.
        std::vector<SDL_Event (*)(uint32_t)> events;
        FormOutcome outcome;
        const char* first;
        const char* second;
    } cases[] = {
        {"typed, edited, Enter",
         {[](uint32_t w) { return Text(w, "ab"); }, [](uint32_t w) { return Key(w, SDLK_BACKSPACE); },
          [](uint32_t w) { return Text(w, "\xC3\xA9"); }, [](uint32_t w) { return Key(w, SDLK_BACKSPACE); },
          [](uint32_t w) { return Text(w, "c"); }, [](uint32_t w) { return Key(w, SDLK_RETURN); }},
         FormOutcome::Accepted, "meac", "pw"},
        {"Tab moves to the password", {[](uint32_t w) { return Key(w, SDLK_TAB); },
                                       [](uint32_t w) { return Text(w, "#x"); },
                                       [](uint32_t w) { return Key(w, SDLK_KP_ENTER); }},
         FormOutcome::Accepted, "me", "pw#x"},
        {"Escape", {[](uint32_t w) { return Key(w, SDLK_ESCAPE); }}, FormOutcome::Cancelled, "me", "pw"},
        {"closing", {[](uint32_t w) { return Close(w); }}, FormOutcome::Cancelled, "me", "pw"},
        {"the Cancel button", {ClickLastButton}, FormOutcome::Cancelled, "me", "pw"},
        {"nothing after the answer", {[](uint32_t w) { return Key(w, SDLK_RETURN); },
                                      [](uint32_t w) { return Text(w, "late"); },
                                      [](uint32_t w) { return Key(w, SDLK_ESCAPE); }},
         FormOutcome::Accepted, "me", "pw"},
    };
    // Each case opens its own form, so no edits carry over. The first case runs "me", "meab",
    // "mea", then a two-byte character that one backspace must remove whole, then "meac"; a
    // backspace that took a single byte would leave half a character behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DialogForm> form = DialogForm::Open(LoginContent("pw"));
        ASSERT_NE(form, nullptr);
        for (auto make : c.events) form->Take(make(form->WindowId()));
        // The fields are compared after a cancel too: they stay readable and keep their text.
        EXPECT_EQ(form->Outcome(), c.outcome);
        EXPECT_EQ(form->Field(0), c.first);
        EXPECT_EQ(form->Field(1), c.second);
    }
    // A message's one button is OK.
    DialogFormContent message;
    // No cancel label is set here, so the click that cancelled the login form above now has to
    // accept.
    message.text = "Done.";
    std::unique_ptr<DialogForm> form = DialogForm::Open(message);
    ASSERT_NE(form, nullptr);
    form->Take(ClickLastButton(form->WindowId()));
    EXPECT_EQ(form->Outcome(), FormOutcome::Accepted);
}

TEST_F(DialogFormTest, AMessageOfAnyLengthGivesAWindowThatFitsAScreen) {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "line\n";
    DialogFormContent message;
    message.text = lines.c_str();
    std::unique_ptr<DialogForm> form = DialogForm::Open(message);
    ASSERT_NE(form, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(form->WindowId()), &w, &h);
    // Unlimited, 5000 lines would need a window thousands of pixels high. The width is not
    // checked, as the lines are short.
    EXPECT_LE(h, 700);
}

TEST_F(DialogFormTest, APasswordFieldNeverShowsWhatWasTyped) {
    // The form is gone when this returns, leaving just the copied pixels. A form that fails to
    // open gives an empty vector, and two of those would compare equal, hence the check for
    // emptiness below.
    auto shownWith = [](const DialogFormContent& content) {
        std::unique_ptr<DialogForm> form = DialogForm::Open(content);
        return form ? Shown(form->WindowId()) : std::vector<uint8_t>();
    };
    // A plain field shows its text: two texts of one length look different.
    std::vector<uint8_t> text1 = shownWith(TextContent("abcd"));
    ASSERT_FALSE(text1.empty());
    // If different plain texts give the same pixels, no glyphs are being drawn, and the password
    // comparison would pass without proving anything.
    if (text1 == shownWith(TextContent("wxyz"))) GTEST_SKIP() << "no system font to draw with";
    std::vector<uint8_t> login1 = shownWith(LoginContent("abcd"));
    EXPECT_TRUE(login1 == shownWith(LoginContent("wxyz"))) << "two passwords of one length look the same";
    // Four characters against five: this shows that marks are drawn at all, so the match above
    // does not come from a field left blank.
    EXPECT_FALSE(login1 == shownWith(LoginContent("abcde"))) << "each character shows a mark";
}

TEST_F(DialogFormTest, AsynchronousDialogsTakeOnlyTheEventsAddressedToThem) {
    // This has to come before the open: with the switch off, as at the end of this test, opening
    // gives null.
    Dialogs_ShowInputOffscreen(true);
    DialogForm* dialog = Dialogs_OpenAsync(AsyncDialogKind::Text, "Ask", "Name?", "ab");
    ASSERT_NE(dialog, nullptr);
    // The ID is kept apart from the dialog because the checks after the close still need it, when
    // the pointer may no longer be used.
    uint32_t window = dialog->WindowId();
    EXPECT_TRUE(Dialogs_IsAsyncWindow(window));
    std::string first = "untouched", second = "untouched";
    // Events of the game's window, or of none, stay the game's.
    EXPECT_FALSE(Dialogs_TakeEvent(Text(0, "x")));
    // Had the dialog taken this Return, the answer below would no longer be Waiting.
    EXPECT_FALSE(Dialogs_TakeEvent(Key(window + 1, SDLK_RETURN)));
    EXPECT_EQ(Dialogs_AsyncAnswer(dialog, &first, &second), AsyncDialogAnswer::Waiting);
    EXPECT_TRUE(Dialogs_TakeEvent(Text(window, "c")));
    EXPECT_TRUE(Dialogs_TakeEvent(Key(window, SDLK_RETURN)));
    EXPECT_EQ(Dialogs_AsyncAnswer(dialog, &first, &second), AsyncDialogAnswer::Accepted);
    // The initial "ab" plus the "c" addressed to the dialog; the refused "x" must not turn up in
    // it.
    EXPECT_EQ(first, "abc");
    Dialogs_CloseAsync(dialog);
    EXPECT_FALSE(Dialogs_IsAsyncWindow(window));
    EXPECT_FALSE(Dialogs_TakeEvent(Key(window, SDLK_RETURN))) << "a closed dialog takes nothing";
    // With no dialog to show, none opens.
    Dialogs_ShowInputOffscreen(false);
    EXPECT_EQ(Dialogs_OpenAsync(AsyncDialogKind::Question, "Ask", "Sure?", nullptr), nullptr);
}

}  // namespace
