// The builtins of the miscellaneous family that reach the desktop: the
// window and device handles, the program's priority, the window caption
// and the clipboard.
#include "Files/Code/Function.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Host/Window/Clipboard.h"
#include "Host/Window/Window.h"
#include "Linux/Platform.h"

namespace {

bool IsString(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_STRING; }

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitPtr(&result, Window_GetHandle());
}
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitPtr(&result, g_D3DDevice); }

void F_SetProgramPriority(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Platform_SetProgramPriority(QBGetInt32(args, 0));
    RValue_InitReal(&result, 0);
}

// A value that is not a string leaves the caption as it is; the caption
// itself is the window family's.
void F_SetApplicationTitle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc >= 1 && IsString(&args[0])) {
        const char* text = RValue_GetString(&args[0]);
        Window_SetCaption(text ? text : "");
    }
    RValue_InitReal(&result, 0);
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, Clipboard_HasText() ? 1 : 0);
}
void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitString(&result, Clipboard_GetText().c_str());
}
void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc >= 1 && IsString(&args[0])) Clipboard_SetText(RValue_GetString(&args[0]));
    RValue_InitReal(&result, 0);
}

}  // namespace

void RegisterWindowHandleFunctions() {
    Function_Add("window_handle", F_WindowHandle, 0, false);
    Function_Add("window_device", F_WindowDevice, 0, false);
}

void RegisterPriorityAndTitleFunctions() {
    Function_Add("set_program_priority", F_SetProgramPriority, 1, false);
    Function_Add("set_application_title", F_SetApplicationTitle, 1, false);
}

void RegisterClipboardFunctions() {
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
}
