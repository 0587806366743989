// A script string read by character through its measure, against a model of
// the 16-bit decoding table written here: texts of every kind and length
// around the measured size, read whole and read again after growing in
// place (the add's join), with a sequence cut short at the old end that the
// new bytes complete.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Code/VMStringJoin.h"
#include "Files/Support/TextMeasure.h"

namespace {

// Where each character starts, by the lead byte alone: below 0x80 one byte,
// bit 7 set and bit 5 clear two, otherwise three; a sequence the text's end
// cuts short ends there. (The text holds no zero byte.)
std::vector<size_t> ModelStarts(const std::string& bytes) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < bytes.size();) {
        starts.push_back(i);
        const unsigned lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80 ? 1 : (lead & 0x20) ? 3 : 2;
        i += std::min(length, bytes.size() - i);
    }
    return starts;
}

std::string RandomText(std::mt19937& random, size_t bytes, int kind) {
    static const char* const kCharacters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xD0\x96"};
    std::string text;
    while (text.size() < bytes) {
        const uint32_t r = random();
        switch (kind) {
        case 0: text += char('a' + r % 26); break;  // ASCII
        case 1:  // ASCII with two- and three-byte characters
            if (r % 4 == 0) text += kCharacters[(r >> 8) % 4];
            else text += char('0' + r % 10);
            break;
        default: text += char(1 + r % 255); break;  // any bytes: stray, overlong and four-byte leads
        }
    }
    return text;
}

void ExpectReadsAsModel(RefString* record, const std::string& bytes, const char* what) {
    RValue value;
    value.val.v64 = 0;
    value.val.str = record;
    value.flags = 0;
    value.kind = VALUE_STRING;
    ScriptText text(&value);
    const std::vector<size_t> starts = ModelStarts(bytes);
    ASSERT_EQ(text.Bytes(), int32_t(bytes.size())) << what;
    ASSERT_EQ(text.Length(), int32_t(starts.size())) << what;
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    EXPECT_EQ(text.Ascii(), ascii) << what;
    for (size_t p = 0; p < starts.size(); ++p)
        ASSERT_EQ(size_t(text.At(int64_t(p)) - text.Text()), starts[p]) << what << " character " << p;
    for (int64_t past : {int64_t(starts.size()), int64_t(starts.size()) + 7, int64_t(INT32_MAX) + 9})
        EXPECT_EQ(text.At(past), text.Text() + bytes.size()) << what;
    EXPECT_EQ(text.At(-3), text.Text()) << what;
}

TEST(TextMeasure, ReadsEveryKindOfTextAsTheDecodingTableDoes) {
    std::mt19937 random(106);
    for (int kind = 0; kind < 3; ++kind) {
        for (size_t bytes : {0, 1, 17, 255, 256, 257, 1000, 5003}) {
            const std::string text = RandomText(random, bytes, kind);
            RefString* record = RefString_New(text.c_str());
            const std::string what = "kind " + std::to_string(kind) + ", " + std::to_string(bytes) + " bytes";
            ExpectReadsAsModel(record, text, what.c_str());
            // A measured text keeps its measure: read again, the same.
            ExpectReadsAsModel(record, text, what.c_str());
            EXPECT_EQ(record->measure != nullptr, text.size() >= size_t(kMeasuredBytes)) << what;
            RefString_Release(record);
        }
    }
}

TEST(TextMeasure, ATextGrownInPlaceReadsAsTheWholeText) {
    std::mt19937 random(4140);
    for (int kind = 0; kind < 3; ++kind) {
        std::string whole = RandomText(random, 300, kind);
        // Held by one value only: the join grows its own record.
        RefString* record = RefString_New(whole.c_str());
        ExpectReadsAsModel(record, whole, "before growing");
        for (int step = 0; step < 60; ++step) {
            std::string piece = RandomText(random, 1 + random() % 90, kind);
            if (kind == 1 && step % 7 == 3) {
                // The old end cuts a three-byte character short; the piece completes it.
                whole += "\xE2";
                RefString* lead = RefString_New("\xE2");
                RefString* joined = VM_JoinStrings(record, lead, nullptr, nullptr);
                ASSERT_EQ(joined, record);
                RefString_Release(joined);
                RefString_Release(lead);
                ExpectReadsAsModel(record, whole, "cut short");
                piece = "\x82\xAC" + piece;
            }
            whole += piece;
            RefString* more = RefString_New(piece.c_str());
            RefString* joined = VM_JoinStrings(record, more, nullptr, nullptr);
            ASSERT_EQ(joined, record) << "a string nothing else holds grows in place";
            RefString_Release(joined);
            RefString_Release(more);
            const std::string what = "kind " + std::to_string(kind) + " after step " + std::to_string(step);
            ExpectReadsAsModel(record, whole, what.c_str());
        }
        RefString_Release(record);
    }
}

TEST(TextMeasure, AStringHeldElsewhereIsJoinedIntoANewOne) {
    RefString* record = RefString_New(std::string(400, 'a').c_str());
    RefString* more = RefString_New("b");
    RefString_AddRef(record);  // a second holder
    RefString* joined = VM_JoinStrings(record, more, nullptr, nullptr);
    ASSERT_NE(joined, record);
    EXPECT_EQ(std::string(joined->text), std::string(400, 'a') + "b");
    EXPECT_EQ(std::string(record->text), std::string(400, 'a'));
    EXPECT_EQ(record->length, 400);
    RefString_Release(joined);
    RefString_Release(record);
    RefString_Release(record);
    RefString_Release(more);
}

}  // namespace
