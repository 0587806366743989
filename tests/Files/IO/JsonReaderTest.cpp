// The JSON reader against json-c's own tokener, the reference for which
// texts are JSON and what they hold: thousands of texts, well formed and
// broken at random (blanks and comments everywhere, both quotes, trailing
// commas, literals in any case, repeated names, nesting around the depth
// limit, cut short), each read whole by json-c and by the reader, with the
// terminator and without. Both must agree on whether the text is JSON,
// where reading stopped, and every value, in order; and json_decode's map
// of each must be the one it made from json-c's tree.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Files/IO/JsonReader.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

namespace {

// Values as text, the way json-c's tree holds them: a repeated member name
// keeps its first place and its last value; null stays.
struct Node {
    std::string scalar;  // for a scalar: its kind and value
    bool isObject = false, isArray = false;
    std::vector<std::pair<std::string, Node*>> items;
};

class TextBuilder : public JsonBuilder {
public:
    ~TextBuilder() override {
        for (Node* n : m_nodes) delete n;
    }
    void* BeginObject() override { return Make(true); }
    void* BeginArray() override { return Make(false); }
    void Member(void* object, const char* name, JsonRead& value) override {
        auto* o = static_cast<Node*>(object);
        Node* v = Of(value);
        for (auto& item : o->items)
            if (item.first == name) {
                item.second = v;
                return;
            }
        o->items.emplace_back(name, v);
    }
    void Element(void* array, JsonRead& value) override { static_cast<Node*>(array)->items.emplace_back("", Of(value)); }
    void EndObject(void*) override {}
    void EndArray(void*) override {}
    void Release(JsonRead& value) override {
        if (value.kind == JsonRead::kScalar) RValue_Free(&value.scalar);
    }

    std::string Show(JsonRead& value) { return Show(Of(value)); }

private:
    Node* Make(bool object) {
        Node* n = new Node;
        (object ? n->isObject : n->isArray) = true;
        m_nodes.push_back(n);
        return n;
    }
    Node* Of(JsonRead& value) {
        if (value.kind == JsonRead::kObject || value.kind == JsonRead::kArray) return static_cast<Node*>(value.made);
        Node* n = new Node;
        m_nodes.push_back(n);
        n->scalar = value.kind == JsonRead::kNull ? "null" : ScalarText(value.scalar);
        Release(value);
        return n;
    }
    static std::string ScalarText(const RValue& v) {
        if (v.Kind() == VALUE_STRING) return "s:" + std::string(RValue_GetString(&v) ? RValue_GetString(&v) : "");
        uint64_t bits;
        std::memcpy(&bits, &v.val.real, 8);
        return "r:" + std::to_string(bits);
    }
    static std::string Show(const Node* n) {
        if (!n->isObject && !n->isArray) return n->scalar;
        std::string text = n->isObject ? "{" : "[";
        for (const auto& [name, value] : n->items) text += (n->isObject ? name + ":" : "") + Show(value) + ",";
        return text + (n->isObject ? "}" : "]");
    }
    std::vector<Node*> m_nodes;
};

// The same text of json-c's tree, its scalars made values as JSON.parse and
// json_decode make them.
std::string ShowTree(json_object* j) {
    switch (json_object_get_type(j)) {
    case json_type_null: return "null";
    case json_type_object: {
        std::string text = "{";
        json_object_object_foreach(j, key, member) text += std::string(key) + ":" + ShowTree(member) + ",";
        return text + "}";
    }
    case json_type_array: {
        std::string text = "[";
        for (size_t i = 0; i < json_object_array_length(j); ++i) text += ShowTree(json_object_array_get_idx(j, i)) + ",";
        return text + "]";
    }
    case json_type_string: return "s:" + std::string(json_object_get_string(j));
    default: {
        double d = json_object_get_type(j) == json_type_boolean ? (json_object_get_boolean(j) ? 1.0 : 0.0)
                   : json_object_get_type(j) == json_type_int   ? static_cast<double>(json_object_get_int64(j))
                                                                : json_object_get_double(j);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return "r:" + std::to_string(bits);
    }
    }
}

struct Outcome {
    bool ok;
    size_t end;
    std::string value;
    bool operator==(const Outcome& o) const { return ok == o.ok && (!ok || (end == o.end && value == o.value)); }
};

Outcome ByTokener(const std::string& text, bool terminator) {
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_PARSE_DEPTH);
    json_object* j = json_tokener_parse_ex(tok, text.c_str(), int(text.size() + (terminator ? 1 : 0)));
    Outcome o{json_tokener_get_error(tok) == json_tokener_success, json_tokener_get_parse_end(tok), ""};
    if (o.ok) o.value = ShowTree(j);
    json_object_put(j);
    json_tokener_free(tok);
    return o;
}

