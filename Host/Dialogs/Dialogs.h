// Message boxes and dialogs. With no display (or in a headless run) nothing
// blocks: boxes are logged and answered as if dismissed.
#pragma once

// A topmost box with an OK button; returns 1 when it was shown and dismissed, 0 otherwise.
int Dialogs_ShowMessage(const char* utf8Text, const char* utf8Caption);
// The box of fatal errors (out of memory): safe to call from any state of the program.
void Dialogs_ShowFatalMessage(const char* utf8Text, const char* utf8Caption);

#include <cstdint>
#include <string>

// The error box: the report with the buttons Copy, Clear, Abort and Ignore
// (only when the error may be ignored). NotShown when no box can be shown.
enum class ErrorBoxChoice { Abort, Ignore, Copy, Clear, NotShown };
ErrorBoxChoice Dialogs_ShowErrorBox(const char* utf8Text, const char* utf8Caption, bool ignorable);

// The yes/no box: 1 for yes, 0 for no or when no box can be shown.
int Dialogs_AskQuestion(const char* utf8Text, const char* utf8Caption);
// Our input dialog in a window of its own: Enter or OK answers, Escape,
// Cancel or closing cancels. True with the text for an answer; false at
// once when no dialog can be shown.
bool Dialogs_InputText(const char* utf8Caption, const char* utf8Prompt, const char* utf8Default, std::string* answer);

// The asynchronous dialogs: our dialog form in a window beside the game's,
// open while the game steps and draws. The game's message pump hands each
// the events addressed to its window (Dialogs_TakeEvent); its owner asks
// for the answer. Closing the window cancels.
enum class AsyncDialogKind {
    Text,      // caption, prompt, default text; OK and Cancel
    Question,  // caption, question; Yes and No
    Message,   // caption, message; OK
    Login,     // default user name, default password (shown masked); OK and Cancel
};
enum class AsyncDialogAnswer { Waiting, Accepted, Cancelled };
class DialogForm;
// Null when no dialog can be shown.
DialogForm* Dialogs_OpenAsync(AsyncDialogKind kind, const char* utf8A, const char* utf8B, const char* utf8C);
// Once accepted, the fields: the text, or the user name and the password.
AsyncDialogAnswer Dialogs_AsyncAnswer(DialogForm* dialog, std::string* first, std::string* second);
void Dialogs_CloseAsync(DialogForm* dialog);
// One event of the game's message pump: true when it was addressed to an
// open asynchronous dialog, which took it.
union SDL_Event;
bool Dialogs_TakeEvent(const SDL_Event& event);
// Whether the window (by SDL id) is an open asynchronous dialog's: the
// game's window keeps its focus while the player types into one.
bool Dialogs_IsAsyncWindow(uint32_t windowId);

// Our file chooser in a window of its own: the folders and the files the
// filter lets through ("Description|*.a;*.b|...": one pair in force at a
// time, the next offered by a click on the filter row or by Tab), a name
// field, OK and Cancel. An open dialog takes only a file that exists; a
// save dialog adds the extension of the pair in force (else the filter's
// default one) to a name without one, and asks before it replaces a file
// that is there. True with the chosen path; false when cancelled or when
// no dialog can be shown.
bool Dialogs_ChooseFile(bool save, const char* utf8Filter, const char* utf8FileName, const char* utf8Directory,
                        const char* utf8Title, std::string* path);
// Runs with the offscreen video driver show the input dialogs (blocking and
// asynchronous) and the file chooser too (tests answer them with pushed key
// and mouse events); other boxes stay unshown there.
void Dialogs_ShowInputOffscreen(bool shown);
// Overwrites a text that held a secret before it is freed.
void Dialogs_Wipe(std::string* text);
