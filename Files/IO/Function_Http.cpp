// http_get, http_post_string, http_get_file and http_request, and the
// completions that turn a finished request into the map of event 62.
#include <cstring>
#include <string>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/HttpRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kMaxFilePath = 1024;

// The buffer a response is appended to, told apart from a later buffer in
// the same slot.
struct ResponseBuffer {
    int32_t index;
    int64_t serial;
};

bool IsHttpUrl(const char* url) {
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

const char* UrlOf(const HTTP_REQ_CONTEXT* request) { return request->m_Url != nullptr ? request->m_Url : ""; }

// The text for a request whose worker made none (it never started, or was
// stopped): copied into the map from the receive buffer, ended where the
// body ends, where a byte is always free.
const char* ReceivedText(HTTP_REQ_CONTEXT* request) {
    const int32_t received = request->m_Received.load();
    if (request->m_ReceiveBuffer == nullptr || received < 0 || received >= request->m_ReceiveCapacity) return "";
    request->m_ReceiveBuffer[received] = 0;
    return reinterpret_cast<const char*>(request->m_ReceiveBuffer);
}

// The worker's string record goes into the map as it is: a body of any
// size costs the frame one insertion.
void AddResultText(CDS_Map* map, HTTP_REQ_CONTEXT* request) {
    RefString* text = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->m_ResultText;
    if (text == nullptr) {
        map->AddKeyValue("result", 0, ReceivedText(request));
        return;
    }
    RValue key, value;
    RValue_InitString(&key, "result");
    value.val.v64 = 0;
    value.val.str = text;
    value.flags = 0;
    value.kind = VALUE_STRING;
    map->Add(&key, &value);  // takes its own reference
    RValue_Free(&key);
}

int32_t CompleteToText(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
    // The keys in the order every completion adds them.
    CDS_Map* result = MEM_NEW(CDS_Map, DS_MAP_DEFAULT_BUCKETS);
    result->AddKeyValue("id", double(request->m_Id), nullptr);
    result->AddKeyValue("url", 0, UrlOf(request));
    AddResultText(result, request);
    result->AddKeyValue("http_status", double(request->m_HttpStatus.load()), nullptr);
    result->AddKeyValue("response_headers", double(request->m_HeadersMap.load()), nullptr);
    result->AddKeyValue("status", HTTP_CompletionStatus(request), nullptr);
    *map = DsMap_Publish(result);
    return ASYNC_EVENT_HTTP;
}

int32_t CompleteToBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map) {
    const ResponseBuffer* target = static_cast<const ResponseBuffer*>(userData);
    int32_t received = request->m_Received.load();
    double status = HTTP_CompletionStatus(request);
    double position = -1;
    // The game may have deleted the buffer while the response was on its way.
    IBuffer* buffer = Buffer_GetSerial(target->index) == target->serial ? Buffer_Get(target->index) : nullptr;
    if (buffer == nullptr) {
        status = -1;
    } else {
        int32_t at = buffer->m_Position < 0 ? 0 : buffer->m_Position;
        int64_t end = int64_t(at) + received;
        if (end > BUFFER_MAX_SIZE) {
            status = -1;
        } else {
            if (end > buffer->m_Size) buffer->Resize(static_cast<int32_t>(end));
            if (received > 0) std::memcpy(buffer->m_Data + at, request->m_ReceiveBuffer, size_t(received));
            buffer->m_Position = static_cast<int32_t>(end);
            if (buffer->m_UsedSize < end) buffer->m_UsedSize = static_cast<int32_t>(end);
        }
        position = buffer->m_Position;
    }
    *map = CreateDsMap(8, "id", double(request->m_Id), nullptr, "url", 0.0, UrlOf(request), "result", position,
                       nullptr, "http_status", double(request->m_HttpStatus.load()), nullptr, "response_headers",
                       double(request->m_HeadersMap.load()), nullptr, "contentLength", double(received), nullptr,
                       "sizeDownloaded", double(received), nullptr, "status", status, nullptr);
    return ASYNC_EVENT_HTTP;
}

int32_t CompleteToFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map) {
    const char* path = static_cast<const char*>(userData);
    double status = HTTP_CompletionStatus(request);
    if (status == 0 && !LoadSave_WriteResolvedFile(path, request->m_ReceiveBuffer, request->m_Received.load())) status = -1;
    *map = CreateDsMap(6, "id", double(request->m_Id), nullptr, "url", 0.0, UrlOf(request), "result", 0.0, path,
                       "http_status", double(request->m_HttpStatus.load()), nullptr, "response_headers",
                       double(request->m_HeadersMap.load()), nullptr, "status", status, nullptr);
    return ASYNC_EVENT_HTTP;
}

// The user data of the file and buffer completions lives as long as the record.
void FreeUserData(HTTP_REQ_CONTEXT* request) {
    MEM_FREE(request->m_UserData);
    request->m_UserData = nullptr;
}

