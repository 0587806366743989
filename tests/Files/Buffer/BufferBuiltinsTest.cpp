// The buffer builtins against Python's struct, base64 and hashlib; saves and
// loads of ranges; argument checks; and a sweep of hostile offsets and
// sizes that must stay inside every buffer (the sanitizer build watches).
#include <cstdint>
#include <sstream>

#include "Files/Buffer/BufferSurface.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IOTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// Runs the buffer builtins by name through Call and checks the answer, the stored bytes and the
// reported message. A buffer is created first; its index comes back as a real, goes into later
// calls, and leads through Buffer_Get to the bytes themselves. Two tests write a Python script,
// run it, and read its output token by token in the order of the C++ case table, so script and
// table have to change together. The surface and vertex tests install fake hooks that are global,
// and take them out again at the end.
class BufferBuiltinsTest : public SaveAreaFixture {
protected:
    // Two lowercase digits a byte, high half first, so 0x0A becomes "0a" and leading zeros stay.
    // That is the form Python's bytes.hex() prints, which lets the strings be compared directly. A
    // count of 0 gives an empty string.
    static std::string Hex(const uint8_t* bytes, int32_t n) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (int32_t i = 0; i < n; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        return out;
    }
    // Covers the used size, not the whole storage; a check on untouched bytes behind it has to
    // call Hex with m_Size. The index must name a live buffer, because the pointer from Buffer_Get
    // is used without a check.
    static std::string HexOf(double buffer) {
        IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
        return Hex(b->GetDataPtr(), b->GetUsedSize());
    }
};

