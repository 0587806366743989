// The map text form: "T:KEY:VALUE" entries joined by ',' in iteration
// order. T is one digit, 2 × (value is a string) + (key is a string); a
// string is its bytes in hexadecimal, a real its 8 bytes as one 64-bit
// number, most significant byte first, stopping once the rest is zero.
#include <cstring>

#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

struct TextOut {
    char* text = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    void Put(char c) {
        if (size + 2 > capacity) {
            capacity = capacity * 2 + 64;
            text = static_cast<char*>(MEM_REALLOC(text, capacity));
        }
        text[size++] = c;
        text[size] = '\0';
    }
    void Byte(uint8_t b) {
        Put(kDigits[b >> 4]);
        Put(kDigits[b & 15]);
    }
};

bool IsStringForm(const RValue* v) { return v->kind == VALUE_STRING; }

// Every value that is not a string is written as a real. Integers go by
// their number, not by payload bytes that a copy may have left unset.
double RealOf(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val.real;
    case VALUE_INT32:
        return static_cast<double>(v->val.v32);
    case VALUE_INT64:
        return static_cast<double>(v->val.v64);
    default:
        return 0.0;
    }
}

void WritePart(TextOut* out, const RValue* v) {
    if (IsStringForm(v)) {
        const char* text = RValue_GetString(v);
        if (text == nullptr) return;
        for (const char* p = text; *p != '\0'; ++p) out->Byte(static_cast<uint8_t>(*p));
        return;
    }
    double real = RealOf(v);
    uint64_t bits = 0;
    memcpy(&bits, &real, 8);
    for (int shift = 56; shift >= 0 && bits != 0; shift -= 8) {
        out->Byte(static_cast<uint8_t>(bits >> 56));
        bits <<= 8;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One key or value: the hexadecimal digits up to ':', ',' or the end. False
// for anything else, an odd digit count, or a real longer than 8 bytes.
bool ReadPart(const char** cursor, bool isString, RValue* out) {
    const char* start = *cursor;
    const char* p = start;
    while (*p != '\0' && *p != ':' && *p != ',') {
        if (HexDigit(*p) < 0) return false;
        ++p;
    }
    size_t digits = static_cast<size_t>(p - start);
    if (digits % 2 != 0) return false;
    size_t bytes = digits / 2;
    if (isString) {
        char* text = static_cast<char*>(MEM_ALLOC(bytes + 1));
        for (size_t i = 0; i < bytes; ++i) {
            text[i] = static_cast<char>(HexDigit(start[2 * i]) * 16 + HexDigit(start[2 * i + 1]));
        }
        text[bytes] = '\0';
        RValue_InitString(out, text);
        MEM_FREE(text);
    } else {
        if (bytes > 8) return false;
        uint64_t bits = 0;
        for (size_t i = 0; i < bytes; ++i) {
            uint64_t b = static_cast<uint64_t>(HexDigit(start[2 * i]) * 16 + HexDigit(start[2 * i + 1]));
            bits |= b << (56 - 8 * i);
        }
        double real = 0;
        memcpy(&real, &bits, 8);
        RValue_InitReal(out, real);
    }
    *cursor = p;
    return true;
}

}  // namespace

char* CDS_Map::WriteToString() const {
    TextOut out;
    out.Put('\0');
    out.size = 0;
    for (DsMapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
        if (out.size > 0) out.Put(',');
        out.Put(kDigits[(IsStringForm(&e->value) ? 2 : 0) + (IsStringForm(&e->key) ? 1 : 0)]);
        out.Put(':');
        WritePart(&out, &e->key);
        out.Put(':');
        WritePart(&out, &e->value);
    }
    return out.text;
}

bool CDS_Map::ReadFromString(const char* text) {
    if (text == nullptr) return false;
    // Entries go into a map of our own first; only a text that parses to
    // its end replaces this map's entries. A repeated key gives two entries,
    // as it always has; lookups find the first.
    CDS_Map parsed(BucketCount());
    const char* p = text;
    while (*p != '\0') {
        if (*p < '0' || *p > '3' || p[1] != ':') return false;
        bool keyIsString = ((*p - '0') & 1) != 0;
        bool valueIsString = ((*p - '0') & 2) != 0;
        p += 2;
        RValue key, value;
        if (!ReadPart(&p, keyIsString, &key)) return false;
        if (*p != ':') {
            RValue_Free(&key);
            return false;
        }
        ++p;
        if (!ReadPart(&p, valueIsString, &value)) {
            RValue_Free(&key);
            return false;
        }
        parsed.Append(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
        if (*p == ',') {
            ++p;
            if (*p == '\0') return false;
        }
    }
    RemoveAll();
    TakeEntries(&parsed);
    return true;
}
