// Machine-bound map files: an 80-character header derived from the
// machine's identifier, then the base64 of the map's JSON text and a zero
// byte. The header binds the file to the machine; it does not protect the
// content.
#pragma once

#include <cstdint>

constexpr int32_t kDsMapSecureHeaderLength = 80;

// The built-in key of the header derivation: the index of the byte of the
// identifier that picks the insertion point, and the values mixed into the
// byte found there (one for odd points, one for even). Writer and reader
// must use the same key; these defaults are what every file uses unless the
// runner is configured otherwise.
struct DsMapSecureKey {
    int32_t index = 7;
    uint8_t oddMix = 0x5B;
    uint8_t evenMix = 0xA3;
};
void DsMapSecure_SetKey(const DsMapSecureKey& key);
DsMapSecureKey DsMapSecure_GetKey();

// Where the machine identifier comes from: by default the text of
// /etc/machine-id, null when there is none. The source returns a new manager
// text (the caller frees) or null. A machine without an identifier builds no
// header, encodes nothing and decodes nothing.
using MachineIdSource = char* (*)();
void DsMapSecure_SetMachineIdSource(MachineIdSource source);  // null: the default
char* DsMapSecure_ReadMachineId();

// A new 81-byte manager text: the 80 header characters and a terminator;
// null on a machine without an identifier.
char* DsMapSecure_BuildHeader();
// Whether the first 80 characters of header match this machine's header.
bool DsMapSecure_CheckHeader(const char* header);

// The whole file for a JSON text: header, then base64 of the text and its
// terminator. A new manager block (caller frees) of *length bytes; null on a
// machine without an identifier.
uint8_t* DsMapSecure_Encode(const char* json, int32_t* length);
// The JSON text of a file's bytes (new manager text, caller frees), or null
// when the file is shorter than the header or the header is not this
// machine's.
char* DsMapSecure_Decode(const uint8_t* bytes, int32_t length);
