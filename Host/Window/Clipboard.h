// The desktop's clipboard, as text.
#pragma once

#include <string>

bool Clipboard_HasText();
// "" when the clipboard holds no text.
std::string Clipboard_GetText();
// An empty text empties the clipboard.
void Clipboard_SetText(const char* utf8);
