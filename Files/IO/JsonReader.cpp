#include "Files/IO/JsonReader.h"

#include <json-c/json.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// json-c's blanks; a comment counts as one (the tokener's lenient default).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Reader {
public:
    Reader(const char* text, size_t length, bool withTerminator, int32_t depthLimit, size_t piece, JsonBuilder& builder)
        : m_text(text), m_length(length), m_limit(length + (withTerminator ? 1 : 0)), m_depthLimit(depthLimit),
          m_piece(piece), m_withTerminator(withTerminator), m_builder(builder),
          m_tokener(json_tokener_new_ex(depthLimit)) {}
    ~Reader() {
        if (m_tokener) json_tokener_free(m_tokener);
        for (json_tokener* t : m_pieceTokeners)
            if (t) json_tokener_free(t);
        for (RefString* string : m_strings) RefString_ReleaseOrNull(string);
    }

    JsonReadResult Read() {
        JsonReadResult r;
        if (!m_tokener) return r;
        const bool container = EatBlanks() == kBlanks && m_pos < m_limit && (At(m_pos) == '[' || At(m_pos) == '{');
        if (!container) {
            // A text that is no array or object is json-c's to read whole.
            m_pos = 0;
            r.ok = Scalar(&r.value) != kFailed;
            r.end = m_pos;
            return r;
        }
        Step step = Value(0, &r.value);
        // Blanks and comments behind the value go with it; anything else is
        // where the tokener stopped.
        if (step == kDone) {
            Blanks behind = EatBlanks();
            if (behind == kBadBlanks) {
                m_builder.Release(r.value);
                r.value = JsonRead{};
                return r;
            }
        }
        r.ok = step != kFailed;
        r.end = m_pos;
        return r;
    }

