// The vertex_* builtins of user vertex buffers. Two sets of element
// writers exist: validating ones that check every argument and place each
// element by the format (any order within a vertex), and fast ones for
// release mode that write strictly in format order. Both keep every write
// inside the buffer.
#include <cmath>
#include <cstring>

#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/VertexBuiltins.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Host/GLES/GfxDevice.h"

namespace {

using builtinargs::AllNumbers;
using builtinargs::Args;
using builtinargs::IsNumber;

// Callers write "return Fatal(...)": returning a void call lets a handler report and leave in one
// statement.
void Fatal(const char* text) { ReportScriptError(text, true); }

// A buffer that may still be written: it exists and is not frozen.
VertexBuffer* Writable(int32_t index) {
    // Null stands for both a missing and a frozen buffer, so callers give the same error for
    // either.
    VertexBuffer* b = VertexBuffer_Get(index);
    return b && !b->frozen ? b : nullptr;
}

// Script sizes as bytes: below the minimum becomes the minimum; above the
// maximum (or not a number) is refused with UINT32_MAX.
uint32_t ScriptSize(double bytes) {
    // The negated test is what catches NaN, since every comparison with it is false. The + 1 lets
    // a fraction above the maximum through: the maximum plus 0.5 is cut down to the maximum by the
    // cast below. Negative sizes pass here too and become the minimum.
    if (!(bytes < double(kVertexBufferMaxBytes) + 1)) return UINT32_MAX;
    return bytes < kVertexBufferMinBytes ? kVertexBufferMinBytes : uint32_t(bytes);
}

// ---- what each element writer stores ----

struct Element {
    // One Element drives both writers: WriteChecked tests argc and finds the place by usage and
    // type, while WriteFast needs only bytes and store. For vertex_position the count is 3:
    // buffer, x and y.
    int32_t argc;    // including the buffer
    int32_t usage;   // 0: matched on type alone
    int32_t type;
    uint32_t bytes;  // what the fast writer advances by
    // Writes at the given address without any bounds check, so the caller must have made sure of
    // the room first. It must not write more than the bytes field says, because WriteFast reserves
    // just that much.
    void (*store)(uint8_t* at, const Args& a);
};

// Argument 0 is the buffer, so value i is argument i + 1. The bytes go through memcpy because the
// address is a plain byte position, with no promise of float alignment.
void StoreFloats(uint8_t* at, const Args& a, int n) {
    for (int i = 0; i < n; ++i) {
        float f = a.F(i + 1);
        std::memcpy(at + 4 * i, &f, 4);
    }
}
void StoreColour(uint8_t* at, const Args& a) {
    uint32_t argb = Colour_PackARGB(a.I(1), a.F(2));
    std::memcpy(at, &argb, 4);
}
void StoreArgb(uint8_t* at, const Args& a) {
    // Going through 64 bits keeps the low 32 bits as they are: 4294967295, too large for an int32,
    // is stored as 0xFFFFFFFF.
    uint32_t argb = uint32_t(uint64_t(a.L(1)));
    std::memcpy(at, &argb, 4);
}
void StoreUByte4(uint8_t* at, const Args& a) {
    // Each value keeps its low byte and is not clamped: 256 is stored as 0 and -1 as 255.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint64_t(a.L(i + 1)));
}

// Position and texcoord are both two floats of 8 bytes; only the usage tells WriteChecked which of
// the two elements a call means. In each of these constants bytes must equal what its store
// function writes.
const Element kPosition = {3, kVertexUsagePosition, kVertexTypeFloat2, 8, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 2); }};
const Element kPosition3d = {4, kVertexUsagePosition, kVertexTypeFloat3, 12, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 3); }};
const Element kColour = {3, kVertexUsageColour, kVertexTypeColour, 4, StoreColour};
// Aims at the same usage and type as kColour, so with a single colour element in the format a
// vertex takes either vertex_colour or vertex_argb, not both.
const Element kArgb = {2, kVertexUsageColour, kVertexTypeColour, 4, StoreArgb};
const Element kTexcoord = {3, kVertexUsageTexCoord, kVertexTypeFloat2, 8, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 2); }};
const Element kNormal = {4, kVertexUsageNormal, kVertexTypeFloat3, 12, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 3); }};
// With usage 0 a generic writer takes the first unwritten element of its type, whatever that
// element is for. In a format with a two-float position and a two-float texcoord, vertex_float2
// called first fills whichever comes first in the format.
const Element kFloat1 = {2, 0, kVertexTypeFloat1, 4, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 1); }};
const Element kFloat2 = {3, 0, kVertexTypeFloat2, 8, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 2); }};
const Element kFloat3 = {4, 0, kVertexTypeFloat3, 12, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 3); }};
const Element kFloat4 = {5, 0, kVertexTypeFloat4, 16, [](uint8_t* at, const Args& a) { StoreFloats(at, a, 4); }};
const Element kUByte4 = {5, 0, kVertexTypeUByte4, 4, StoreUByte4};

