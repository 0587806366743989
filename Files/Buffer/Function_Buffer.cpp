// The buffer builtins. Arguments are checked before anything is touched: the
// count, the kinds (numbers must be reals, texts strings) and the buffer
// index; a failed check reports and leaves the preset result.
#include <cstring>

#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Buffer/BufferSurface.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Platform/MemoryManager.h"

namespace {

// Null until Buffer_SetVertexLookup is called; until then no vertex buffer can be found and the
// vertex builtins report an error.
BufferVertexLookup g_VertexLookup = nullptr;

// Signature letters: r a real, s a string, v any value.
bool CheckArgs(const char* prefix, int argc, RValue* args, const char* signature) {
    char message[160];
    // The count is settled first, so the loop can index signature with the same i as args.
    if (argc != static_cast<int>(strlen(signature))) {
        snprintf(message, sizeof message, "%sIllegal argument count", prefix);
        ReportScriptError(message, false);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        uint32_t kind = args[i].Kind();
        // The match on kind is exact: a bool does not pass as r, though v lets it through for the
        // handler to judge.
        bool ok = signature[i] == 'v' || (signature[i] == 'r' && kind == VALUE_REAL) ||
                  (signature[i] == 's' && kind == VALUE_STRING);
        if (!ok) {
            snprintf(message, sizeof message, "%sIllegal argument type", prefix);
            ReportScriptError(message, false);
            return false;
        }
    }
    return true;
}

// Reads val.real with no look at the kind, so the argument must have passed an r check.
int32_t Int(RValue* args, int i) { return Real_TruncateToInt32(args[i].val.real); }
const char* Text(RValue* args, int i) {
    const char* text = RValue_GetString(&args[i]);
    return text != nullptr ? text : "";
}

IBuffer* BufferArg(const char* prefix, RValue* args, int i) {
    IBuffer* buffer = Buffer_Get(Int(args, i));
    if (buffer == nullptr) {
        char message[160];
        snprintf(message, sizeof message, "%sIllegal Buffer Index", prefix);
        ReportScriptError(message, false);
    }
    return buffer;
}

// The common opening: checked arguments and the buffer of argument 0.
IBuffer* Checked(int argc, RValue* args, const char* signature, const char* prefix = "") {
    // The signature must begin with r, as argument 0 is read as a number next. Null means the
    // error is already reported, so handlers just return and keep their preset result.
    if (!CheckArgs(prefix, argc, args, signature)) return nullptr;
    return BufferArg(prefix, args, 0);
}

void SetReal(RValue& result, double value) {
    // Frees what the result holds before overwriting it, since handlers call this once to preset a
    // result and again to replace it.
    RValue_Free(&result);
    RValue_InitReal(&result, value);
}

// Gives the handlers one common parameter list for the builtin table; maybe_unused covers a body
// that does not touch result, such as F_BufferAsyncGroupBegin.
#define BUFFER_HANDLER(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int argc, RValue* args)

BUFFER_HANDLER(F_BufferCreate) {
    SetReal(result, -1);
    if (!CheckArgs("buffer_create: ", argc, args, "rrr")) return;
    int32_t size = Int(args, 0);
    int32_t alignment = Int(args, 2);
    if (size < 1) {
        ReportScriptError("buffer_create: Illegal size", false);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        ReportScriptError("buffer_create: Illegal alignment size", false);
        return;
    }
    // The kind is not checked here: Buffer_Create reports an unknown one and returns -1, which
    // equals the preset.
    SetReal(result, Buffer_Create(size, Int(args, 1), alignment));
}

BUFFER_HANDLER(F_BufferDelete) {
    SetReal(result, 0);
    if (!CheckArgs("", argc, args, "r")) return;
    IBuffer* buffer = Buffer_Get(Int(args, 0));
    // Deleting an index with no buffer is silent, unlike in the handlers that go through Checked,
    // which report it.
    if (buffer == nullptr) return;
    // A count above 0 means the buffer is still in use, so its memory must outlive this call.
    if (buffer->m_UseCount > 0) {
        ReportScriptError("Cannot delete buffer, it's in use", false);
        return;
    }
    Buffer_Delete(Int(args, 0));
}

BUFFER_HANDLER(F_BufferWrite) {
    SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrv");
    if (buffer == nullptr) return;
    int32_t type = Int(args, 1);
    uint32_t kind = args[2].Kind();
    bool number = kind == VALUE_REAL || kind == VALUE_BOOL;
    // The signature's v let any kind through, so the pairing is tested here: buffer_string takes a
    // string, buffer_text a string or a number, and the other types a number. A bool counts as a
    // number, so writing true as buffer_u8 passes while a string is refused.
    bool ok = type == buffer_string ? kind == VALUE_STRING
              : type == buffer_text ? kind == VALUE_STRING || number
                                    : number;
    if (!ok) {
        ReportScriptError("Wrong csl type for buffer type", false);
        return;
    }
    SetReal(result, buffer->Write(type, &args[2]));
}

BUFFER_HANDLER(F_BufferRead) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rr");
    if (buffer == nullptr) return;
    RValue value;
    RValue_InitReal(&value, 0);
    int32_t code = buffer->Read(Int(args, 1), &value);
    // Reading outside is recognised by the value as well as the code: BUFFER_PAST_END in value is
    // a marker. It must not reach the script, so the preset 0 stays. Other failures hand over
    // whatever value Read left.
    if (code != BUFFER_OK && value.Kind() == VALUE_REAL && value.val.real == BUFFER_PAST_END) {
        ReportScriptError("Attempting to read from outside the buffer, returning 0", false);
        RValue_Free(&value);
        return;
    }
    // The old result is released before the struct copy overwrites it. value is not freed
    // afterwards, as what it holds now belongs to result.
    RValue_Free(&result);
    result = value;  // the read value moves into the result
}

