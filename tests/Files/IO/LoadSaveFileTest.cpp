// File records: the mode letters, write-back at the close, text helpers.
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/LoadSaveFile.h"
#include "IOTestSupport.h"

namespace {

// Read from the bundle, else the save area; written into the save area.
LoadSaveFile* Open(const char* name, const char* mode) {
    // The bundle wins when both places hold the name; a saved copy is read only while the bundle
    // has none.
    std::string read = LoadSave_ResolveReadPath(name);
    if (!LoadSave_FileExists(read.c_str())) read = LoadSave_ResolveSavePath(name);
    return LoadSave_fopenPaths(read.c_str(), LoadSave_ResolveSavePath(name).c_str(), mode);
}

class LoadSaveFileTest : public SaveAreaFixture {
protected:
    static std::string Content(LoadSaveFile* f) {
        return std::string(reinterpret_cast<char*>(f->buffer->GetDataPtr()), f->buffer->GetUsedSize());
    }
};

TEST_F(LoadSaveFileTest, ModesAndWriteBack) {
    WriteRaw(m_Program + "f.txt", "bundle");
    struct Case {
        const char* mode;
        bool opens;
        const char* content;
        int32_t position;
        bool writable;
    };
    const Case cases[] = {
        {"r", true, "bundle", 0, false},
        {"rb", true, "bundle", 0, false},
        {"w", true, "", 0, true},
        {"a", true, "bundle", 6, true},
        {"r+", true, "bundle", 0, true},
        {"t", false, "", 0, false},
    };
    // The rounds share one file name. What a writable mode leaves in the save area does not reach
    // the next round, because Open still finds the bundle's copy first.
    for (const Case& c : cases) {
        LoadSaveFile* f = Open("f.txt", c.mode);
        ASSERT_EQ(f != nullptr, c.opens) << c.mode;
        if (f == nullptr) continue;
        EXPECT_EQ(Content(f), c.content) << c.mode;
        EXPECT_EQ(LoadSave_ftell(f), c.position) << c.mode;
        EXPECT_EQ(f->writePath != nullptr, c.writable) << c.mode;
        EXPECT_TRUE(LoadSave_fclose(f));
    }
    EXPECT_EQ(Open("missing.txt", "r"), nullptr);
    EXPECT_EQ(ReadRaw(m_Save + "f.txt"), "bundle");  // the last write-back ("r+")
    EXPECT_EQ(ReadRaw(m_Program + "f.txt"), "bundle");

    LoadSaveFile* f = Open("out/t.txt", "wt");
    // Seven characters go in and nine are stored: the two bare \n grow to \r\n while the existing
    // \r\n stays as it is. The result counts what was stored.
    EXPECT_EQ(LoadSave_fputs(f, "a\nb\r\nc\n"), 9);
    EXPECT_EQ(LoadSave_fputs(f, ""), 0);
    EXPECT_EQ(LoadSave_fputs(f, "\n"), 2);
    EXPECT_FALSE(Exists(m_Save + "out/t.txt"));
    EXPECT_TRUE(LoadSave_fclose(f));
    EXPECT_EQ(ReadRaw(m_Save + "out/t.txt"), "a\r\nb\r\nc\r\n\r\n");
}

TEST_F(LoadSaveFileTest, TextReading) {
    // The byte order mark is bytes 0 to 2, x is byte 3, the line end 4 and 5, and the whole file
    // is 14 bytes.
    WriteRaw(m_Save + "bom.txt", "\xEF\xBB\xBFx\r\n 12.5e1 ");
    LoadSaveFile* text = Open("bom.txt", "rt");
    LoadSaveFile* binary = Open("bom.txt", "rb");
    EXPECT_EQ(LoadSave_ftell(text), 3);
    EXPECT_EQ(LoadSave_ftell(binary), 0);
    EXPECT_EQ(LoadSave_ReadTextChar(text), 'x');
    EXPECT_TRUE(LoadSave_feoln(text));
    EXPECT_EQ(LoadSave_ftell(text), 4);
    double value = -1;
    // Skips the line end and the space before the number, and counts just the six characters of
    // 12.5e1.
    EXPECT_EQ(LoadSave_ReadReal(text, &value), 6);
    EXPECT_EQ(value, 125);
    // Only the trailing space is left. It is consumed, which is why the end is reached below, and
    // value is reset to 0.
    EXPECT_EQ(LoadSave_ReadReal(text, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(LoadSave_feof(text));
    EXPECT_EQ(LoadSave_ReadTextChar(text), 0xFF);
    // A read at the end still moves the position, here from 14 to 15.
    EXPECT_EQ(LoadSave_ftell(text), LoadSave_fsize(text) + 1);
    EXPECT_EQ(LoadSave_fseek(binary, 2, 2), LoadSave_fsize(binary) - 2);  // counted back from the end
    uint8_t bytes[8] = {};
    EXPECT_EQ(LoadSave_fread(bytes, 1, 8, binary), 2);
    LoadSave_fclose(text);
    LoadSave_fclose(binary);
}

}  // namespace
