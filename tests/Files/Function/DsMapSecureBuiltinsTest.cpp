/*
 * Saves maps with ds_map_secure_save, alters the file on disk and checks what ds_map_secure_load
 * makes of it. The fixture points the save area at a new temporary directory, so the builtins and
 * the tests' own ReadFile and WriteFile work on the same secure.dat. The saved file is 80
 * lowercase hex digits followed by a base64 body, and the tests cut and rebuild it at that
 * boundary. A load that succeeds gives the id of a map, a load that fails gives -1.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "BuiltinHarness.h"
#include "Files/IO/SaveArea.h"
#include "Files/Support/Base64.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "support/FileContents.h"

namespace {

class DsMapSecureBuiltins : public BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        char dir[] = "/tmp/securemapXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The closing slash is needed because file names are appended to m_dir directly.
        m_dir = std::string(dir) + "/";
        SaveArea_SetDirectories(m_dir.c_str(), m_dir.c_str(), m_dir.c_str());
    }
    void TearDown() override {
        DsTables_FreeAll();
        SaveArea_Reset();
        // rmdir removes only an empty directory, so the file has to go first. A test that writes
        // under another name would leave the directory behind.
        std::remove((m_dir + "secure.dat").c_str());
        rmdir(m_dir.c_str());
        BuiltinTest::TearDown();
    }
    std::string ReadFile() { return ReadWholeFile(m_dir + "secure.dat"); }
    void WriteFile(const std::string& bytes) { WriteWholeFile(m_dir + "secure.dat", bytes); }
    // The map must exist, as the lookup's answer is used unchecked; callers test the id first. An
    // absent key and a value without text both read as "<missing>", so a comparison fails with a
    // readable message instead of a null pointer.
    static std::string StringAt(int32_t map, const char* key) {
        RValue k;
        RValue_InitString(&k, key);
        DsMapEntry* entry = DsMap_Lookup(map)->Find(&k);
        RValue_Free(&k);
        const char* text = entry ? RValue_GetString(&entry->value) : nullptr;
        return text ? text : "<missing>";
    }
    std::string m_dir;
};

}  // namespace

TEST_F(DsMapSecureBuiltins, RoundTripOnThisMachine) {
    int32_t m = DsMap_Create();
    DsMap_AddString(m, "name", "h\xC3\xA9ro");
    DsMap_AddReal(m, "level", 12);
    Call("ds_map_secure_save", {m, "secure.dat"});
    std::string file = ReadFile();
    // More than 80 characters means there is a body after the header. The check is fatal because
    // the substr calls below rely on that length.
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(file.find('\n'), std::string::npos);

    V loaded = Call("ds_map_secure_load", {"secure.dat"});
    int32_t back = int32_t(loaded.Real());
    ASSERT_GE(back, 0);
    // The first map is still alive, so the load has to make a map of its own and not answer with
    // the old id.
    EXPECT_NE(back, m);
    EXPECT_EQ(StringAt(back, "name"), "h\xC3\xA9ro");
    EXPECT_EQ(DsMap_Lookup(back)->Size(), 2);

    // The body is not protected: valid base64 of other JSON loads as it is.
    std::string json = "{ \"name\": \"changed\" }";
    // The closing zero byte is encoded along with the text: 21 characters of JSON make 22 bytes.
    std::string terminated(json.c_str(), json.size() + 1);
    std::vector<char> body(Base64_EncodedSize(terminated.size()));
    Base64_Encode(terminated.data(), terminated.size(), body.data());
    WriteFile(file.substr(0, 80) + body.data());
    int32_t changed = int32_t(Call("ds_map_secure_load", {"secure.dat"}).Real());
    ASSERT_GE(changed, 0);
    EXPECT_EQ(StringAt(changed, "name"), "changed");
    EXPECT_TRUE(TakeLastError().empty());
}

TEST_F(DsMapSecureBuiltins, ForeignOrDamagedFilesGiveMinusOne) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "x", 1);
    Call("ds_map_secure_save", {m, "secure.dat"});
    std::string file = ReadFile();

    std::string header = file;
    // Swaps one digit for another hex digit, so the header keeps its length and form and only its
    // value is wrong.
    header[10] = header[10] == '0' ? '1' : '0';
    // In order: a changed header, a header one character short, a good header before a body that
    // is not base64, and an empty file.
    const std::string damaged[] = {header, file.substr(0, 79), file.substr(0, 80) + "!!!!", ""};
    for (const std::string& bytes : damaged) {
        WriteFile(bytes);
        EXPECT_EQ(Call("ds_map_secure_load", {"secure.dat"}).Real(), -1) << bytes.size();
    }
    EXPECT_EQ(Call("ds_map_secure_load", {"missing.dat"}).Real(), -1);
    EXPECT_TRUE(TakeLastError().empty()) << "no report for files that do not load";
}

TEST_F(DsMapSecureBuiltins, ABadMapIdIsReportedAndKeepsTheOldFile) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "keep", 1);
    Call("ds_map_secure_save", {m, "secure.dat"});
    std::string before = ReadFile();
    // The number in m stays the same but no longer names a map, which makes the next save the
    // failing one.
    DsTable_Destroy(DS_KIND_MAP, m);
    Call("ds_map_secure_save", {m, "secure.dat"});
    EXPECT_NE(TakeLastError().find("Data structure with index does not exist."), std::string::npos);
    EXPECT_EQ(ReadFile(), before);
    EXPECT_TRUE(s_exitCodes.empty()) << "not fatal";
}