BUFFER_HANDLER(F_BufferPeek) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rrr");
    // Peek writes straight into result, which SetReal has already made a valid value that Peek may
    // free.
    if (buffer != nullptr) buffer->Peek(Int(args, 1), Int(args, 2), &result);
}

BUFFER_HANDLER(F_BufferPoke) {
    SetReal(result, 0);
    // The last r limits the value to a real, so texts and bools are refused before Poke.
    IBuffer* buffer = Checked(argc, args, "rrrr");
    if (buffer != nullptr) buffer->Poke(Int(args, 1), Int(args, 2), &args[3]);
}

BUFFER_HANDLER(F_BufferSeek) {
    SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) SetReal(result, buffer->Seek(Int(args, 1), Int(args, 2)));
}

BUFFER_HANDLER(F_BufferTell) {
    SetReal(result, -1);
    if (IBuffer* buffer = Checked(argc, args, "r")) SetReal(result, buffer->m_Position);
}

BUFFER_HANDLER(F_BufferGetSize) {
    SetReal(result, -1);
    if (IBuffer* buffer = Checked(argc, args, "r")) SetReal(result, buffer->m_Size);
}

BUFFER_HANDLER(F_BufferResize) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rr");
    if (buffer == nullptr) return;
    // A buffer always keeps at least one byte.
    if (Int(args, 1) < 1) {
        ReportScriptError("buffer_resize: Illegal size", false);
        return;
    }
    buffer->Resize(Int(args, 1));
}

BUFFER_HANDLER(F_BufferCopy) {
    SetReal(result, 0);
    if (!CheckArgs("", argc, args, "rrrrr")) return;
    // Checked does not fit here, since two indices are looked up; a missing destination is
    // reported with the same message as a missing source.
    IBuffer* source = Buffer_Get(Int(args, 0));
    IBuffer* destination = Buffer_Get(Int(args, 3));
    if (source == nullptr || destination == nullptr) {
        ReportScriptError("Illegal Source Buffer Index", false);
        return;
    }
    if (source == destination) {
        ReportScriptError("Source and Destination buffers can't be the same", false);
        return;
    }
    source->Copy(Int(args, 1), Int(args, 2), destination, Int(args, 4));
}

