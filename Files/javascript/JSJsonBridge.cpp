// JSON text of script objects, written straight into one growing text in
// the layout json-c gives its spaced form (what json_encode writes too):
// "{ \"a\": 1, \"b\": [ 1, 2 ] }", "{ }" and "[ ]" when empty. The cost is
// the text's length plus one step of the property walk per member: an
// element's or a data property's value is read where the walk finds it
// stored (a getter runs as a property read would run it), whole numbers
// are written by to_chars without a format, and the text's block becomes
// the result.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <json-c/json.h>

#include "Files/Code/RefStringAdopt.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Support/DS_Value.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerGrow.h"

namespace {

// The text as it is written: one block of manager memory that doubles when
// full, its pages made a span at a time ahead of the text (one call, where
// each page would fault as the text reached it), given back past the text
// at the end and then the result's string as it stands: the text is
// written once and never copied.
class JsonText {
public:
    JsonText() = default;
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;
    ~JsonText() { MEM_FREE(m_block); }

    // Room for n more bytes (and the NUL) at the end; Wrote says how many were used.
    char* Room(size_t n) {
        if (m_length + n + 1 > m_made) Make(m_length + n + 1);
        return m_block + m_length;
    }
    void Wrote(size_t n) { m_length += n; }
    void Add(char c) {
        *Room(1) = c;
        ++m_length;
    }
    void Add(const char* text, size_t n) {
        std::memcpy(Room(n), text, n);
        m_length += n;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }

    RefString* Take() {
        Room(0)[0] = '\0';
        char* block = static_cast<char*>(MemoryManager::ShrinkTo(m_block, m_length + 1));
        m_block = nullptr;
        const auto length = static_cast<int32_t>(m_length);
        m_length = m_room = m_made = 0;
        return RefString_Adopt(block, length);
    }

private:
    void Make(size_t need) {
        if (need > m_room) {
            size_t room = m_room ? m_room * 2 : 256;
            while (room < need) room *= 2;
            m_block = static_cast<char*>(MEM_REALLOC_UNCLEARED(m_block, room));
            m_room = room;
        }
        size_t made = need + MemoryManager::kMakePagesSpan;
        if (made > m_room) made = m_room;
        if (m_room >= MemoryManager::kMakePagesSpan) MemoryManager::MakePages(m_block + m_made, made - m_made);
        m_made = made;
    }
    char* m_block = nullptr;
    size_t m_length = 0;
    size_t m_room = 0;  // the block's size
    size_t m_made = 0;  // the bytes whose pages are made (or were written)
};

// A whole number's decimal digits (a minus before a negative one).
void AddWhole(JsonText& out, int64_t whole) {
    char digits[24];
    out.Add(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits));
}

// A finite number as the runtime writes it: a whole one below 2^53 is its
// digits (negative zero "0"), any other the shortest text that reads back.
void AddNumber(JsonText& out, double d) {
    constexpr double kExact = 9007199254740992.0;
    if (d > -kExact && d < kExact) {
        const auto whole = static_cast<int64_t>(d);
        if (static_cast<double>(whole) == d) {
            AddWhole(out, whole);
            return;
        }
    }
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(d, text);
    out.Add(text);
}

// A name or string value in double quotes, escaped as json-c escapes it:
// backspace, tab, line feed, form feed, carriage return, the double quote,
// the slash and the backslash by their letters, other control characters
// as \u00xx; every other byte as it is.
void AppendQuoted(JsonText& out, const char* text) {
    static const char kHex[] = "0123456789abcdef";
    out.Add('"');
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= ' ' && c != '"' && c != '\\' && c != '/') continue;
        out.Add(run, static_cast<size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '\b': out.Add("\\b", 2); break;
        case '\t': out.Add("\\t", 2); break;
        case '\n': out.Add("\\n", 2); break;
        case '\f': out.Add("\\f", 2); break;
        case '\r': out.Add("\\r", 2); break;
        case '"': out.Add("\\\"", 2); break;
        case '\\': out.Add("\\\\", 2); break;
        case '/': out.Add("\\/", 2); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.Add(escaped, sizeof escaped);
        }
        }
    }
    out.Add(run);
    out.Add('"');
}