// A method is one token: letters only, so it cannot change the request line.
bool IsMethodToken(const char* method) {
    if (method == nullptr || *method == '\0' || std::strlen(method) > 32) return false;
    for (const char* c = method; *c != '\0'; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || *c == '-' || *c == '_')) return false;
    return true;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The request headers from a map, in the map's order. "Content-Length" is
// not passed on as given: it sets how much of the body goes out, and the
// header sent always states what is sent. False when a key or a value would
// break the header lines.
bool BuildHeaders(int32_t mapIndex, std::string* headers, int64_t* contentLength) {
    *contentLength = -1;
    CDS_Map* map = DsMap_Lookup(mapIndex);
    if (map == nullptr) return true;
    for (DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->Next(entry)) {
        char* key = RValue_ToText(&entry->key);
        char* value = RValue_ToText(&entry->value);
        std::string k = key != nullptr ? key : "", v = value != nullptr ? value : "";
        MEM_FREE(key);
        MEM_FREE(value);
        if (k.empty() || HasLineBreak(k) || HasLineBreak(v) || k.find(':') != std::string::npos) return false;
        if (k == "Content-Length") {
            *contentLength = std::strtoll(v.c_str(), nullptr, 10);
            continue;
        }
        *headers += k + ": " + v + "\r\n";
    }
    return true;
}

FILE_HANDLER(F_HttpGet) {
    const char* url = ArgText(args, argc, 0);
    Result_SetReal(result, IsHttpUrl(url) ? HTTP_Get(url, CompleteToText, nullptr, nullptr) : -1);
}

FILE_HANDLER(F_HttpPostString) {
    const char* url = ArgText(args, argc, 0);
    if (!IsHttpUrl(url)) {
        Result_SetReal(result, -1);
        return;
    }
    char* body = RValue_ToText(Arg(args, argc, 1));
    Result_SetReal(result, HTTP_Post(url, body != nullptr ? body : "", CompleteToText, nullptr, nullptr));
    MEM_FREE(body);
}

FILE_HANDLER(F_HttpGetFile) {
    Result_SetReal(result, -1);
    const char* url = ArgText(args, argc, 0);
    const char* name = ArgText(args, argc, 1);
    if (!IsHttpUrl(url) || name == nullptr) return;
    std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty() || path.size() >= kMaxFilePath) return;
    File_CreateDirectoryOfPath(path.c_str());
    char* owned = static_cast<char*>(MEM_ALLOC(path.size() + 1));
    std::memcpy(owned, path.c_str(), path.size() + 1);
    Result_SetReal(result, HTTP_Get(url, CompleteToFile, FreeUserData, owned));
}

FILE_HANDLER(F_HttpRequest) {
    Result_SetReal(result, -1);
    const char* url = ArgText(args, argc, 0);
    const char* method = ArgText(args, argc, 1);
    if (!IsHttpUrl(url) || !IsMethodToken(method)) return;
    std::string headers;
    int64_t contentLength = -1;
    if (!BuildHeaders(ArgInt(args, argc, 2), &headers, &contentLength)) return;

    if (const char* text = ArgText(args, argc, 3)) {
        int64_t length = static_cast<int64_t>(std::strlen(text));
        if (contentLength >= 0 && contentLength < length) length = contentLength;
        Result_SetReal(result, HTTP_Request(url, method, headers.c_str(), text, CompleteToText, nullptr, nullptr,
                                            static_cast<int32_t>(length)));
        return;
    }
    int32_t index = ArgInt(args, argc, 3);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer != nullptr && buffer->m_Position > 0) {
        // The buffer's data from its start: as much as "Content-Length"
        // says, else up to its first zero byte; never past its end.
        int64_t size = buffer->m_Size;
        int64_t length = contentLength;
        if (length < 0) {
            const void* zero = std::memchr(buffer->m_Data, 0, size_t(size));
            length = zero != nullptr ? static_cast<const uint8_t*>(zero) - buffer->m_Data : size;
        }
        if (length > size) length = size;
        Result_SetReal(result, HTTP_Request(url, method, headers.c_str(), buffer->m_Data, CompleteToText, nullptr,
                                            nullptr, static_cast<int32_t>(length)));
        return;
    }
    if (buffer == nullptr) return;  // a number that names no buffer
    ResponseBuffer* target = static_cast<ResponseBuffer*>(MEM_ALLOC(sizeof(ResponseBuffer)));
    *target = {index, Buffer_GetSerial(index)};
    Result_SetReal(result, HTTP_Request(url, method, headers.c_str(), nullptr, CompleteToBuffer, FreeUserData,
                                        target, 0));
}

const FileBuiltin kHttpBuiltins[] = {
    {"http_get", F_HttpGet, 1},
    {"http_post_string", F_HttpPostString, 2},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
};

}  // namespace

void RegisterHttpFunctions() {
    FileBuiltins_Register(kHttpBuiltins, static_cast<int32_t>(sizeof kHttpBuiltins / sizeof kHttpBuiltins[0]));
}