// Finds the first element of the current vertex that fits the call and is not yet written, stores
// there and marks its bit. The vertex counts once every bit of the format is set. The offset of
// the element decides the place, which is why calls may come in any order within a vertex.
void WriteChecked(RValue& result, int argc, RValue* args, const Element& e) {
    RValue_InitReal(&result, 0);
    // The count comes before the types, and both before any argument is read, so the reads below
    // stay within args.
    if (argc != e.argc) return Fatal("VERTEX BUILDER: Illegal argument count");
    if (!AllNumbers(argc, args)) return Fatal("VERTEX BUILDER: Illegal argument type");
    VertexBuffer* b = Writable(QBGetInt32(args, 0));
    if (!b) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    const VertexFormat* f = b->writing;
    if (!f) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // Room is asked for at the first element of each vertex, while the mask is still 0; the
    // elements after it use the same room. Growing may move the data, so the address is taken from
    // b->data afterwards.
    if (b->writtenMask == 0 && !b->EnsureRoom()) return Fatal("VERTEX BUILDER: vertex buffer is too large");
    bool matched = false;
    for (int32_t i = 0; i < f->elementCount; ++i) {
        const VertexFormatElement& el = f->elements[i];
        if (el.type != e.type || (e.usage && el.usage != e.usage)) continue;
        matched = true;
        // Skipping written elements lets repeated calls fill repeated elements: with two texcoords
        // in the format, the first vertex_texcoord goes to the first and the second call to the
        // second.
        if (b->writtenMask & el.bit) continue;
        // Summed in 64 bits so that a large offset cannot wrap round and pass the capacity test
        // below.
        uint64_t at = uint64_t(b->writeOffset) + uint64_t(el.offset);
        if (at + uint64_t(VertexFormat_TypeSize(el.type)) > b->capacity) return;  // EnsureRoom made room
        e.store(b->data + at, Args{argc, args});
        b->writtenMask |= el.bit;
        // The write offset stays at the start of the vertex until all its elements are in. With a
        // position of 8 bytes and a colour of 4, stride 12, the first call only sets a bit; the
        // second completes the mask, clears it for the next vertex, raises the count to 1 and
        // moves the offset from 0 to 12.
        if (b->writtenMask == f->usageMask) {
            b->writtenMask = 0;
            ++b->vertexCount;
            b->writeOffset += uint32_t(f->stride);
        }
        return;
    }
    // Reached only when no element was free. If one fitted but its bit was set, the script is
    // repeating an element before the vertex is complete; otherwise the format has no such
    // element.
    Fatal(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                  : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// Release mode: no argument or format checks; only what keeps the writes
// inside the buffer.
void WriteFast(int argc, RValue* args, const Element& e) {
    Args a{argc, args};
    VertexBuffer* b = Writable(a.I(0));
    // EnsureBytes must come before the store: it asks for the bytes of this one element, where the
    // checked writer asks once per vertex.
    if (!b || !b->data || !b->EnsureBytes(e.bytes)) return;
    e.store(b->data + b->writeOffset, a);
    // Here the offset moves with every element, while WriteChecked moves it by whole strides. This
    // path counts in elementIndex and leaves writtenMask alone; vertex_begin resets both, so
    // either writer can start from there.
    b->writeOffset += e.bytes;
    // With two elements per vertex, every second call adds a vertex. The kind of element is not
    // looked at, only how many were written.
    if (++b->elementIndex >= b->elementsPerVertex) {
        ++b->vertexCount;
        b->elementIndex = 0;
    }
}

// Makes the two handlers of one element. WriteChecked sets the result itself; the fast handler has
// to do it here, because WriteFast does not receive the result.
#define ELEMENT_WRITERS(checked, fast, element)                                                               \
    DRAW_BUILTIN(checked) { WriteChecked(result, argc, args, element); }                                   \
    DRAW_BUILTIN(fast) {                                                                                   \
        RValue_InitReal(&result, 0);                                                                       \
        WriteFast(argc, args, element);                                                                    \
    }
ELEMENT_WRITERS(F_VertexPosition, F_VertexPositionFast, kPosition)
ELEMENT_WRITERS(F_VertexPosition3d, F_VertexPosition3dFast, kPosition3d)
ELEMENT_WRITERS(F_VertexColour, F_VertexColourFast, kColour)
ELEMENT_WRITERS(F_VertexArgb, F_VertexArgbFast, kArgb)
ELEMENT_WRITERS(F_VertexTexcoord, F_VertexTexcoordFast, kTexcoord)
ELEMENT_WRITERS(F_VertexNormal, F_VertexNormalFast, kNormal)
ELEMENT_WRITERS(F_VertexFloat1, F_VertexFloat1Fast, kFloat1)
ELEMENT_WRITERS(F_VertexFloat2, F_VertexFloat2Fast, kFloat2)
ELEMENT_WRITERS(F_VertexFloat3, F_VertexFloat3Fast, kFloat3)
ELEMENT_WRITERS(F_VertexFloat4, F_VertexFloat4Fast, kFloat4)
ELEMENT_WRITERS(F_VertexUByte4, F_VertexUByte4Fast, kUByte4)
#undef ELEMENT_WRITERS

// ---- creating, writing, deleting ----

DRAW_BUILTIN(F_VertexCreateBuffer) {
    // Set before the checks, so every error path leaves -1 as the answer; a real index replaces it
    // only at the end.
    RValue_InitReal(&result, -1);
    (void)args;
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    // A starting size only: the writers ask for more room before they store.
    RValue_InitReal(&result, VertexBuffer_Create(32768));
}

DRAW_BUILTIN(F_VertexCreateBufferExt) {
    RValue_InitReal(&result, -1);
    if (argc != 1) return Fatal("vertex_create_buffer: Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("vertex_create_buffer: Illegal argument type");
    uint32_t bytes = ScriptSize(QBGetReal(args, 0));
    if (bytes == UINT32_MAX) return Fatal("vertex_create_buffer: Illegal buffer size");
    RValue_InitReal(&result, VertexBuffer_Create(bytes));
}

DRAW_BUILTIN(F_VertexDeleteBuffer) {
    RValue_InitReal(&result, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("vertex_delete_buffer: Illegal argument type");
    int32_t index = QBGetInt32(args, 0);
    // Looks the buffer up with VertexBuffer_Get rather than Writable, because a frozen buffer may
    // be deleted too. The result stays -1 after a successful delete as well.
    if (!VertexBuffer_Get(index)) return Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
    VertexBuffer_Delete(index);
}

DRAW_BUILTIN(F_VertexBegin) {
    RValue_InitReal(&result, 0);
    if (argc != 2) return Fatal("vertex_begin: Illegal argument count");
    if (!AllNumbers(argc, args)) return Fatal("vertex_begin: Illegal argument type");
    VertexBuffer* b = Writable(QBGetInt32(args, 0));
    if (!b) return Fatal("vertex_begin: Illegal vertex buffer specified.");
    VertexFormat* f = VertexFormat_Get(QBGetInt32(args, 1));
    if (!f) return Fatal("vertex_begin: Illegal vertex format specified.");
    // Rewinds the buffer, so a second vertex_begin writes over the earlier vertices instead of
    // adding to them. The mask serves the checked writers and the element index the fast ones;
    // both are cleared since either set may follow.
    b->writeOffset = 0;
    b->vertexCount = 0;
    b->writtenMask = 0;
    b->elementIndex = 0;
    b->SetWriting(f);
    // Copied from the format so that WriteFast can tell where a vertex ends without looking at the
    // format.
    b->elementsPerVertex = f->elementCount;
}

DRAW_BUILTIN(F_VertexEnd) {
    RValue_InitReal(&result, 0);
    if (argc != 1) return Fatal("vertex_end: Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("vertex_end: Illegal argument type");
    VertexBuffer* b = Writable(QBGetInt32(args, 0));
    if (!b) return Fatal("vertex_end: Illegal vertex buffer specified.");
    // A mask other than 0 means that some but not all elements of the last vertex were written
    // through the checked writers.
    if (b->writtenMask != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
    // The order matters: the format being written becomes the data format before
    // SetWriting(nullptr) clears it. vertex_submit refuses a buffer without a data format.
    b->SetDataFormat(b->writing);
    b->SetWriting(nullptr);
}

// ---- drawing ----

void Submit(VertexBuffer* b, int32_t kind, int64_t texture) {
    // Both submit handlers end here, and the fast one checks almost nothing, so the tests of
    // format and primitive kind have to stand in this function.
    const VertexFormat* f = b->dataFormat;
    // A format deleted since the buffer was written is never drawn: its
    // handle may already name another format.
    if (!f || f->retired || f->stride <= 0 || kind < gfx::kPointList || kind > gfx::kTriangleFan) return;
    TexturePage* page = Texture_PageOfValue(texture);
    // A frozen buffer is drawn from its own device buffer, so neither the batch nor b->data is
    // used for it.
    if (b->frozen) return SubmitVertexBuffer(kind, b->vertexCount, page, &b->device);
    // Held in 64 bits so that the product with the stride cannot overflow. The count is then cut
    // to what the capacity holds: 5 vertices of 24 bytes need 120, so a capacity of 100 gives 100
    // / 24 = 4.
    int64_t count = b->vertexCount;
    if (count * f->stride > b->capacity) count = b->capacity / uint32_t(f->stride);
    if (count < 1) return;
    size_t bytes = size_t(count) * size_t(f->stride);
    if (count <= MaxBatchVertices) {
        // The batch takes the format by its handle, and the block has room for exactly the
        // vertices copied below. On null nothing is drawn.
        void* at = AllocVerts(kind, page, uint32_t(f->handle), int32_t(count));
        if (at) std::memcpy(at, b->data, bytes);
        return;
    }
    // More than one batch holds: drawn at once from a buffer of its own.
    VertexBatchBuffer once{};
    CreateD3DVertexBuffer(&once, uint32_t(f->handle), count, kBufferDynamic);
    // Without a handle the buffer was not created, so there is nothing to upload or release.
    if (!once.handle) return;
    UploadVertexBuffer(&once, b->data, int64_t(bytes));
    SubmitVertexBuffer(kind, int32_t(count), page, &once);
    // Comes after the submit, which reads from this buffer; leaving it out would leak one device
    // buffer per call.
    ReleaseVertexBufferObject(&once);
}

// Pointers are accepted beside the number kinds because a texture argument may be a page entry
// value as well as a texture id.
bool IsTextureValue(const RValue& v) {
    uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_PTR || k == VALUE_INT32 || k == VALUE_INT64;
}

DRAW_BUILTIN(F_VertexSubmit) {
    RValue_InitReal(&result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    if (!IsNumber(args[0]) || !IsNumber(args[1]) || !IsTextureValue(args[2]))
        return Fatal("vertex_submit: Illegal argument type");
    // Frozen buffers must be found here as well, hence VertexBuffer_Get and not Writable.
    VertexBuffer* b = VertexBuffer_Get(QBGetInt32(args, 0));
    if (!b) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    if (!b->dataFormat) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    int32_t kind = QBGetInt32(args, 1);
    // The range ends at the triangle strip, so a fan is an error here, although Submit itself
    // accepts fans and the fast handler passes them on.
    if (kind < gfx::kPointList || kind > gfx::kTriangleStrip) return Fatal("vertex_submit: Primitive type error.");
    Submit(b, kind, QBGetPtrOrInt(args, 2));
}

DRAW_BUILTIN(F_VertexSubmitFast) {
    RValue_InitReal(&result, -1);
    Args a{argc, args};
    // A missing buffer is passed over without an error; kind and format are left to the tests in
    // Submit.
    if (VertexBuffer* b = VertexBuffer_Get(a.I(0))) Submit(b, a.I(1), a.P(2));
}

DRAW_BUILTIN(F_VertexFreeze) {
    RValue_InitReal(&result, -1);
    if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("vertex_freeze: Illegal argument type");
    VertexBuffer* b = Writable(QBGetInt32(args, 0));
    if (!b) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // The format being written is set from vertex_begin to vertex_end, so this keeps a buffer from
    // being frozen halfway through its vertices. Once it is frozen, Writable no longer returns it,
    // and vertex_begin and the element writers refuse it.
    if (b->writing) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(b);
}

DRAW_BUILTIN(F_VertexFreezeFast) {
    RValue_InitReal(&result, -1);
    Args a{argc, args};
    VertexBuffer* b = Writable(a.I(0));
    // Holds to the same two conditions as the validating handler, but does nothing where that one
    // reports an error.
    if (b && !b->writing) VertexBuffer_Freeze(b);
}

// ---- queries and conversions ----

DRAW_BUILTIN(F_VertexGetNumber) {
    RValue_InitReal(&result, 0);
    if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("vertex_get_number: Illegal argument type");
    const VertexBuffer* b = VertexBuffer_Get(QBGetInt32(args, 0));
    if (!b) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts complete vertices only: while a vertex is half written, its elements are not yet in
    // the number.
    RValue_InitReal(&result, b->vertexCount);
}

DRAW_BUILTIN(F_VertexGetBufferSize) {
    RValue_InitReal(&result, 0);
    Args a{argc, args};
    const VertexBuffer* b = VertexBuffer_Get(a.I(0));
    // Unlike the other queries this uses Builtin_Error, and answers -1 where the result was first
    // set to 0.
    if (!b) {
        RValue_InitReal(&result, -1);
        return Builtin_Error("Vertex Buffer index is out of range");
    }
    // The bytes the buffer has room for, not the bytes its vertices take up; a new buffer with no
    // vertices already reports its full size.
    RValue_InitReal(&result, b->capacity);
}

// Copies bytes of a binary buffer into a new vertex buffer in the format;
// -1 when it cannot be made.
int32_t FromBytes(IBuffer* source, VertexFormat* f, int32_t offset, int64_t bytes, int32_t vertexCount) {
    // Raises small sizes to the minimum, so 0 bytes still makes a buffer, with the copy below
    // skipped. The callers pass a size that is not negative.
    uint32_t capacity = ScriptSize(double(bytes));
    int32_t index = capacity == UINT32_MAX ? -1 : VertexBuffer_Create(capacity);
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return -1;
    if (bytes > 0)
        Buffer_CopyMemoryRange(b->data, int32_t(b->capacity), source->GetDataPtr(), source->m_Size, offset,
                               int32_t(bytes), 0, false, source->m_Type == buffer_wrap);
    // This platform is little-endian like the data games exchange: the
    // vertices are copied as they are, never byte-swapped.
    b->writeOffset = uint32_t(bytes);
    // Setting the offset, count and data format by hand takes the place of vertex_begin, the
    // writers and vertex_end, so the new buffer can be submitted at once.
    b->vertexCount = vertexCount;
    b->SetDataFormat(f);
    return index;
}

DRAW_BUILTIN(F_VertexCreateBufferFromBuffer) {
    RValue_InitReal(&result, -1);
    // The messages stand in the order of the checks below; a new check needs its text at the
    // matching index.
    const char* fail[] = {"vertex_create_buffer_from_buffer: Illegal argument count",
                          "vertex_create_buffer_from_buffer: Illegal argument type",
                          "vertex_create_buffer_from_buffer: specified buffer doesn't exists",
                          "vertex_create_buffer_from_buffer: specified vertex format doesn't exist",
                          "vertex_create_buffer_from_buffer: could not create vertex buffer"};
    if (argc != 2) return Fatal(fail[0]);
    if (!AllNumbers(argc, args)) return Fatal(fail[1]);
    IBuffer* source = Buffer_Get(QBGetInt32(args, 0));
    if (!source) return Fatal(fail[2]);
    VertexFormat* f = VertexFormat_Get(QBGetInt32(args, 1));
    if (!f) return Fatal(fail[3]);
    int32_t used = source->GetUsedSize();
    // A used size outside the buffer is replaced by the whole size, so the copy never asks for
    // more than the source holds.
    if (used < 0 || used > source->m_Size) used = source->m_Size;
    // Only whole vertices count: 100 bytes at stride 24 give 4, and the last 4 bytes are copied
    // but never drawn. A stride of 0 gives no vertices instead of a division by zero.
    int32_t count = f->stride > 0 ? used / f->stride : 0;
    int32_t index = FromBytes(source, f, 0, used, count);
    if (index < 0) return Fatal(fail[4]);
    RValue_InitReal(&result, index);
}

DRAW_BUILTIN(F_VertexCreateBufferFromBufferExt) {
    RValue_InitReal(&result, -1);
    const char* fail[] = {"vertex_create_buffer_from_buffer_ext: Illegal argument count",
                          "vertex_create_buffer_from_buffer_ext: Illegal argument type",
                          "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists",
                          "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist",
                          "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"};
    if (argc != 4) return Fatal(fail[0]);
    if (!AllNumbers(argc, args)) return Fatal(fail[1]);
    IBuffer* source = Buffer_Get(QBGetInt32(args, 0));
    if (!source) return Fatal(fail[2]);
    VertexFormat* f = VertexFormat_Get(QBGetInt32(args, 1));
    if (!f) return Fatal(fail[3]);
    int32_t offset = QBGetInt32(args, 2);
    // Fractions are dropped before the size is worked out, so 3.9 asks for 3 vertices.
    double count = std::trunc(QBGetReal(args, 3));
    // A count of no vertices, or of more than a buffer may hold, makes none.
    double bytes = count * f->stride;
    // The size is compared as a double, before any cast: a count of 1e12 at stride 24 is 2.4e13
    // here and is refused, where an int32 could not hold it. The negated forms also refuse NaN.
    // Only after this line are the casts to integers in range.
    if (!(count >= 1) || !(bytes <= kVertexBufferMaxBytes) || f->stride <= 0 || offset < 0) return Fatal(fail[4]);
    int32_t index = FromBytes(source, f, offset, int64_t(bytes), int32_t(count));
    if (index < 0) return Fatal(fail[4]);
    // The capacity is exactly the vertices asked for (the minimum aside).
    RValue_InitReal(&result, index);
}

// The number in each row is the argument count, the buffer included, and has to agree with the
// count its handler tests. The element writers, submit and freeze are entered with their
// validating handlers.
const builtinargs::Registration kVertexBuffer[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexPosition, 3},
    {"vertex_position_3d", F_VertexPosition3d, 4},
    {"vertex_colour", F_VertexColour, 3},
    {"vertex_argb", F_VertexArgb, 2},
    {"vertex_texcoord", F_VertexTexcoord, 3},
    {"vertex_normal", F_VertexNormal, 4},
    {"vertex_float1", F_VertexFloat1, 2},
    {"vertex_float2", F_VertexFloat2, 3},
    {"vertex_float3", F_VertexFloat3, 4},
    {"vertex_float4", F_VertexFloat4, 5},
    {"vertex_ubyte4", F_VertexUByte4, 5},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
};

// The swappable handlers, in the order they are replaced.
struct Swappable {
    // Must be spelled as in kVertexBuffer, since the handler is replaced by name.
    const char* name;
    BuiltinHandler validating, fast;
};
// Builtins that are not listed, such as vertex_begin and vertex_end, keep their checks in both
// modes. A new element writer needs a row here as well as in kVertexBuffer, or release mode goes
// on using its validating handler.
const Swappable kSwappable[] = {
    {"vertex_position", F_VertexPosition, F_VertexPositionFast},
    {"vertex_position_3d", F_VertexPosition3d, F_VertexPosition3dFast},
    {"vertex_colour", F_VertexColour, F_VertexColourFast},
    {"vertex_argb", F_VertexArgb, F_VertexArgbFast},
    {"vertex_texcoord", F_VertexTexcoord, F_VertexTexcoordFast},
    {"vertex_normal", F_VertexNormal, F_VertexNormalFast},
    {"vertex_float1", F_VertexFloat1, F_VertexFloat1Fast},
    {"vertex_float2", F_VertexFloat2, F_VertexFloat2Fast},
    {"vertex_float3", F_VertexFloat3, F_VertexFloat3Fast},
    {"vertex_float4", F_VertexFloat4, F_VertexFloat4Fast},
    {"vertex_ubyte4", F_VertexUByte4, F_VertexUByte4Fast},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast},
};

}  // namespace

// Leaves the validating handlers in place; the fast ones come in only through
// RegisterVertexWriters(false).
void RegisterVertexBufferFunctions() { builtinargs::AddAll(kVertexBuffer); }

// Works in both directions: true puts the validating handlers back after false has installed the
// fast ones.
void RegisterVertexWriters(bool validating) {
    for (const Swappable& s : kSwappable) Function_Replace(s.name, validating ? s.validating : s.fast);
}

// Gives the batcher and the binary buffers a function each to call for vertex formats and vertex
// buffers. Submit hands the batcher only a format's handle, so the lookup should be installed
// before anything is drawn.
void Vertex_InstallHooks() {
    VertexBatch_SetFormatLookup(VertexFormat_Lookup);
    Buffer_SetVertexLookup(VertexBuffer_Source);
}