Outcome ByReader(const std::string& text, bool terminator, size_t piece) {
    TextBuilder builder;
    JsonReadResult r = Json_Read(text.c_str(), text.size(), terminator, JSON_MAX_PARSE_DEPTH, builder, piece);
    Outcome o{r.ok, r.end, ""};
    if (r.ok) o.value = builder.Show(r.value);
    return o;
}

// Random texts near JSON.
class Texts {
public:
    explicit Texts(uint32_t seed) : m_random(seed) {}

    std::string Value(int depth) {
        int pick = Int(0, depth > 4 ? 5 : 7);
        if (pick == 6) return Container(depth, true);
        if (pick == 7) return Container(depth, false);
        return Scalar();
    }
    // A text with its nesting around json-c's depth limit.
    std::string Deep() {
        int n = Int(JSON_MAX_PARSE_DEPTH - 3, JSON_MAX_PARSE_DEPTH + 2);
        std::string open, close;
        for (int i = 0; i < n; ++i) {
            bool object = Int(0, 2) == 0;
            open += object ? "{\"k\":" : "[";
            close = (object ? "}" : "]") + close;
        }
        // An object's last member needs a value.
        std::string inner = Int(0, 1) ? Scalar() : "";
        if (inner.empty() && !open.empty() && open.back() == ':') inner = "[]";
        return Blanks() + open + inner + close + Blanks();
    }
    // Characters changed, taken out or put in at random.
    std::string Break(std::string text) {
        static const char kChars[] = "[]{},:\"'/* \n\t0123-.eE+xtnNI\\";
        for (int k = Int(1, 3); k > 0 && !text.empty(); --k) {
            size_t at = size_t(Int(0, int(text.size()) - 1));
            switch (Int(0, 2)) {
            case 0: text[at] = kChars[Int(0, sizeof kChars - 2)]; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, kChars[Int(0, sizeof kChars - 2)]); break;
            }
        }
        return text;
    }
    std::string Blanks() {
        static const char* const kBlanks[] = {"", "", "", " ", "\n\t", "\r\n  ", "/* c */", "// line\n", " /**/ "};
        return kBlanks[Int(0, 8)];
    }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }

private:
    std::string Scalar() {
        static const char* const kScalars[] = {
            "0", "-0", "12", "01", "-7.25", "1e5", "1E+5", "2.5e-3", "1.", "1.5e+", "-", "1e", "123456789012345678901",
            "9007199254740993", "-1.7976931348623157e308", "1e400", "NaN", "nan", "Infinity", "-Infinity", "infinity",
            "true", "TRUE", "tRuE", "false", "null", "NULL", "nul", "\"\"", "\"ab\"", "'single'", "\"a\\\"b\"",
            "\"\\u00e9\\ud83d\\ude00\"", "\"\\ud800\"", "\"tab\\there\"", "\"\\u0000cut\"", "\"caf\xC3\xA9\"", "\"\\x\"",
            "'it\\'s'", "0x10", ".5", "+1", "123456789012345", "-999999999999999", "1234567890123456", "00", "7x",
            "\"printable ~!#$%&()*+,-./:;<=>?@[]^_`{|}\"", "\"\x7f\"", "\"\x1f\""};
        return Blanks() + kScalars[Int(0, int(sizeof kScalars / sizeof *kScalars) - 1)] + Blanks();
    }
    std::string Container(int depth, bool object) {
        std::string text = Blanks() + (object ? "{" : "[");
        int n = Int(0, 4);
        for (int i = 0; i < n; ++i) {
            if (i > 0) text += Blanks() + ",";
            if (object) {
                static const char* const kNames[] = {"\"a\"", "\"b\"", "'a'", "\"\"", "\"k\\u00e9\"", "\"a\"", "\"0\"",
                                                     "\"a b~\"", "\"t\x01\""};
                text += Blanks() + kNames[Int(0, 8)] + Blanks() + ":";
            }
            text += Value(depth + 1);
        }
        if (n > 0 && Int(0, 5) == 0) text += ",";  // a trailing comma
        return text + Blanks() + (object ? "}" : "]") + Blanks();
    }
    std::mt19937 m_random;
};

