/*
 * Turns one escape per call into its character, with the switch covering both single-letter
 * escapes and \xHH, and leaves out and at untouched on failure.
 */
#include "tools/Assembler/TextEscape.h"

#include <cctype>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Adding 10 continues after the decimal digits, so 'b' gives 11.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool TextEscape_Read(const std::string& text, size_t& at, std::string& out, std::string& error) {
    if (at >= text.size()) {
        error = "a backslash ends the text (\\\\ is a backslash)";
        return false;
    }
    const char e = text[at];
    switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x': {
            // A digit past the end counts as -1, so truncated and non-hex input fail alike.
            const int high = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
            const int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x takes two hex digits";
                return false;
            }
            // For \x4a, 4 * 16 + 10 gives 74, the letter J.
            out += char(high * 16 + low);
            // Skips the x and both digits, returning before the shared single step below.
            at += 3;
            return true;
        }
        default: {
            // isprint is undefined for negative char values, hence the cast.
            std::string shown = std::isprint(static_cast<unsigned char>(e)) ? std::string(1, e) : "?";
            error = "unknown escape \\" + shown + " (the escapes are \\\" \\\\ \\n \\r \\t \\0 \\xHH)";
            return false;
        }
    }
    ++at;
    return true;
}