private:
    // How reading a value went. json-c has one quirk the walk keeps: a
    // comment that runs into the terminator right after a value ends the
    // reading there, and that value, however deep, is the text's (kCut).
    enum Step { kFailed, kDone, kCut };
    enum Blanks { kBlanks, kBadBlanks, kCutBlanks };

    // The terminating zero reads as a character of the text when it is part of it.
    char At(size_t i) const { return i < m_length ? m_text[i] : '\0'; }

    // Past blanks and comments. A comment that does not end runs to the end
    // of the text, and is read whole only when the terminator is read
    // (kCutBlanks); a '/' that begins no comment is an error.
    Blanks EatBlanks() {
        while (m_pos < m_limit) {
            const char c = At(m_pos);
            if (IsBlank(c)) {
                ++m_pos;
                continue;
            }
            if (c != '/') return kBlanks;
            if (m_pos + 1 >= m_limit) return kBadBlanks;
            const char next = At(m_pos + 1);
            size_t close = std::string::npos;
            if (next == '*') {
                close = CommentEnd(m_pos + 2);
            } else if (next == '/') {
                const void* at = m_pos + 2 < m_length ? std::memchr(m_text + m_pos + 2, '\n', m_length - m_pos - 2) : nullptr;
                if (at) close = static_cast<size_t>(static_cast<const char*>(at) - m_text) + 1;
            } else {
                return kBadBlanks;
            }
            if (close == std::string::npos) {
                if (!m_withTerminator) return kBadBlanks;
                m_pos = m_limit;
                return kCutBlanks;
            }
            m_pos = close;
        }
        return kBlanks;
    }
    // Past the "*/" that ends a comment whose text begins at i, as json-c
    // finds it: a '*' is followed by '/' or by a character that is passed
    // over whatever it is (so "**/" ends nothing); npos when none does.
    size_t CommentEnd(size_t i) const {
        while (i < m_length) {
            const void* star = std::memchr(m_text + i, '*', m_length - i);
            if (!star) break;
            const size_t at = static_cast<size_t>(static_cast<const char*>(star) - m_text);
            if (at + 1 >= m_length) break;
            if (m_text[at + 1] == '/') return at + 2;
            i = at + 2;
        }
        return std::string::npos;
    }
    bool EatBlanksBeforeMore() { return EatBlanks() == kBlanks && m_pos < m_limit; }

    // A number, string or literal at the position, read by json-c (which
    // also passes the blanks behind it).
    json_object* ReadByTokener(bool* ok) {
        json_tokener_reset(m_tokener);
        const size_t left = m_limit - m_pos;
        json_object* value = json_tokener_parse_ex(m_tokener, m_text + m_pos, left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left));
        *ok = json_tokener_get_error(m_tokener) == json_tokener_success;
        if (*ok) m_pos += json_tokener_get_parse_end(m_tokener);
        return value;
    }

    // The commonest tokens of game data read here, where json-c would be
    // asked for each and make (and free) an object of it: a name or string
    // in double quotes of printable ASCII without escapes, and a whole number of at
    // most 15 digits (no "-0") that a blank, comma or closing bracket ends.
    // json-c reads both as their bytes and their exact value; any other
    // token (escapes, other bytes, fractions, exponents, what json-c's
    // leniency takes) is json-c's to read. False, with nothing read, for those.
    bool PlainName(std::string* name) {
        if (At(m_pos) != '"') return false;
        size_t end = m_pos + 1;
        for (; end < m_length; ++end) {
            const unsigned char c = static_cast<unsigned char>(m_text[end]);
            if (c == '"') break;
            if (c < 0x20 || c > 0x7E || c == '\\') return false;
        }
        if (end >= m_length) return false;
        name->assign(m_text + m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        return true;
    }
    bool PlainString(JsonRead* out) {
        std::string text;
        if (!PlainName(&text)) return false;
        out->kind = JsonRead::kScalar;
        RValue_InitUndefined(&out->scalar);
        out->scalar.val.str = String(text.c_str());
        out->scalar.kind = VALUE_STRING;
        return true;
    }
    bool PlainWhole(JsonRead* out) {
        size_t at = m_pos;
        const bool negative = At(at) == '-';
        if (negative) ++at;
        const size_t first = at;
        int64_t whole = 0;
        while (at < m_length && at - first < 16 && m_text[at] >= '0' && m_text[at] <= '9')
            whole = whole * 10 + (m_text[at++] - '0');
        const size_t digits = at - first;
        if (digits == 0 || digits > 15 || (digits > 1 && m_text[first] == '0') || (negative && whole == 0)) return false;
        if (at >= m_length) return false;
        const char next = m_text[at];
        if (!IsBlank(next) && next != ',' && next != '}' && next != ']') return false;
        out->kind = JsonRead::kScalar;
        RValue_InitReal(&out->scalar, static_cast<double>(negative ? -whole : whole));
        m_pos = at;
        return true;
    }

    // A value json-c read, as the builder makes it.
    bool Made(json_object* value, JsonRead* out) {
        switch (json_object_get_type(value)) {
        case json_type_null: out->kind = JsonRead::kNull; return true;
        case json_type_boolean:
            out->kind = JsonRead::kScalar;
            RValue_InitReal(&out->scalar, json_object_get_boolean(value) ? 1.0 : 0.0);
            return true;
        case json_type_double:
            out->kind = JsonRead::kScalar;
            RValue_InitReal(&out->scalar, json_object_get_double(value));
            return true;
        case json_type_int:
            out->kind = JsonRead::kScalar;
            RValue_InitReal(&out->scalar, static_cast<double>(json_object_get_int64(value)));
            return true;
        case json_type_string:
            out->kind = JsonRead::kScalar;
            RValue_InitUndefined(&out->scalar);
            out->scalar.val.str = String(json_object_get_string(value));
            out->scalar.kind = VALUE_STRING;
            return true;
        case json_type_object: {
            out->kind = JsonRead::kObject;
            out->made = m_builder.BeginObject();
            // json-c's object: each name once, in its first place, with its last value.
            json_object_object_foreach(value, name, member) {
                JsonRead item;
                Made(member, &item);
                m_builder.Member(out->made, name, item);
            }
            m_builder.EndObject(out->made);
            return true;
        }
        case json_type_array: {
            out->kind = JsonRead::kArray;
            out->made = m_builder.BeginArray();
            for (size_t i = 0, n = json_object_array_length(value); i < n; ++i) {
                JsonRead item;
                Made(json_object_array_get_idx(value, i), &item);
                m_builder.Element(out->made, item);
            }
            m_builder.EndArray(out->made);
            return true;
        }
        }
        return false;
    }

    // The tokener passed a comment into the terminator behind the value.
    Step Behind() const { return m_withTerminator && m_pos >= m_limit ? kCut : kDone; }

    Step Scalar(JsonRead* out) {
        bool ok = false;
        json_object* value = ReadByTokener(&ok);
        // A container is not where a scalar begins.
        ok = ok && json_object_get_type(value) != json_type_object && json_object_get_type(value) != json_type_array;
        if (ok) Made(value, out);
        json_object_put(value);
        return ok ? Behind() : kFailed;
    }

    // An array or object that json-c reads whole within a piece of the text
    // is taken from its tree, which the piece keeps small: json-c is asked
    // once for it rather than for every value in it. False, with nothing
    // read, when the piece ends inside it.
    bool WholePiece(int32_t depth, JsonRead* out, Step* step) {
        json_tokener*& tokener = m_pieceTokeners[size_t(depth)];
        // Its nesting counts from here: the depth limit less this depth.
        if (!tokener) tokener = json_tokener_new_ex(m_depthLimit - depth);
        if (!tokener) return false;
        json_tokener_reset(tokener);
        const size_t left = m_limit - m_pos;
        const size_t piece = left < m_piece ? left : m_piece;
        json_object* value = json_tokener_parse_ex(tokener, m_text + m_pos, int(piece));
        const json_tokener_error error = json_tokener_get_error(tokener);
        if (error != json_tokener_success) {
            // A tokener left in the middle of a value keeps some of its state
            // through a reset (half an escape): the next piece gets a new one.
            json_tokener_free(tokener);
            tokener = nullptr;
            if (error == json_tokener_continue) return false;
            *step = kFailed;
            return true;
        }
        m_pos += json_tokener_get_parse_end(tokener);
        Made(value, out);
        json_object_put(value);
        *step = Behind();
        return true;
    }

    // A string value, shared with the last of the same short text: game
    // data repeats its words ("red", "idle") in record after record. A
    // table of the last short strings by hash; a text that differs takes
    // the place.
    RefString* String(const char* text) {
        const size_t length = std::strlen(text);
        if (length > kShortString) return RefString_New(text);
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
        RefString*& kept = m_strings[hash & (kSharedStrings - 1)];
        if (!kept || size_t(kept->length) != length || std::memcmp(kept->text, text, length) != 0) {
            RefString_ReleaseOrNull(kept);
            kept = RefString_New(text);
        }
        return RefString_AddRef(kept);
    }
    static constexpr size_t kShortString = 24;
    static constexpr size_t kSharedStrings = 512;

    // A value nested `depth` deep (the whole text's value is 0): json-c
    // reads no value at its depth limit.
    Step Value(int32_t depth, JsonRead* out) {
        if (!EatBlanksBeforeMore() || depth >= m_depthLimit) return kFailed;
        const char c = At(m_pos);
        if (c != '[' && c != '{') return (c == '"' ? PlainString(out) : PlainWhole(out)) ? kDone : Scalar(out);
        Step step = kFailed;
        if (m_piece > 0 && WholePiece(depth, out, &step)) return step;
        return Container(depth, c == '{', out);
    }

    // The container is given up; the value it read last, when given, is
    // the text's (a cut).
    Step GiveUp(JsonRead* container, JsonRead* last) {
        m_builder.Release(*container);
        *container = JsonRead{};
        if (!last) return kFailed;
        *container = *last;
        return kCut;
    }

    // An array, or an object (its members' names are strings in either
    // quote, read by json-c); after each item a separator, then the end (a
    // comma before the end is allowed) or more.
    Step Container(int32_t depth, bool object, JsonRead* out) {
        const char close = object ? '}' : ']';
        ++m_pos;
        out->kind = object ? JsonRead::kObject : JsonRead::kArray;
        out->made = object ? m_builder.BeginObject() : m_builder.BeginArray();
        if (!EatBlanksBeforeMore()) return GiveUp(out, nullptr);
        if (At(m_pos) == close) {
            ++m_pos;
        } else {
            for (;;) {
                std::string name;
                if (object) {
                    const char quote = At(m_pos);
                    if (quote != '"' && quote != '\'') return GiveUp(out, nullptr);
                    bool ok = PlainName(&name);
                    if (!ok) {
                        json_object* text = ReadByTokener(&ok);
                        ok = ok && json_object_get_type(text) == json_type_string;
                        if (ok) name = json_object_get_string(text);
                        json_object_put(text);
                    }
                    if (!ok || !EatBlanksBeforeMore() || At(m_pos) != ':') return GiveUp(out, nullptr);
                    ++m_pos;
                }
                JsonRead item;
                Step step = Value(depth + 1, &item);
                if (step == kFailed) return GiveUp(out, nullptr);
                Blanks behind = step == kCut ? kCutBlanks : EatBlanks();
                if (behind == kCutBlanks) return GiveUp(out, &item);
                if (behind == kBadBlanks || m_pos >= m_limit) {
                    m_builder.Release(item);
                    return GiveUp(out, nullptr);
                }
                if (object) m_builder.Member(out->made, name.c_str(), item);
                else m_builder.Element(out->made, item);
                if (At(m_pos) == close) {
                    ++m_pos;
                    break;
                }
                if (At(m_pos) != ',') return GiveUp(out, nullptr);
                ++m_pos;
                if (!EatBlanksBeforeMore()) return GiveUp(out, nullptr);
                if (At(m_pos) == close) {
                    ++m_pos;
                    break;
                }
            }
        }
        if (object) m_builder.EndObject(out->made);
        else m_builder.EndArray(out->made);
        return kDone;
    }

    const char* m_text;
    size_t m_length;
    size_t m_limit;
    int32_t m_depthLimit;
    size_t m_piece;
    bool m_withTerminator;
    JsonBuilder& m_builder;
    json_tokener* m_tokener;
    size_t m_pos = 0;
    // A tokener for pieces read whole at each depth (made when first needed).
    std::vector<json_tokener*> m_pieceTokeners = std::vector<json_tokener*>(size_t(m_depthLimit > 0 ? m_depthLimit : 0), nullptr);
    std::vector<RefString*> m_strings = std::vector<RefString*>(kSharedStrings, nullptr);
};

}  // namespace

JsonReadResult Json_Read(const char* text, size_t length, bool withTerminator, int32_t depthLimit,
                         JsonBuilder& builder, size_t piece) {
    Reader reader(text ? text : "", text ? length : 0, withTerminator, depthLimit, piece, builder);
    return reader.Read();
}