void AppendObject(JsonText& out, QBObjectBase* o, int32_t depth);

// Numbers are written as the runtime writes them ("1", "0.1"); values that
// JSON has no number for are null. A nested object (not a function) is
// written with its own members, down to the depth json_encode also stops
// at: a cycle ends there as null. Other kinds are written as json_encode
// writes them (undefined as an empty object).
void AppendValue(JsonText& out, const RValue& value, int32_t depth) {
    if (QBObjectBase* nested = JS_ObjectOf(value)) {
        if (JS_IsCallableObject(nested) || depth >= JSON_MAX_ENCODE_DEPTH) out.Add("null", 4);
        else AppendObject(out, nested, depth + 1);
        return;
    }
    if (!(value.kind & (VALUE_MARK_MAP | VALUE_MARK_LIST))) {
        switch (value.Kind()) {
        case VALUE_REAL:
            if (std::isfinite(value.val.real)) AddNumber(out, value.val.real);
            else out.Add("null", 4);
            return;
        case VALUE_STRING: {
            const char* text = RValue_GetString(&value);
            AppendQuoted(out, text ? text : "");
            return;
        }
        case VALUE_UNDEFINED:
            out.Add("{ }", 3);
            return;
        default:
            break;
        }
    }
    json_object* json = Json_FromValue(&value);
    out.Add(json ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED) : "null");
    json_object_put(json);
}

// Whether a property read of a name the walk lists gives the value stored
// under it, when that is no accessor: so it does through the own-property
// routines of plain objects, arrays and arguments objects, for an element
// and for a named entry of an object that keeps no cells of its own (the
// global object's variables are read otherwise).
struct StoredReads {
    bool elements = false;
    bool named = false;
};
StoredReads StoredReadsOf(QBObjectBase* o) {
    StoredReads reads;
    const void* routine = JS_InternalRoutine(o, JS_GET_OWN_PROPERTY);
    const bool array = routine == reinterpret_cast<void*>(JS_ArrayGetOwnPropertyByName) && JS_HasClass(o, "Array");
    const bool arguments = routine == reinterpret_cast<void*>(JS_ArgumentsGetOwnProperty);
    reads.elements = array || arguments;
    reads.named = o != g_GlobalObject && o->count <= 2 &&
                  (array || arguments || routine == reinterpret_cast<void*>(JS_DefaultGetOwnProperty));
    return reads;
}

// The enumerable own properties in the order the object keeps them, an
// accessor giving its getter's result.
void AppendObject(JsonText& out, QBObjectBase* o, int32_t depth) {
    out.Add('{');
    bool first = true;
    const StoredReads reads = StoredReadsOf(o);
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, VALUE_FLAG_ENUMERABLE);
    std::string name;
    int64_t index = -1;
    const RValue* stored = nullptr;
    while (JS_PropertyIterator_NextStored(&it, &name, &index, &stored)) {
        RValue value;
        // A getter's result is the walk's to let go of once written.
        const bool getter = JS_IsAccessorObject(*stored);
        if ((index >= 0 ? reads.elements : reads.named) && !getter) {
            value = *stored;
        } else {
            if (index >= 0) name = std::to_string(index);
            JS_GetProperty(o, value, name.c_str());
            if (JS_IsAccessorObject(value)) {
                RValue accessor = value;
                RValue_InitUndefined(&value);
                JS_CallGetter(o, value, accessor);
            }
        }
        out.Add(first ? " " : ", ", first ? 1 : 2);
        first = false;
        if (index >= 0) {
            out.Add('"');
            AddWhole(out, index);
            out.Add('"');
        } else {
            AppendQuoted(out, name.c_str());
        }
        out.Add(": ", 2);
        AppendValue(out, value, depth);
        if (getter) RValue_Free(&value);
    }
    out.Add(" }", 2);
}

}  // namespace

void JS_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A value that is no object is written as that value.
    JsonText text;
    if (argc > 0) AppendValue(text, args[0], 0);
    else text.Add("null", 4);
    RefString* written = text.Take();
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    result.val.str = written;
    result.kind = VALUE_STRING;
}