BUFFER_HANDLER(F_BufferFill) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rrrrr");
    // The script's order is offset, type, value, size, while Fill wants offset, size, type, value.
    // The -1 sets no limit on the number of elements, and true writes zeros into the alignment
    // gaps and the tail.
    if (buffer != nullptr) buffer->Fill(Int(args, 1), Int(args, 4), Int(args, 2), &args[3], -1, true);
}

BUFFER_HANDLER(F_BufferMD5) {
    // The preset is also the answer for an empty buffer, where IBuffer::MD5 returns without
    // writing.
    RValue_SetString(&result, "");
    if (IBuffer* buffer = Checked(argc, args, "rrr")) buffer->MD5(&result, Int(args, 1), Int(args, 2));
}

BUFFER_HANDLER(F_BufferSHA1) {
    RValue_SetString(&result, "");
    if (IBuffer* buffer = Checked(argc, args, "rrr")) buffer->SHA1(&result, Int(args, 1), Int(args, 2));
}

BUFFER_HANDLER(F_BufferBase64Encode) {
    SetReal(result, -1);
    if (IBuffer* buffer = Checked(argc, args, "rrr")) buffer->Base64Encode(&result, Int(args, 1), Int(args, 2));
}

BUFFER_HANDLER(F_BufferBase64Decode) {
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "s")) return;
    // The buffer stays outside the table until it has been filled, so the failure branch must
    // delete it itself; after Buffer_Store the table owns it.
    IBuffer* buffer = MEM_NEW(Buffer_Standard);
    if (!buffer->Base64Decode(Text(args, 0), 0, -1)) {
        MEM_DELETE(buffer);
        ReportScriptError("Cannot load buffer file", false);
        return;
    }
    SetReal(result, Buffer_Store(buffer));
}

BUFFER_HANDLER(F_BufferBase64DecodeExt) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rsr");
    if (buffer != nullptr) buffer->Base64Decode(Text(args, 1), Int(args, 2), -1);
}

BUFFER_HANDLER(F_BufferSizeof) {
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "r")) SetReal(result, Buffer_SizeOfType(Int(args, 0)));
}

BUFFER_HANDLER(F_BufferGetAddress) {
    RValue_Free(&result);
    RValue_InitPtr(&result, nullptr);
    // The address holds until the buffer is deleted or its block moves, as growing can make it do.
    if (IBuffer* buffer = Checked(argc, args, "r", "buffer_get_address: ")) RValue_InitPtr(&result, buffer->GetDataPtr());
}

// Serves both directions; result keeps its preset -1 whether or not pixels were moved.
void SurfaceTransfer(RValue& result, int argc, RValue* args, bool get) {
    SetReal(result, -1);
    const char* prefix = get ? "Error in buffer_get_surface(): " : "Error in buffer_set_surface(): ";
    IBuffer* buffer = Checked(argc, args, "rrrrr", prefix);
    if (buffer == nullptr) return;
    if (!Buffer_SurfaceExists(Int(args, 1))) {
        char message[160];
        snprintf(message, sizeof message, "%ssurface does not exist", prefix);
        ReportScriptError(message, false);
        return;
    }
    // Argument 2 is only type-checked: GetSurface receives it without using it, and SetSurface is
    // not given it. Argument 3 is the byte offset in the buffer and argument 4 the gap between
    // rows, which only GetSurface applies.
    if (get) buffer->GetSurface(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
    else buffer->SetSurface(Int(args, 1), Int(args, 3), Int(args, 4));
}

BUFFER_HANDLER(F_BufferGetSurface) { SurfaceTransfer(result, argc, args, true); }
BUFFER_HANDLER(F_BufferSetSurface) { SurfaceTransfer(result, argc, args, false); }

BUFFER_HANDLER(F_BufferSave) {
    SetReal(result, 0);
    // Offset 0 and size -1 select the whole buffer, by the negative-size rule of CopyRangeOut.
    if (IBuffer* buffer = Checked(argc, args, "rs")) buffer->Save(Text(args, 1), 0, -1);
}

BUFFER_HANDLER(F_BufferSaveExt) {
    SetReal(result, 0);
    if (IBuffer* buffer = Checked(argc, args, "rsrr")) buffer->Save(Text(args, 1), Int(args, 2), Int(args, 3));
}

BUFFER_HANDLER(F_BufferLoad) {
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "s")) return;
    IBuffer* buffer = MEM_NEW(Buffer_Standard);
    if (!buffer->Load(Text(args, 0), 0, -1, 0)) {
        MEM_DELETE(buffer);
        ReportScriptError("Cannot load buffer file", false);
        return;
    }
    SetReal(result, Buffer_Store(buffer));
}

