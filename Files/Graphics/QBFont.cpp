/*
 * Holds a font's settings and keeps an open font that matches them. Every setter stores its value
 * and then closes and re-opens the handle, so a handle fetched before a change must not be used
 * after it.
 */
#include "Files/Graphics/QBFont.h"

#include <cstring>

#include "Host/Fonts/FontFace.h"
#include "Platform/MemoryManager.h"

TFont::~TFont() {
    fonts::FontFace_Close(m_handle);
    MEM_FREE(m_face);
}

void TFont::Recreate() {
    fonts::FontFace_Close(m_handle);
    m_handle = fonts::FontFace_Open(
        {m_face, m_size, (m_style & kFontStyleBold) != 0, (m_style & kFontStyleItalic) != 0});
}

void TFont::SetName(const char* name) {
    m_name = name;
    Recreate();
}

void TFont::SetFace(const char* face) {
    MEM_FREE(m_face);
    m_face = nullptr;
    if (face) {
        size_t n = std::strlen(face);
        m_face = static_cast<char*>(MEM_ALLOC(n + 1));
        std::memcpy(m_face, face, n + 1);
    }
    Recreate();
}

void TFont::SetSize(int32_t size) {
    m_size = size;
    Recreate();
}

void TFont::SetStyle(int32_t style) {
    m_style = style;
    Recreate();
}

void TFont::Assign(const IQBFont& other) {
    // SetFace frees the old face before it copies the new one, so assigning a font to itself would
    // read freed memory.
    if (&other == this) return;
    m_name = other.GetName();
    m_size = other.GetSize();
    m_style = other.GetStyle();
    // SetFace copies the face and re-opens the font with everything above.
    SetFace(other.GetFace());
}
