// The interaction family: the dialogs that ask or tell the player, the
// highscore builtins, older message and splash builtins accepted without
// effect, and the keyboard, mouse and joystick builtins.
#include <cstdlib>
#include <iterator>
#include <utility>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/HighscoreBuiltins.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/Run/InputQuery.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Support/TextHelpers.h"
#include "Platform/MemoryManager.h"

namespace {

// Every dialog of the family shares this caption: the game's display name.
char* s_caption = nullptr;

// Gives an empty text before registration and after Interaction_Free, so the dialogs never receive
// a null caption.
const char* Caption() { return s_caption ? s_caption : ""; }

// The block belongs to the caller, who must release it with MEM_FREE; it may be null.
char* MessageText(const RValue* value) { return Interaction_MessageText(value); }

void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue* args) {
    char* text = MessageText(&args[0]);
    MessageBox_ShowUtf8(text ? text : "");
    MEM_FREE(text);
    // Input is cleared after the dialog closes, so that keys and clicks used on it are not taken
    // for game input.
    IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* text = MessageText(&args[0]);
    bool yes = InputQuery_ShowQuestion(Caption(), text ? text : "");
    // The text is needed until the dialog has answered, so it is freed only after that.
    MEM_FREE(text);
    RValue_InitReal(&result, yes ? 1 : 0);
    IO_Clear();
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* text = MessageText(&args[0]);
    // The result is the number the request returns, not the player's answer. The text is freed
    // right after, so the request must not hold on to this block.
    RValue_InitReal(&result, InputQuery_RequestMessage(Caption(), text));
    MEM_FREE(text);
    IO_Clear();
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* text = MessageText(&args[0]);
    // Works as show_message_async does: the script gets the request's number and goes on without
    // the answer.
    RValue_InitReal(&result, InputQuery_RequestQuestion(Caption(), text));
    MEM_FREE(text);
    IO_Clear();
}

// The entered text as a new block, or null when the player cancelled.
char* AskString(RValue* args) {
    // Only the initial text goes through MessageText and has its hashes converted; the prompt is
    // passed as it stands.
    char* initial = MessageText(&args[1]);
    char* answer = nullptr;
    // The answer stays null unless the call fills it in, which is how the callers tell a cancelled
    // dialog from an entered text.
    InputQuery_GetString(Caption(), QBGetString(args, 0), initial, &answer);
    MEM_FREE(initial);
    IO_Clear();
    return answer;
}

void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* answer = AskString(args);
    // The answer is freed on the next line, so the result has to hold its own copy. A cancelled
    // dialog gives a string value without text.
    RValue_SetString(&result, answer);
    MEM_FREE(answer);
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* answer = AskString(args);
    // Cancelling leaves the result as it came in. The text is read by atof, so "12.5" keeps its
    // fraction, "7 lives" gives 7 and a text that does not begin with a number gives 0.
    if (answer) RValue_InitReal(&result, std::atof(answer));
    MEM_FREE(answer);
}

// Also serves get_integer_async, so the request itself does not tell a number from a text. Input
// is not cleared here, unlike in the other string dialogs.
void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* initial = MessageText(&args[1]);
    RValue_InitReal(&result, InputQuery_RequestString(Caption(), QBGetString(args, 0), initial));
    MEM_FREE(initial);
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Both arguments go to the request unconverted, and the shared caption is not passed.
    RValue_InitReal(&result, InputQuery_RequestLogin(QBGetString(args, 0), QBGetString(args, 1)));
}

void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args) {
    ReportScriptError(QBGetString(args, 0), QBGetBool(args, 1));
}

// A chosen path joins the read (open) or write (save) allow-list, so the
// game may then open it although it lies outside its folders; a cancelled
// dialog answers a string value without text.
template <bool Save>
void F_FileDialog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The plain builtins are registered with 2 arguments and the _ext ones with 4; argc keeps the
    // short form from reading past its arguments and leaves folder and title null.
    const char* directory = argc > 2 ? QBGetString(args, 2) : nullptr;
    const char* title = argc > 3 ? QBGetString(args, 3) : nullptr;
    char* path = Save ? Win32_GetSaveFileName(QBGetString(args, 0), QBGetString(args, 1), directory, title)
                      : Win32_GetOpenFileName(QBGetString(args, 0), QBGetString(args, 1), directory, title);
    // The path is added to the list and copied to the result before the block is freed below. A
    // null path, from a cancelled dialog, must not reach the list.
    if (path) PathList_Add(Save ? &g_AllowedWritePaths : &g_AllowedReadPaths, path, false);
    RValue_SetString(&result, path);
    MEM_FREE(path);
    IO_Clear();
}

const BuiltinRow kDialogFunctions[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"get_string", F_GetString, 2},
    {"get_integer", F_GetInteger, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"show_error", F_ShowError, 2},
    {"get_open_filename", F_FileDialog<false>, 2},
    {"get_save_filename", F_FileDialog<true>, 2},
    {"get_open_filename_ext", F_FileDialog<false>, 4},
    {"get_save_filename_ext", F_FileDialog<true>, 4},
};