BUFFER_HANDLER(F_BufferLoadExt) {
    SetReal(result, 0);
    if (IBuffer* buffer = Checked(argc, args, "rsr")) buffer->Load(Text(args, 1), 0, -1, Int(args, 2));
}

BUFFER_HANDLER(F_BufferLoadPartial) {
    SetReal(result, 0);
    IBuffer* buffer = Checked(argc, args, "rsrrr");
    if (buffer != nullptr) buffer->Load(Text(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

BUFFER_HANDLER(F_BufferSaveAsync) {
    SetReal(result, -1);
    // The index goes on as a number; no buffer is looked up here, so a bad one is not reported by
    // this handler.
    if (CheckArgs("", argc, args, "rsrr")) SetReal(result, BufferAsync_Save(Int(args, 0), Text(args, 1), Int(args, 2), Int(args, 3)));
}

BUFFER_HANDLER(F_BufferLoadAsync) {
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "rsrr")) SetReal(result, BufferAsync_Load(Int(args, 0), Text(args, 1), Int(args, 2), Int(args, 3)));
}

BUFFER_HANDLER(F_BufferAsyncGroupBegin) {
    if (CheckArgs("", argc, args, "s")) BufferAsync_GroupBegin(Text(args, 0));
}

BUFFER_HANDLER(F_BufferAsyncGroupEnd) {
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "")) SetReal(result, BufferAsync_GroupEnd());
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    // Checked by hand, and a mismatch returns 0 without a report; the option value in argument 1
    // may be of any kind.
    if (argc != 2 || args[0].Kind() != VALUE_STRING) return;
    SetReal(result, BufferAsync_GroupOption(Text(args, 0), &args[1]));
}

// ---- vertex buffers ----

bool VertexSource(int32_t index, BufferVertexSource* source) {
    return g_VertexLookup != nullptr && g_VertexLookup(index, source);
}

// The checks the two creating forms share; false after the report.
bool CheckVertexSource(const char* prefix, int32_t index, int32_t alignment, BufferVertexSource* source) {
    char message[200];
    const char* problem = nullptr;
    // The lookup must come first, because it fills source, which the later tests read. The chain
    // stops at the first problem, so just one error is reported.
    if (!VertexSource(index, source)) problem = "Specified vertex buffer doesn't exist.";
    else if (source->frozen) problem = "Can't create buffer from frozen vertex buffer.";
    else if (source->vertexCount <= 0 || source->vertexSize <= 0 || source->data == nullptr)
        problem = "Can't create buffer from empty vertex buffer.";
    else if (alignment < 1 || alignment > 1024) problem = "Illegal alignment size";
    if (problem == nullptr) return true;
    snprintf(message, sizeof message, "%s%s", prefix, problem);
    ReportScriptError(message, false);
    return false;
}

void CreateFromVertices(RValue& result, const BufferVertexSource& source, int64_t first, int64_t count, int32_t kind,
                        int32_t alignment) {
    int64_t bytes = count * source.vertexSize;
    // A size out of range becomes index -1, for which Buffer_Get returns null, so one branch
    // handles it together with a kind that Buffer_Create refused. For 100 vertices of 24 bytes,
    // bytes is 2400.
    int32_t index = bytes > 0 && bytes <= BUFFER_MAX_SIZE ? Buffer_Create(static_cast<int32_t>(bytes), kind, alignment) : -1;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ReportScriptError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
        return;
    }
    // The buffer was made with exactly this many bytes, so the copy fills it; the caller must have
    // kept first and count within the source.
    memcpy(buffer->GetDataPtr(), source.data + first * source.vertexSize, static_cast<size_t>(bytes));
    SetReal(result, index);
}