TEST_F(BufferBuiltinsTest, TypedWritesAndReadsMatchPythonStruct) {
    // The type number goes to buffer_write as it stands and is also the key into the script's fmt
    // and bits tables, so a new type needs an entry or a branch there as well.
    struct Case {
        int type;
        V value;
    };
    // Values sit at and beyond the limits of their type: 255.9 loses its fraction and stores 255,
    // 300 stores 300 - 256 = 44, and 4294967301 is 2^32 + 5 and stores 5. The number for type 13
    // has to stay last. Python prints no hex for it, so its line holds the single token "-", and
    // any row after it would be read one token out of step.
    const std::vector<Case> cases = {
        {1, V(0.0)}, {1, V(255.9)}, {1, V(300.0)}, {1, V(-1.0)},
        {2, V(-128.0)}, {2, V(127.0)}, {2, V(200.0)}, {2, V(-3.7)},
        {3, V(65535.0)}, {3, V(70000.0)}, {3, V(-2.0)},
        {4, V(-32768.0)}, {4, V(40000.0)}, {4, V(-2.9)},
        {5, V(4294967295.0)}, {5, V(-1.0)}, {5, V(4294967301.0)},
        {6, V(-2147483648.0)}, {6, V(2147483647.0)}, {6, V(-123456.7)},
        {8, V(0.1)}, {8, V(-1e30)}, {8, V(3.5)},
        {9, V(-1.0 / 3.0)}, {9, V(1e300)},
        {10, V(0.6)}, {10, V(0.5)}, {10, V::Bool(true)},
        {11, V("text")}, {11, V("")}, {11, V("\xC3\xA9t\xC3\xA9")},
        {12, V(1.5)}, {12, V(-7.25)},
        {13, V("raw")}, {13, V(2.0)},
    };
    std::ostringstream python;
    // 17 significant digits carry a double through text without loss. With the default of 6, -1/3
    // would reach Python as another number and its f64 bytes would differ.
    python.precision(17);
    python << "import struct, math\nfmt = {1:'<B',2:'<b',3:'<H',4:'<h',5:'<I',6:'<i',8:'<f',9:'<d',12:'<d'}\n"
              "bits = {1:8,2:8,3:16,4:16,5:32,6:32}\ncases = [\n";
    for (const Case& c : cases) {
        // The text is pasted between single quotes without escaping, so a case holding a quote or
        // a backslash would break the script.
        if (c.value.v.Kind() == VALUE_STRING) python << "(" << c.type << ", '" << c.value.Str() << "'),\n";
        else python << "(" << c.type << ", " << c.value.v.val.real << "),\n";
    }
    // Integers are cut to their width by a mask and then given a sign. For type 2 and 200, n is
    // 200, which is at least 128, so it becomes 200 - 256 = -56 and packs as c8. The lower case
    // test works because struct writes signed formats in small letters. Each value prints its hex
    // and the number read back, or "-" where no struct format exists.
    python << "]\nfor t, v in cases:\n"
              "    if t in bits:\n"
              "        n = int(math.trunc(v)) & ((1 << bits[t]) - 1)\n"
              "        if fmt[t].islower() and n >= 1 << (bits[t] - 1): n -= 1 << bits[t]\n"
              "        b = struct.pack(fmt[t], n)\n"
              "    elif t == 10: b = bytes([1 if v > 0.5 else 0])\n"
              "    elif t == 11: b = v.encode() + b'\\0'\n"
              "    elif t == 13: b = v.encode() if isinstance(v, str) else b''\n"
              "    else: b = struct.pack(fmt[t], v)\n"
              "    back = struct.unpack(fmt[t], b)[0] if t in fmt else None\n"
              "    print(b.hex(), repr(float(back)) if back is not None else '-')\n";
    std::string reference = Python(python.str());
    if (reference == "SKIP") GTEST_SKIP();
    std::istringstream lines(reference);
    for (const Case& c : cases) {
        std::string expectedHex, expectedBack;
        lines >> expectedHex >> expectedBack;
        if (expectedHex == "-") expectedHex.clear();
        // A fresh grow buffer of one byte for each value: the hex starts at offset 0, and wider
        // types have to grow the storage before they fit.
        double buffer = Call("buffer_create", {1.0, 1.0, 1.0}).Real();
        double code = Call("buffer_write", {buffer, double(c.type), c.value}).Real();
        // Type 13 refuses a number silently, while type 11 reports a wrong type for the same
        // mistake, as the table in ArgumentChecksAndMessages shows.
        if (c.type == 13 && c.value.v.Kind() != VALUE_STRING) {
            EXPECT_EQ(code, -1);  // no message, nothing written
            EXPECT_EQ(TakeLastError(), "");
            continue;
        }
        ASSERT_EQ(code, 0) << c.type;
        std::string hex = HexOf(buffer);
        // Only the leading bytes are compared, so used bytes after the value would not matter. Too
        // few bytes still fail, since substr then gives a string shorter than the reference.
        EXPECT_EQ(hex.substr(0, expectedHex.size()), expectedHex) << "type " << c.type << " value " << c.value.v.val.real;
        // The write left the position behind the value; without going back to 0 the read would
        // begin after it.
        Call("buffer_seek", {buffer, 0.0, 0.0});
        // Type 13 stores no zero byte and is read back as type 11, which ends at a zero byte or at
        // the used size.
        V back = Call("buffer_read", {buffer, double(c.type == 13 ? 11 : c.type)});
        if (expectedBack != "-") {
            EXPECT_DOUBLE_EQ(back.v.val.real, std::stod(expectedBack)) << "type " << c.type;
        }
        // Python gives "-" for the bool type, so its read is checked here. The limit is strict:
        // 0.6 stores 1 and 0.5 stores 0.
        if (c.type == 10) {
            EXPECT_EQ(back.Real(), c.value.v.val.real > 0.5 ? 1 : 0);
        }
        if (c.type == 11 || c.type == 13) {
            EXPECT_EQ(back.Str(), c.value.Str());
        }
        Call("buffer_delete", {buffer});
    }
}

