#include "Files/Support/DsMapSecure.h"

#include <cstdio>
#include <cstring>

#include "Files/Support/Base64.h"
#include "Files/Support/SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char kMachineIdPath[] = "/etc/machine-id";

DsMapSecureKey g_Key;
MachineIdSource g_MachineIdSource = nullptr;

char* CopyText(const char* text, size_t n) {
    char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

void DsMapSecure_SetKey(const DsMapSecureKey& key) { g_Key = key; }
DsMapSecureKey DsMapSecure_GetKey() { return g_Key; }
void DsMapSecure_SetMachineIdSource(MachineIdSource source) { g_MachineIdSource = source; }

char* DsMapSecure_ReadMachineId() {
    char line[256] = {};
    FILE* f = std::fopen(kMachineIdPath, "r");
    if (f != nullptr) {
        if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
        std::fclose(f);
    }
    size_t n = std::strcspn(line, "\r\n \t");
    if (n == 0) return nullptr;
    return CopyText(line, n);
}

char* DsMapSecure_BuildHeader() {
    char* id = g_MachineIdSource ? g_MachineIdSource() : DsMapSecure_ReadMachineId();
    // Without an identifier there is no machine to bind to: a shared
    // stand-in would let every such machine read every other's files.
    if (id == nullptr || id[0] == '\0') {
        MEM_FREE(id);
        return nullptr;
    }
    const int32_t length = int32_t(std::strlen(id));
    // p: the signed byte at the key's index, modulo the length. A negative
    // remainder (a byte above 0x7F) is moved into range so that the byte
    // read at p is always inside the identifier.
    int32_t index = g_Key.index % length;
    if (index < 0) index += length;
    int32_t p = int32_t(int8_t(id[index])) % length;
    if (p < 0) p += length;
    int32_t c = int8_t(id[p]);
    int32_t n = c ^ ((p & 1) ? g_Key.oddMix : g_Key.evenMix);
    char mixed[16];
    int mixedLength = std::snprintf(mixed, sizeof mixed, "%03d", n);

    // M': the identifier with the text of N inserted before index p.
    size_t spliced = size_t(length) + size_t(mixedLength);
    char* withMix = static_cast<char*>(MEM_ALLOC(spliced + 1));
    std::memcpy(withMix, id, size_t(p));
    std::memcpy(withMix + p, mixed, size_t(mixedLength));
    std::memcpy(withMix + p + mixedLength, id + p, size_t(length - p));
    withMix[spliced] = '\0';

    // Both digests cover their text's terminating zero byte.
    uint32_t a[5], b[5];
    SHA1_Digest(withMix, spliced + 1, a);
    SHA1_Digest(mixed, size_t(mixedLength) + 1, b);
    MEM_FREE(withMix);
    MEM_FREE(id);

    char* header = static_cast<char*>(MEM_ALLOC(kDsMapSecureHeaderLength + 1));
    for (int i = 0; i < 5; ++i)
        std::snprintf(header + 16 * i, 17, "%08x%08x", unsigned(a[i]), unsigned(b[i]));
    return header;
}

bool DsMapSecure_CheckHeader(const char* header) {
    if (header == nullptr) return false;
    char* expected = DsMapSecure_BuildHeader();
    if (expected == nullptr) return false;
    bool same = std::strncmp(header, expected, kDsMapSecureHeaderLength) == 0 &&
                std::strlen(header) >= size_t(kDsMapSecureHeaderLength);
    MEM_FREE(expected);
    return same;
}

uint8_t* DsMapSecure_Encode(const char* json, int32_t* length) {
    char* header = DsMapSecure_BuildHeader();
    if (header == nullptr) return nullptr;
    size_t textBytes = std::strlen(json) + 1;  // the terminator is encoded too
    size_t encodedSize = Base64_EncodedSize(textBytes);
    uint8_t* file = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(kDsMapSecureHeaderLength + encodedSize));
    std::memcpy(file, header, kDsMapSecureHeaderLength);
    MEM_FREE(header);
    size_t encoded = Base64_Encode(json, textBytes, reinterpret_cast<char*>(file) + kDsMapSecureHeaderLength);
    *length = int32_t(kDsMapSecureHeaderLength + encoded);
    return file;
}

char* DsMapSecure_Decode(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length < kDsMapSecureHeaderLength) return nullptr;
    char header[kDsMapSecureHeaderLength + 1];
    std::memcpy(header, bytes, kDsMapSecureHeaderLength);
    header[kDsMapSecureHeaderLength] = '\0';
    if (!DsMapSecure_CheckHeader(header)) return nullptr;
    size_t bodyLength = size_t(length - kDsMapSecureHeaderLength);
    char* body = CopyText(reinterpret_cast<const char*>(bytes) + kDsMapSecureHeaderLength, bodyLength);
    size_t capacity = Base64_DecodeCapacity(bodyLength);
    uint8_t* decoded = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(capacity));
    Base64_Decode(body, capacity, decoded, true);
    MEM_FREE(body);
    return reinterpret_cast<char*>(decoded);
}
