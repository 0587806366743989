#include "Files/Run/ErrorDialog.h"

#include "Files/Base/Console.h"
#include "Host/Window/Clipboard.h"

namespace {

ErrorBoxFn s_box = Dialogs_ShowErrorBox;

}  // namespace

void ErrorDialog_SetBox(ErrorBoxFn box) { s_box = box ? box : Dialogs_ShowErrorBox; }

bool ErrorDialog_Run(const char* displayText, bool ignorable) {
    // Clear drops the report from the box (a single blank stays, as in an
    // emptied field); Copy then has nothing to put on the clipboard.
    const char* text = displayText ? displayText : "";
    bool cleared = false;
    for (;;) {
        switch (s_box(cleared ? " " : text, "Code Error", ignorable)) {
            case ErrorBoxChoice::Abort: return true;
            case ErrorBoxChoice::Ignore: return !ignorable;
            case ErrorBoxChoice::Copy:
                if (!cleared) Clipboard_SetText(text);
                break;
            case ErrorBoxChoice::Clear: cleared = true; break;
            case ErrorBoxChoice::NotShown:
                // No display: the report is on the error console already.
                g_OutputConsole.Output("Error dialog not available; continuing as if %s was chosen\n",
                                       ignorable ? "Ignore" : "Abort");
                return !ignorable;
        }
    }
}