TEST_F(BufferBuiltinsTest, AlignmentWrapGrowthCopyAndFill) {
    // For type 11 the value is ignored and the text "AB" is written in its place.
    struct Write {
        double type;
        double value;
        double code;  // what buffer_write answers
    };
    struct Case {
        double size, kind, alignment;
        std::vector<Write> writes;
        const char* hex;  // the whole buffer afterwards
        double tell;
    };
    // In the first row the u8 ends at 1, the u32 fills 4 to 7 and the u16 ends at 10. The f64
    // would need 12 to 19 in 16 bytes and is refused, yet the position stays at the aligned 12. In
    // the ring the third value lies at 8, 9, 0 and 1, and the fifth, at 6 to 9, overwrites its
    // first two bytes.
    const Case cases[] = {
        // u8 at 0, u32 aligned to 4, u16 at 8; an f64 aligned to 12 has no room.
        {16, 0, 4, {{1, 1, 0}, {5, 2, 0}, {3, 3, 0}, {9, 4, -2}}, "01000000020000000300000000000000", 12},
        // A grow buffer of one byte doubles to 2, 4 and 8 for a u32 at 1.
        {1, 1, 1, {{1, 0xAA, 0}, {5, 0x04030201, 0}}, "aa01020304000000", 5},
        // A ring of 10 with alignment 4: five u32 stay on stream positions
        // 0, 4, 8, 12 and 16; the third wraps round the end.
        {10, 2, 4, {{5, 1, 0}, {5, 2, 0}, {5, 3, 0}, {5, 4, 0}, {5, 5, 0}}, "00000400000005000000", 0},
        // Texts are aligned too and carry their zero byte.
        {8, 0, 2, {{1, 9, 0}, {11, 0, 0}}, "0900414200000000", 5},
    };
    for (const Case& c : cases) {
        double b = Call("buffer_create", {c.size, c.kind, c.alignment}).Real();
        for (const Write& w : c.writes) {
            V value = w.type == 11 ? V("AB") : V(w.value);
            EXPECT_EQ(Call("buffer_write", {b, w.type, value}).Real(), w.code) << c.hex;
        }
        IBuffer* buffer = Buffer_Get(static_cast<int32_t>(b));
        // Takes m_Size rather than the used size, so that bytes no write touched are compared as
        // well.
        EXPECT_EQ(Hex(buffer->GetDataPtr(), buffer->m_Size), c.hex);
        EXPECT_EQ(Call("buffer_tell", {b}).Real(), c.tell) << c.hex;
    }

    // Fill: elements only at aligned positions, zeros between them.
    double fill = Call("buffer_create", {10.0, 0.0, 4.0}).Real();
    // The marker at 0 lies before the filled range and must survive.
    Call("buffer_poke", {fill, 0.0, 1.0, 0xEE});
    // The range is 1 to 9. With alignment 4 the u16 goes to 4 and 8, low byte first as cd ab, and
    // bytes 1 to 3 and 6 to 7 become zero.
    Call("buffer_fill", {fill, 1.0, 3.0, double(0xABCD), 9.0});
    EXPECT_EQ(HexOf(fill), "ee000000cdab0000cdab");
    // Copy into a grow buffer grows it; into a ring it wraps.
    double source = Call("buffer_create", {8.0, 0.0, 1.0}).Real();
    // The source holds the letters A to H, 0x41 to 0x48, so a hex digit pair tells which source
    // offset it came from.
    for (int i = 0; i < 8; ++i) Call("buffer_poke", {source, double(i), 1.0, double('A' + i)});
    double grow = Call("buffer_create", {2.0, 1.0, 1.0}).Real();
    // C to F land at 3 to 6. The buffer grows from 2 to 7 bytes and the gap in front of the copy
    // reads as zeros.
    Call("buffer_copy", {source, 2.0, 4.0, grow, 3.0});
    EXPECT_EQ(HexOf(grow), "00000043444546");
    double ring = Call("buffer_create", {4.0, 2.0, 1.0}).Real();
    Call("buffer_copy", {source, 0.0, 6.0, ring, 3.0});
    EXPECT_EQ(HexOf(ring), "46434445");  // A at 3, then B C D, E at 3 again, F at 0
    double fixed = Call("buffer_create", {4.0, 0.0, 1.0}).Real();
    // The size is cut twice: from 100 to the three bytes left after offset 5, then to the two
    // bytes of room after offset 2, which leaves F and G.
    Call("buffer_copy", {source, 5.0, 100.0, fixed, 2.0});
    EXPECT_EQ(HexOf(fixed), "00004647");
}