// json_decode's map of a text, as json_encode writes it, made by the reader
// and made from json-c's tree (its object, or {"default": its array}); ""
// when the text is not one json_decode reads.
std::string DecodedByReader(const std::string& text) {
    int32_t map = Json_DecodeText(text.c_str(), text.size());
    if (map < 0) return "";
    char* encoded = DsMap_ToJsonText(map);
    std::string out = encoded ? encoded : "";
    MEM_FREE(encoded);
    DsMap_Destroy(map);
    return out;
}
std::string DecodedFromTree(const std::string& text) {
    json_object* tree = Json_ParseWhole(text.c_str());
    if (!tree || (json_object_get_type(tree) != json_type_object && json_object_get_type(tree) != json_type_array)) {
        json_object_put(tree);
        return "";
    }
    if (json_object_get_type(tree) == json_type_array) {
        json_object* wrapped = json_object_new_object();
        json_object_object_add(wrapped, "default", tree);
        tree = wrapped;
    }
    int32_t map = Json_ToDsMap(tree);
    json_object_put(tree);
    char* encoded = DsMap_ToJsonText(map);
    std::string out = encoded ? encoded : "";
    MEM_FREE(encoded);
    DsMap_Destroy(map);
    return out;
}

TEST(JsonReader, ReadsWhatJsonCReadsAndNothingElse) {
    Texts texts(20260101);
    std::vector<std::string> cases = {"", " ", "[", "{", "[1]", "[1] 2", "[1]  ", "1 2", "[1,2,]", "[,1]", "{\"a\":1,}",
                                      "{'a':'b'}", "[1 2]", "/*c*/[1]", "[1] /*", "[1] //x", "[1] /", "[1] /x",
                                      "[1.5e+]", "[0x10]", "[-]", "{\"a\"}", "{a:1}", "[1]x", "{\"a\":1,\"a\":null}",
                                      "{\"a\":{\"b\":1},\"c\":2,\"a\":3}", "[\"\\u0000x\"]", "[tRuE,nULL,NaN,-Infinity]"};
    for (int i = 0; i < 3000; ++i) cases.push_back(texts.Value(0));
    for (int i = 0; i < 3000; ++i) cases.push_back(texts.Break(texts.Value(0)));
    for (int i = 0; i < 400; ++i) cases.push_back(texts.Deep());
    for (int i = 0; i < 400; ++i) cases.push_back(texts.Break(texts.Deep()));
    int json = 0;
    for (const std::string& text : cases) {
        for (bool terminator : {true, false}) {
            Outcome expected = ByTokener(text, terminator);
            // Walked whole, read in pieces of a few bytes (some values whole,
            // some walked), and as the runner reads.
            for (size_t piece : {size_t(0), size_t(7), kJsonReadPiece}) {
                Outcome got = ByReader(text, terminator, piece);
                EXPECT_TRUE(got == expected)
                    << (terminator ? "with" : "without") << " the terminator, pieces of " << piece << ": [" << text
                    << "]\njson-c: " << expected.ok << " end " << expected.end << " " << expected.value
                    << "\nreader: " << got.ok << " end " << got.end << " " << got.value;
            }
            json += expected.ok;
        }
        // json_decode's maps: members in their first place with their last
        // value, null members left out, null elements 0, nesting kept.
        EXPECT_EQ(DecodedByReader(text), DecodedFromTree(text)) << "[" << text << "]";
        if (HasFailure()) break;
    }
    DsTables_FreeAll();
    // Well-formed and broken texts both, in numbers.
    EXPECT_GT(json, 4000);
    EXPECT_GT(int(cases.size()) * 2 - json, 2000);
}

}  // namespace
