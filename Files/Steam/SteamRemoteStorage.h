// Cloud files through the client's remote-storage interface, with the file
// share and the workshop publishing that go through the same interface.
#pragma once

#include <cstdint>
#include <string>

int32_t Steam_IsCloudEnabledForApp();
int32_t Steam_IsCloudEnabledForAccount();
int32_t Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
int32_t Steam_FileWrite(const char* name, const void* data, int32_t size);
int32_t Steam_FileWriteFile(const char* name, const char* localFile);
// The file's bytes as text; false when there is no text to give.
bool Steam_FileRead(const char* name, std::string* text);
int32_t Steam_FileDelete(const char* name);
int32_t Steam_FileExists(const char* name);
int32_t Steam_FileSize(const char* name);
int32_t Steam_FileShare(const char* name);
int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);