TEST_F(BufferBuiltinsTest, ArgumentChecksAndMessages) {
    // The second creation takes over the freed index, so the name a stands for a live fixed buffer
    // of 4 bytes throughout the table and the checks after it.
    double a = Call("buffer_create", {4.0, 0.0, 1.0}).Real();
    Call("buffer_delete", {a});
    EXPECT_EQ(Call("buffer_create", {4.0, 0.0, 1.0}).Real(), a);  // the same index again

    struct Case {
        const char* builtin;
        std::vector<V> args;
        const char* message;
    };
    // Rows differ from a valid call in the one argument under test, so that no earlier check
    // answers first. An Int32 size and a Bool type number are refused too: a value that could be
    // converted to a real is not enough. The indices 77, 50 and 60 must stay unused.
    const std::vector<Case> cases = {
        {"buffer_create", {0.0, 0.0, 1.0}, "buffer_create: Illegal size"},
        {"buffer_create", {4.0, 0.0, 1025.0}, "buffer_create: Illegal alignment size"},
        {"buffer_create", {4.0, 0.0}, "buffer_create: Illegal argument count"},
        {"buffer_create", {V::Int32(4), 0.0, 1.0}, "buffer_create: Illegal argument type"},
        {"buffer_create", {4.0, 9.0, 1.0}, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
        {"buffer_write", {a, 11.0, 5.0}, "Wrong csl type for buffer type"},
        {"buffer_write", {a, 1.0, "x"}, "Wrong csl type for buffer type"},
        {"buffer_write", {77.0, 1.0, 1.0}, "Illegal Buffer Index"},
        {"buffer_read", {a, V::Bool(true)}, "Illegal argument type"},
        {"buffer_copy", {a, 0.0, 1.0, a, 0.0}, "Source and Destination buffers can't be the same"},
        {"buffer_copy", {a, 0.0, 1.0, 50.0, 0.0}, "Illegal Source Buffer Index"},
        {"buffer_get_address", {60.0}, "buffer_get_address: Illegal Buffer Index"},
        {"buffer_get_surface", {a, 1.0, 0.0, 0.0, 0.0}, "Error in buffer_get_surface(): surface does not exist"},
        {"buffer_set_surface", {a, 1.0, 0.0}, "Error in buffer_set_surface(): Illegal argument count"},
        {"buffer_load", {"nothing.bin"}, "Cannot load buffer file"},
        {"buffer_resize", {a, 0.0}, "buffer_resize: Illegal size"},
    };
    for (const Case& c : cases) {
        Call(c.builtin, c.args);
        EXPECT_TRUE(Reported(c.message)) << c.builtin << ": " << c.message;
    }
    // A refused creation answers -1, never an index.
    EXPECT_EQ(Call("buffer_create", {4.0, 9.0, 1.0}).Real(), -1);
    // Drops the message of the refused creation, so that it cannot be taken for the message of a
    // later call.
    TakeLastError();
    // A read past the end of a fixed buffer.
    Call("buffer_seek", {a, 0.0, 3.0});
    // From position 3 only one of the four bytes of a u32 is left. The read answers 0 and, as the
    // tell below shows, does not move the position.
    EXPECT_EQ(Call("buffer_read", {a, 5.0}).Real(), 0);
    EXPECT_TRUE(Reported("Attempting to read from outside the buffer, returning 0"));
    EXPECT_EQ(Call("buffer_tell", {a}).Real(), 3);
    EXPECT_EQ(Call("buffer_sizeof", {9.0}).Real(), 8);
    // Still 4, so the refused buffer_resize to 0 in the table changed nothing.
    EXPECT_EQ(Call("buffer_get_size", {a}).Real(), 4);
    V address = Call("buffer_get_address", {a});
    EXPECT_EQ(address.v.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(address.v.val.ptr, Buffer_Get(static_cast<int32_t>(a))->GetDataPtr());
    // A buffer in use cannot be deleted.
    Buffer_Get(static_cast<int32_t>(a))->m_UseCount = 1;
    // The use count was raised by hand. The delete must leave the buffer registered, since the
    // next Buffer_Get result is used without a check when the count goes back to 0.
    Call("buffer_delete", {a});
    EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
    Buffer_Get(static_cast<int32_t>(a))->m_UseCount = 0;
    // Deleting an unknown index is silent, unlike asking for the address of one.
    Call("buffer_delete", {999.0});
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(BufferBuiltinsTest, Base64AndDigestsMatchPython) {
    // 1000 bytes: i * 7 + 3, in a fixed buffer and a wrap buffer.
    double fixed = Call("buffer_create", {1000.0, 0.0, 1.0}).Real();
    double wrap = Call("buffer_create", {1000.0, 2.0, 1.0}).Real();
    for (int i = 0; i < 1000; ++i) {
        // The step 7 has no factor in common with 256, so the pattern goes through all byte values
        // before it repeats, and a range that starts a few bytes off gives other data. The script
        // builds the same bytes from the same formula.
        Call("buffer_poke", {fixed, double(i), 1.0, double((i * 7 + 3) & 255)});
        Call("buffer_poke", {wrap, double(i), 1.0, double((i * 7 + 3) & 255)});
    }
    struct Range {
        double offset;
        double size;
    };
    // The same range means two things. For {990, 50} the fixed buffer gives its last 10 bytes,
    // while the ring gives 990 to 999 and then 0 to 39. For {-5, 20} the fixed buffer starts at 0
    // and the ring at 995. For {5000, 10} the fixed buffer gives only its last byte and the ring
    // starts at 0. {900, 2500} goes round the ring more than twice.
    const Range ranges[] = {{0, -1}, {0, 0}, {10, 100}, {999, 1}, {990, 50}, {-5, 20}, {5000, 10}, {900, 2500}};
    std::ostringstream script;
    // The function ring repeats the data often enough to slice it in one go: for offset 900 and
    // size 2500 it makes 2 + 2 = 4 copies, 4000 bytes, and the slice ends at 3400. Python's %
    // gives a result of 0 or more for a negative offset, so -5 becomes 995.
    script << "import base64, hashlib\ndata = bytes((i * 7 + 3) & 255 for i in range(1000))\n"
              "def clamp(o, s):\n"
              "    s = len(data) if s < 0 else s\n"
              "    o = max(0, min(o, len(data) - 1))\n"
              "    return data[o:o + min(s, len(data) - o)]\n"
              "def ring(o, s):\n"
              "    s = len(data) if s < 0 else s\n"
              "    o %= len(data)\n"
              "    return (data * (2 + s // len(data)))[o:o + s]\n"
              "for o, s in [";
    for (const Range& r : ranges) script << "(" << r.offset << "," << r.size << "),";
    // An empty encoding prints as "=" so that the line keeps its five tokens; the loop below turns
    // it back into an empty string.
    script << "]:\n"
              "    o, s = int(o), int(s)\n"
              "    f, w = clamp(o, s), ring(o, s)\n"
              "    print(base64.b64encode(f).decode() or '=', hashlib.md5(f).hexdigest(), hashlib.sha1(f).hexdigest(),"
              " hashlib.md5(w).hexdigest(), hashlib.sha1(w).hexdigest())\n";
    std::string reference = Python(script.str());
    if (reference == "SKIP") GTEST_SKIP();
    std::istringstream lines(reference);
    for (const Range& r : ranges) {
        std::string b64, md5, sha1, ringMd5, ringSha1;
        lines >> b64 >> md5 >> sha1 >> ringMd5 >> ringSha1;
        if (b64 == "=") b64.clear();
        std::vector<V> args = {fixed, r.offset, r.size};
        // The reference holds no ring encoding, so base64 is compared for the fixed buffer alone,
        // the digests for both.
        EXPECT_EQ(Call("buffer_base64_encode", args).Str(), b64) << r.offset << "," << r.size;
        EXPECT_EQ(Call("buffer_md5", args).Str(), md5) << r.offset << "," << r.size;
        EXPECT_EQ(Call("buffer_sha1", args).Str(), sha1) << r.offset << "," << r.size;
        EXPECT_EQ(Call("buffer_md5", {wrap, r.offset, r.size}).Str(), ringMd5) << r.offset << "," << r.size;
        EXPECT_EQ(Call("buffer_sha1", {wrap, r.offset, r.size}).Str(), ringSha1) << r.offset << "," << r.size;
    }

    // Decoding: the decoded bytes and the zero tail of the decode block.
    double decoded = Call("buffer_base64_decode", {"AQID"}).Real();
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(HexOf(decoded), "01020300000000");
    double target = Call("buffer_create", {8.0, 0.0, 1.0}).Real();
    // The text "/w==" stands for the single byte ff, which lands at offset 6.
    Call("buffer_base64_decode_ext", {target, "/w==", 6.0});
    EXPECT_EQ(HexOf(target), "000000000000ff00");
    Call("buffer_base64_decode_ext", {target, "AAAAAAAAAAAA", 100.0});  // outside: nothing
    EXPECT_EQ(HexOf(target), "000000000000ff00");
    // An empty buffer has no MD5 digest.
    double grow = Call("buffer_create", {1.0, 1.0, 1.0}).Real();
    Call("buffer_resize", {grow, 1.0});
    // A range of size 0 in a buffer that has bytes gives the digest of empty input.
    EXPECT_EQ(Call("buffer_md5", {fixed, 0.0, 0.0}).Str(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(BufferBuiltinsTest, SaveAndLoadRanges) {
    double b = Call("buffer_create", {16.0, 0.0, 1.0}).Real();
    // Byte i is 0x40 + i, so the saved files read as text: "@" is offset 0, D is offset 4 and O is
    // offset 15.
    for (int i = 0; i < 16; ++i) Call("buffer_poke", {b, double(i), 1.0, double(0x40 + i)});
    Call("buffer_save", {b, "whole.bin"});
    Call("buffer_save_ext", {b, "dir/part.bin", 4.0, 5.0});
    // A size of -1 runs to the end of the buffer; a size that is too large, as in the next call,
    // is cut there.
    Call("buffer_save_ext", {b, "tail.bin", 12.0, -1.0});
    Call("buffer_save_ext", {b, "clamped.bin", 14.0, 100.0});
    Call("buffer_save", {b, "/etc/forbidden.bin"});
    EXPECT_EQ(ReadRaw(m_Save + "whole.bin"), "@ABCDEFGHIJKLMNO");
    EXPECT_EQ(ReadRaw(m_Save + "dir/part.bin"), "DEFGH");
    EXPECT_EQ(ReadRaw(m_Save + "tail.bin"), "LMNO");
    EXPECT_EQ(ReadRaw(m_Save + "clamped.bin"), "NO");

    double loaded = Call("buffer_load", {"whole.bin"}).Real();
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Call("buffer_get_size", {loaded}).Real(), 16);
    EXPECT_EQ(Call("buffer_peek", {loaded, 15.0, 1.0}).Real(), 'O');
    // Loads land at an offset; a fixed buffer keeps its size, a grow buffer grows.
    double fixed = Call("buffer_create", {6.0, 0.0, 1.0}).Real();
    // DEFGH starts at 3 in a buffer of 6 bytes, so G and H are dropped.
    Call("buffer_load_ext", {fixed, "dir/part.bin", 3.0});
    EXPECT_EQ(HexOf(fixed), "000000444546");
    double grow = Call("buffer_create", {2.0, 1.0, 1.0}).Real();
    // Reads three bytes from file offset 10, which are J, K and L, and puts them at buffer offset
    // 4. The buffer grows from 2 to 7 bytes.
    Call("buffer_load_partial", {grow, "whole.bin", 10.0, 3.0, 4.0});
    EXPECT_EQ(HexOf(grow), "00000000" "4a4b4c");
    // The bundle is read when the save area has no copy; downloads are not files.
    WriteRaw(m_Program + "bundled.bin", "xyz");
    double bundled = Call("buffer_load", {"bundled.bin"}).Real();
    EXPECT_EQ(HexOf(bundled), "78797a");
    EXPECT_EQ(Call("buffer_load", {"http://example.com/x"}).Real(), -1);
    EXPECT_TRUE(Reported("Cannot load buffer file"));
    double empty = Call("buffer_load", {"dir/../empty.bin"}).Real();
    // The file does not exist yet at this point. It is written on the next line, so the order of
    // these steps matters.
    EXPECT_EQ(empty, -1);
    WriteRaw(m_Save + "empty.bin", "");
    empty = Call("buffer_load", {"empty.bin"}).Real();
    ASSERT_GE(empty, 0);
    // An empty file loads as a real buffer of size 0 and is not taken for a failure.
    EXPECT_EQ(Call("buffer_get_size", {empty}).Real(), 0);
    EXPECT_EQ(Call("buffer_write", {empty, 5.0, 7.0}).Real(), 0);  // a grow buffer of size 0 still grows
}

// A fake renderer: surface 3 is 2 x 2 pixels.
uint32_t g_SurfacePixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
// The order of the functions is fixed by the struct: exists, size, read, write. The read function
// returns a fresh copy from MEM_ALLOC that the fake does not keep, so the block belongs to the
// caller. Writes change g_SurfacePixels, which keeps them after the call.
const BufferSurfaceHost kFakeSurfaces = {
    [](int32_t surface) { return surface == 3; },
    [](int32_t, int32_t* w, int32_t* h) { *w = 2, *h = 2; },
    [](int32_t) {
        uint32_t* p = static_cast<uint32_t*>(MEM_ALLOC(sizeof g_SurfacePixels));
        memcpy(p, g_SurfacePixels, sizeof g_SurfacePixels);
        return p;
    },
    [](int32_t, const uint32_t* pixels) { memcpy(g_SurfacePixels, pixels, sizeof g_SurfacePixels); },
};

TEST_F(BufferBuiltinsTest, SurfacesRespectRowGapsAndBounds) {
    Buffer_SetSurfaceHost(&kFakeSurfaces);
    double b = Call("buffer_create", {20.0, 0.0, 1.0}).Real();
    // Offset 1 and a row gap of 3: row 0 takes bytes 1 to 8, the gap 9 to 11 and row 1 bytes 12 to
    // 19. No gap is counted after the last row, so 20 bytes are exactly enough.
    Call("buffer_get_surface", {b, 3.0, 0.0, 1.0, 3.0});
    EXPECT_EQ(HexOf(b), "00" "44332211" "88776655" "000000" "ccbbaa99" "00ffeedd");
    double small = Call("buffer_create", {19.0, 0.0, 1.0}).Real();
    Call("buffer_get_surface", {small, 3.0, 0.0, 1.0, 3.0});  // the gap would not fit
    // One byte too few stops the whole transfer; the first row, which would have fitted, is not
    // written either.
    EXPECT_EQ(HexOf(small), std::string(38, '0'));
    Call("buffer_set_surface", {b, 3.0, 0.0, 1.0, 0.0});
    EXPECT_EQ(g_SurfacePixels[0], 0x11223344u);
    // Without a gap, pixel 2 comes from bytes 9 to 12. These are the three zeros of the old gap
    // and then cc, low byte first.
    EXPECT_EQ(g_SurfacePixels[2], 0xCC000000u);  // packed rows: the gap is read as pixels
    Call("buffer_set_surface", {b, 3.0, 0.0, 5.0, 0.0});  // 5 + 16 > 20: nothing
    // A transfer from offset 5 would have made this pixel 0x55667788, so the old value shows that
    // nothing was copied.
    EXPECT_EQ(g_SurfacePixels[0], 0x11223344u);
    Buffer_SetSurfaceHost(nullptr);
}

// A fake renderer: vertex buffer 2 holds three 4-byte vertices, 5 is frozen.
const uint8_t kVertices[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
// Indices 2 and 5 share the same bytes and differ only in the frozen flag. Any other index answers
// false, which the builtins report as a missing vertex buffer.
bool FakeVertices(int32_t index, BufferVertexSource* out) {
    if (index != 2 && index != 5) return false;
    *out = BufferVertexSource{kVertices, 3, 4, index == 5};
    return true;
}

TEST_F(BufferBuiltinsTest, VertexBufferConversions) {
    Buffer_SetVertexLookup(FakeVertices);
    double whole = Call("buffer_create_from_vertex_buffer", {2.0, 0.0, 1.0}).Real();
    ASSERT_GE(whole, 0);
    EXPECT_EQ(HexOf(whole), "010101010202020203030303");
    // Starting at vertex 2 of three leaves one vertex, so a count of 10 gives 4 bytes.
    double part = Call("buffer_create_from_vertex_buffer_ext", {2.0, 1.0, 1.0, 2.0, 10.0}).Real();
    EXPECT_EQ(HexOf(part), "03030303");  // the count is cut to what is there
    double ring = Call("buffer_create", {6.0, 2.0, 1.0}).Real();
    // Eight bytes go into a ring of 6 from offset 4. The 2s fill 4, 5, 0 and 1, then the 3s fill 2
    // to 5 and replace the first two 2s.
    Call("buffer_copy_from_vertex_buffer", {2.0, 1.0, 2.0, ring, 4.0});
    EXPECT_EQ(HexOf(ring), "020203030303");  // wraps round the destination
    struct Case {
        const char* builtin;
        std::vector<V> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"buffer_create_from_vertex_buffer", {9.0, 0.0, 1.0}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {5.0, 0.0, 1.0}, "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer", {2.0, 0.0, 0.0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {2.0, 0.0, 1.0, 3.0, 1.0}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {2.0, 0.0, 1.0, 0.0, 0.0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer", {2.0, 0.0, 1.0, 77.0, 0.0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {2.0, -1.0, 1.0, ring, 0.0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
    };
    for (const Case& c : cases) {
        // Letters 7 and 8 of the name tell the copy builtin, which answers 0 on failure, from the
        // create builtins, which answer -1.
        EXPECT_EQ(Call(c.builtin, c.args).Real(), c.builtin[7] == 'c' && c.builtin[8] == 'o' ? 0 : -1);
        EXPECT_TRUE(Reported(c.message)) << c.message;
    }
    Buffer_SetVertexLookup(nullptr);
}

TEST_F(BufferBuiltinsTest, HostileOffsetsStayInside) {
    const double offsets[] = {-2147483648.0, -1, 0, 1, 3, 7, 15, 16, 17, 2147483647.0};
    const double sizes[] = {-1, 0, 1, 5, 16, 2147483647.0};
    const double kinds[] = {0, 1, 2, 3, 4};
    const double alignments[] = {1, 3, 8, 1000};
    for (double kind : kinds) {
        for (double alignment : alignments) {
            // Each pair of kind and alignment gets two new buffers, so damage or growth from one
            // pair cannot hide in the next.
            double b = Call("buffer_create", {16.0, kind, alignment}).Real();
            double other = Call("buffer_create", {16.0, kind, alignment}).Real();
            // A grow buffer really grows to a far offset, and a wrap buffer
            // really hashes, fills and copies a huge range, piece by piece
            // round the ring: those are left out.
            bool grows = kind == 1;
            for (double offset : offsets) {
                bool far = offset > 100;
                for (double type : {1.0, 4.0, 9.0, 11.0, 13.0}) {
                    // These three also run on a grow buffer at the far offset. The size limit
                    // checked at the end holds only if they do not grow it.
                    Call("buffer_poke", {b, offset, type, 1234.0});
                    Call("buffer_peek", {b, offset, type});
                    Call("buffer_fill", {b, offset, type, 77.0, 5.0});
                }
                // For a grow buffer, a write after a seek to the far offset would need about two
                // gigabytes.
                if (!(grows && far)) {
                    Call("buffer_seek", {b, 0.0, offset});
                    Call("buffer_write", {b, 6.0, 1.0});
                    Call("buffer_write", {b, 11.0, "text"});
                }
                Call("buffer_read", {b, 9.0});
                // Base 1 adds the offset to the current position, so with 2147483647 the sum
                // leaves the 32-bit range whenever the position is above 0.
                Call("buffer_seek", {b, 1.0, offset});
                Call("buffer_read", {b, 11.0});
                for (double size : sizes) {
                    bool huge = size > 100;
                    // The load reads the file that buffer_save_ext writes further down, so early
                    // rounds meet a missing file and later ones a file of varying length.
                    if (!(grows && (far || huge)) && !(kind == 2 && huge)) {
                        Call("buffer_copy", {b, offset, size, other, offset});
                        Call("buffer_load_partial", {b, "hostile.bin", offset, size, offset});
                    }
                    if (!(kind == 2 && huge)) {
                        Call("buffer_md5", {b, offset, size});
                        Call("buffer_sha1", {b, offset, size});
                    }
                    // Encoding and saving have no exception: a wrap buffer is asked for 2147483647
                    // bytes here too.
                    Call("buffer_base64_encode", {b, offset, size});
                    if (!(kind == 2 && huge)) Call("buffer_fill", {b, offset, 1.0, 9.0, size});
                    Call("buffer_save_ext", {b, "hostile.bin", offset, size});
                }
            }
            for (double index : {b, other}) {
                IBuffer* buffer = Buffer_Get(static_cast<int32_t>(index));
                ASSERT_NE(buffer, nullptr);
                // No single result is checked in the sweep. What must hold afterwards is that the
                // used size fits the storage and that nothing grew beyond 1 << 20 bytes.
                EXPECT_LE(buffer->GetUsedSize(), buffer->m_Size);
                EXPECT_LE(buffer->m_Size, 1 << 20);
                Call("buffer_delete", {index});
            }
        }
    }
    TakeLastError();
}

}  // namespace
