// A script string read by UTF-16 code unit, as String objects and the
// String methods count: its length in units, the unit at an index, and the
// text of a run of units. A String object is made at every property read
// on a string (s.length, s.charAt(i)), so a loop over a long text reads the
// same text again and again: a long text is measured once (one pass to see
// whether it is all ASCII, whose unit i is byte i; otherwise its units are
// kept), and the last few long texts measured stay measured while they are
// read. A short text is measured where it is read.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/TextMeasure.h"

class JSStringUnits {
public:
    // text: a string value; any other value reads as the empty text.
    explicit JSStringUnits(const RValue& text);
    ~JSStringUnits();
    JSStringUnits(const JSStringUnits&) = delete;
    JSStringUnits& operator=(const JSStringUnits&) = delete;

    int64_t Length() const { return m_length; }
    bool Ascii() const { return m_units == nullptr; }
    // 0 <= index < Length().
    uint16_t At(int64_t index) const {
        return m_units ? m_units[index] : static_cast<uint8_t>(m_text[index]);
    }
    // result becomes a new string of the UTF-8 form of the units from start,
    // count of them (both clamped to the text).
    void Slice(RValue& result, int64_t start, int64_t count) const;
    // The first index from `from` (or, for LastIndexOf, the last index at or
    // before `from`) where needle's units stand, -1 when none; the empty
    // needle stands everywhere.
    int64_t IndexOf(const JSStringUnits& needle, int64_t from) const;
    int64_t LastIndexOf(const JSStringUnits& needle, int64_t from) const;

private:
    static constexpr int32_t kShort = kMeasuredBytes;  // bytes: texts below are measured in place
    bool SameAt(const JSStringUnits& needle, int64_t at) const;

    const char* m_text = "";
    int64_t m_length = 0;
    const uint16_t* m_units = nullptr;  // null: every byte is ASCII
    RefString* m_record = nullptr;
    uint16_t m_shortUnits[kShort];
};

// The text's length in UTF-16 units, as JSStringUnits counts it, without
// the units decoded where a long text is kept measured or a short one is
// all ASCII.
int64_t JS_StringUnitCount(const RValue& text);

// The one-unit string of a code unit, made on first use and kept until
// JS_FreeStringUnits: a String object's index properties lend it as their
// value.
RefString* JS_UnitString(uint16_t unit);
// Forgets the one-unit strings (game end).
void JS_FreeStringUnits();
