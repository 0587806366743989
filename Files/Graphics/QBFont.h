// A system font asked for by face name, size and style (the fonts that
// font_add and the text layer name rather than load from the package).
// Every change re-opens the font through Host/Fonts (fontconfig finds the
// file, FreeType renders it); the style bits underline and strike-out are
// kept for the text drawer, which draws those lines itself.
#pragma once

#include <cstdint>

namespace fonts {
struct FontFace;
}

constexpr int32_t kFontStyleBold = 1, kFontStyleItalic = 2, kFontStyleUnderline = 4, kFontStyleStrikeOut = 8;

class IQBFont {
public:
    virtual ~IQBFont() = default;
    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetFace() const = 0;
    virtual void SetFace(const char* face) = 0;
    virtual int32_t GetSize() const = 0;
    virtual void SetSize(int32_t size) = 0;
    virtual void SetStyle(int32_t style) = 0;
    virtual int32_t GetStyle() const = 0;
    virtual void Assign(const IQBFont& other) = 0;
    // The open font, or null when none matched.
    virtual fonts::FontFace* GetHandle() const = 0;
};

class TFont final : public IQBFont {
public:
    TFont() = default;
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    // The name is not copied: it must outlive the font (a resource name).
    const char* GetName() const override { return m_name; }
    void SetName(const char* name) override;
    const char* GetFace() const override { return m_face ? m_face : ""; }
    void SetFace(const char* face) override;
    // The height: below 0 the character height, above 0 the cell height.
    int32_t GetSize() const override { return m_size; }
    void SetSize(int32_t size) override;
    void SetStyle(int32_t style) override;
    int32_t GetStyle() const override { return m_style; }
    void Assign(const IQBFont& other) override;
    fonts::FontFace* GetHandle() const override { return m_handle; }

private:
    void Recreate();

    const char* m_name = nullptr;
    char* m_face = nullptr;  // owned copy
    int32_t m_size = 0;
    int32_t m_style = 0;
    fonts::FontFace* m_handle = nullptr;
};