BUFFER_HANDLER(F_BufferCreateFromVertexBuffer) {
    SetReal(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer: ";
    if (!CheckArgs(prefix, argc, args, "rrr")) return;
    BufferVertexSource source;
    if (!CheckVertexSource(prefix, Int(args, 0), Int(args, 2), &source)) return;
    CreateFromVertices(result, source, 0, source.vertexCount, Int(args, 1), Int(args, 2));
}

BUFFER_HANDLER(F_BufferCreateFromVertexBufferExt) {
    SetReal(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
    if (!CheckArgs(prefix, argc, args, "rrrrr")) return;
    BufferVertexSource source;
    if (!CheckVertexSource(prefix, Int(args, 0), Int(args, 2), &source)) return;
    // Held in 64 bits so that first + count below cannot overflow.
    int64_t first = Int(args, 3);
    int64_t count = Int(args, 4);
    if (count <= 0) {
        ReportScriptError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false);
        return;
    }
    if (first < 0 || first >= source.vertexCount) {
        ReportScriptError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false);
        return;
    }
    // A count that runs past the last vertex is cut: 100 vertices, first 90 and count 50 give 10.
    if (first + count > source.vertexCount) count = source.vertexCount - first;
    CreateFromVertices(result, source, first, count, Int(args, 1), Int(args, 2));
}

BUFFER_HANDLER(F_BufferCopyFromVertexBuffer) {
    SetReal(result, 0);
    // This handler does not use CheckArgs: a missing argument counts as 0, and those given are
    // converted by RValue_ToReal.
    auto number = [&](int i) { return i < argc ? Real_TruncateToInt32(RValue_ToReal(&args[i])) : 0; };
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    char message[200];
    const char* problem = nullptr;
    BufferVertexSource source;
    int64_t first = number(1);
    int64_t count = number(2);
    // Looked up early but tested last, so source problems are reported before a bad destination.
    IBuffer* destination = Buffer_Get(number(3));
    if (!VertexSource(number(0), &source)) problem = "Illegal Vertex Buffer Index";
    else if (source.frozen) problem = "Can't copy from frozen vertex buffer.";
    else if (source.vertexCount <= 0 || source.vertexSize <= 0 || source.data == nullptr) problem = "Can't copy from empty vertex buffer.";
    else if (count <= 0) problem = "Specified number of verts invalid.";
    else if (first < 0 || first >= source.vertexCount) problem = "Specified start vertex out of range.";
    else if (destination == nullptr) problem = "Illegal Destination Buffer Index";
    if (problem != nullptr) {
        snprintf(message, sizeof message, "%s%s", prefix, problem);
        ReportScriptError(message, false);
        return;
    }
    if (first + count > source.vertexCount) count = source.vertexCount - first;
    // Buffer_CopyFromMemory takes int32_t lengths. Once the total passes the limit test, the casts
    // below hold too, because first and count lie within vertexCount. Starting at vertex 10 of 24
    // bytes each gives offset 240.
    int64_t total = static_cast<int64_t>(source.vertexCount) * source.vertexSize;
    if (total > BUFFER_MAX_SIZE) return;
    // Same growth rule as IBuffer::CopyRangeIn: a grow buffer or an empty one is enlarged, a wrap
    // buffer wraps, and any other is filled up to its end at most.
    Buffer_CopyFromMemory(destination, source.data, static_cast<int32_t>(total),
                          static_cast<int32_t>(first * source.vertexSize), static_cast<int32_t>(count * source.vertexSize),
                          number(4), destination->m_Type == buffer_grow || destination->m_Size == 0,
                          destination->m_Type == buffer_wrap, false);
}

struct BufferBuiltin {
    const char* name;
    BuiltinHandler handler;
    // Must agree with the handler's own check: CheckArgs wants argc to equal the signature's
    // length, so rrv goes with 3.
    int32_t argumentCount;
};

const BufferBuiltin kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
};

}  // namespace

void Buffer_SetVertexLookup(BufferVertexLookup lookup) { g_VertexLookup = lookup; }

void RegisterBufferFunctions() {
    for (const BufferBuiltin& b : kBufferBuiltins) Function_Add(b.name, b.handler, b.argumentCount, true);
}