// Builtins this runner accepts and only logs; some clear input, some
// answer a fixed value.
struct LoggedBuiltin {
    // The name is also looked at when the builtin runs: F_Logged picks out the directory choosers
    // by it.
    const char* name;
    int32_t argumentCount;
    const char* logged;
    bool clearsInput;
    // When false, the result field is not used and the handler writes no number.
    bool hasResult;
    double result;
};
// A row added here is registered without further changes, since the index sequence is built from
// the size of this table.
const LoggedBuiltin kLoggedFunctions[] = {
    {"show_info", 0, "show_info(str) not supported\n", true, false, 0},
    {"load_info", 1, "load_info(str) not supported\n", false, true, 0},
    {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", true, true, 1},
    {"message_background", 1, "message_background(back) not impleneted\n", false, false, 0},
    {"message_button", 1, "message_button(spr) not impleneted\n", false, false, 0},
    {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", false, false, 0},
    {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", false, false, 0},
    {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", false, false, 0},
    {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", false, false, 0},
    {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", false, false, 0},
    {"message_input_color", 1, "message_input_color(col) not impleneted\n", false, false, 0},
    {"message_position", 2, "message_position(x,y) not impleneted\n", false, false, 0},
    {"message_size", 2, "message_size(w,h)not impleneted\n", false, false, 0},
    {"message_caption", 2, "message_caption(show,str) not impleneted\n", false, false, 0},
    {"show_menu", 2, "show_menu(str,default) not implemented.\n", true, true, 0},
    {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", true, true, 0},
    {"get_color", 1, "get_color(def) is not implemented\n", true, true, 0},
    {"get_directory", 1, "get_directory(dname) not implemented.\n", true, false, 0},
    {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", true, false, 0},
};

// One handler per row.
template <size_t Row>
void F_Logged(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // A handler is not told which builtin called it, so the row number is built into each instance
    // of the template.
    const LoggedBuiltin& row = kLoggedFunctions[Row];
    // The text is printed through "%s", so a percent sign in a row would not be read as a format.
    g_OutputConsole.Output("%s", row.logged);
    if (row.hasResult) RValue_InitReal(&result, row.result);
    // The directory choosers answer the empty text.
    if (std::strncmp(row.name, "get_directory", 13) == 0) RValue_SetString(&result, "");
    // Clearing input is independent of the result: load_info answers 0 without clearing, while
    // show_info clears without answering.
    if (row.clearsInput) IO_Clear();
}

// The comma fold calls Function_Add once for each row from first to last, so the ids follow the
// order of the table.
template <size_t... Rows>
void AddLogged(std::index_sequence<Rows...>) {
    (Function_Add(kLoggedFunctions[Rows].name, F_Logged<Rows>, kLoggedFunctions[Rows].argumentCount, false), ...);
}

// Leaves the result untouched, unlike the input builtins without effect, which answer 0.
void F_Ignored(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_ClearsInput(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Clear(); }

// The setters do nothing at all; the builtins that would show a picture, video or text clear input
// as if the player had just closed it.
const BuiltinRow kSplashFunctions[] = {
    {"splash_set_caption", F_Ignored, 1},   {"splash_set_fullscreen", F_Ignored, 1},
    {"splash_set_border", F_Ignored, 1},    {"splash_set_size", F_Ignored, 2},
    {"splash_set_adapt", F_Ignored, 1},     {"splash_set_top", F_Ignored, 1},
    {"splash_set_color", F_Ignored, 1},     {"splash_set_main", F_Ignored, 1},
    {"splash_set_scale", F_Ignored, 1},     {"splash_set_cursor", F_Ignored, 1},
    {"splash_set_interrupt", F_Ignored, 1}, {"splash_set_stop_key", F_Ignored, 1},
    {"splash_set_stop_mouse", F_Ignored, 1}, {"splash_show_video", F_ClearsInput, 2},
    {"splash_show_image", F_ClearsInput, 2}, {"splash_show_text", F_ClearsInput, 2},
    {"show_image", F_ClearsInput, 3},       {"show_video", F_ClearsInput, 3},
    {"show_text", F_ClearsInput, 4},
};

}  // namespace

const char* Interaction_DialogCaption() { return Caption(); }

char* Interaction_MessageText(const RValue* value) {
    // The text is a fresh block, so the hashes can be converted in place without touching the
    // script's own value. Null is passed on to the caller.
    char* text = RValue_ToText(value);
    if (text) String_HashToNewline(text);
    return text;
}

void Interaction_Free() {
    MEM_FREE(s_caption);
    // The reset lets Caption fall back to the empty text and keeps a second call from freeing the
    // same block again.
    s_caption = nullptr;
}

void RegisterInteractionFunctions() {
    // Drops the caption of an earlier registration, so calling this again does not leak it.
    Interaction_Free();
    const char* name = g_Gen8Header.displayName ? g_Gen8Header.displayName : kDefaultDisplayName;
    // The length includes the terminator, so memcpy copies that too: a name of 4 letters takes 5
    // bytes. With a copy of its own, the caption does not depend on how long the header's string
    // lives.
    size_t n = std::strlen(name) + 1;
    s_caption = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(s_caption, name, n);
    // Function ids follow registration order, so the order of these five calls is part of the
    // result: dialogs, highscores, logged builtins, splash builtins, then input.
    AddBuiltinRows(kDialogFunctions, false);
    RegisterHighscoreFunctions();
    AddLogged(std::make_index_sequence<std::size(kLoggedFunctions)>());
    AddBuiltinRows(kSplashFunctions, true);
    RegisterInputFunctions();
}
