// libFuzzer target over the builtin table: every input is read as a short
// sequence of calls (BuiltinFuzzInput.h) of any registered builtin but a
// short deny-list, each with the registered argument count or fewer (a
// bounded one for builtins that take any number) and arguments of any kind: wrong
// kinds, NaN, infinities, huge and negative numbers, empty and long texts,
// arrays, undefined, ids of instances that are gone. Calls are made as the
// interpreter's call instruction makes them, with instances of a small
// running game as self and other, once in a room without a physics world
// and once in one with a world and bodies. Nothing may crash, read out of bounds,
// hang or leak a memory-manager block (counted over a second play of the
// same calls); after the calls the game still plays a frame. Seeds come
// from the seed writer (see .ci/fuzz).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Variable/VariableNames.h"
#include "tools/BuiltinFuzz/BuiltinCallList.h"
#include "tools/BuiltinFuzz/BuiltinFuzzGame.h"
#include "tools/BuiltinFuzz/BuiltinFuzzInput.h"
#include "tools/SaveFuzz/BlocksOutsidePools.h"

namespace {

using namespace builtinfuzz;

// The builtins the current input called, for the report of a failure.
std::vector<const char*> s_called;

void Fail(const char* what) {
    std::fprintf(stderr, "builtin fuzz: %s after calls of", what);
    for (const char* name : s_called) std::fprintf(stderr, " %s", name);
    std::fprintf(stderr, "\n");
    abort();
}

class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Little-endian; missing bytes read as 0.
    uint64_t Bytes(int n) {
        uint64_t value = 0;
        for (int k = 0; k < n; ++k) value |= uint64_t(Byte()) << (8 * k);
        return value;
    }
    std::string Text(size_t n) {
        n = std::min(n, m_size - std::min(m_at, m_size));
        std::string text(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The results of this input's calls, for later arguments to name.
struct Results {
    std::vector<RValue> values;
    ~Results() {
        for (RValue& v : values) RValue_Free(&v);
    }
};

void MakeArray(InputReader& in, RValue* out) {
    uint8_t shape = in.Byte();
    RValue item;
    for (int k = 0; k < shape % 4; ++k) {
        RValue_InitReal(&item, int8_t(in.Byte()));
        RValue_ArraySet(out, &item, k);
    }
    RValue_InitString(&item, "element");
    RValue_ArraySet(out, &item, shape % 4);
    RValue_Free(&item);
}

// Reads one argument into out, which holds nothing yet; false, with out
// undefined, where the input ends the call's own arguments.
bool ReadArgument(InputReader& in, const std::vector<int32_t>& ids, const Results& results, RValue* out) {
    uint8_t raw = in.Byte();
    if (raw == kArgMissing) {
        RValue_InitUndefined(out);
        return false;
    }
    uint8_t kind = raw % ARG_KIND_COUNT;
    switch (kind) {
    case ARG_SMALL: RValue_InitReal(out, int8_t(in.Byte())); break;
    case ARG_REAL: {
        uint64_t bits = in.Bytes(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        RValue_InitReal(out, d);
        break;
    }
    case ARG_EDGE: RValue_InitReal(out, kEdgeNumbers[in.Byte() % kEdgeCount]); break;
    case ARG_TEXT: RValue_InitString(out, in.Text(in.Byte()).c_str()); break;
    case ARG_LONG_TEXT: RValue_InitString(out, std::string((size_t(in.Byte() % 16) + 1) * 256, 'x').c_str()); break;
    case ARG_UNDEFINED: RValue_InitUndefined(out); break;
    case ARG_INT32: RValue_InitInt32(out, int32_t(uint32_t(in.Bytes(4)))); break;
    case ARG_INT64: RValue_InitInt64(out, int64_t(in.Bytes(8))); break;
    case ARG_BOOL: RValue_InitBool(out, (in.Byte() & 1) != 0); break;
    case ARG_ARRAY:
        RValue_InitUndefined(out);
        MakeArray(in, out);
        break;
    case ARG_INSTANCE: RValue_InitReal(out, ids[in.Byte() % ids.size()]); break;
    case ARG_PTR: RValue_InitPtr(out, nullptr); break;
    default: {
        uint8_t back = in.Byte();
        if (results.values.empty()) RValue_InitReal(out, -1);
        else RValue_Copy(out, &results.values[results.values.size() - 1 - back % results.values.size()]);
        break;
    }
    }
    return true;
}

void RunCalls(const uint8_t* data, size_t size) {
    const std::vector<int32_t>& callable = CallableBuiltins();
    const std::vector<int32_t> ids = InstanceIds();
    InputReader in(data, size);
    Results results;
    s_called.clear();
    for (int calls = 0; calls < kMaxCalls && !in.AtEnd(); ++calls) {
        const BuiltinFunction& builtin = *Function_Get(callable[in.Bytes(2) % callable.size()]);
        // Code may pass any count; the interpreter fills a call short of the
        // registered count with undefined values and tells the handler the
        // count passed. The kinds are checked only at run time.
        int argc = builtin.argumentCount >= 0 ? builtin.argumentCount : in.Byte() % (kMaxVariadicArguments + 1);
        uint8_t who = in.Byte();
        std::vector<RValue> args(static_cast<size_t>(argc));
        int passed = argc;
        for (int k = 0; k < argc; ++k) {
            if (k >= passed) RValue_InitUndefined(&args[size_t(k)]);
            else if (!ReadArgument(in, ids, results, &args[size_t(k)])) passed = k;
        }
        // Looked up after the arguments: reading them may not destroy anything,
        // but the calls before this one may have.
        CInstance* self = InstanceAt(who);
        CInstance* other = InstanceAt(who + 1);
        RValue result;
        s_called.push_back(builtin.name);
        CallBuiltin(builtin, result, self, other, passed, args.data());
        for (RValue& arg : args) RValue_Free(&arg);
        results.values.push_back(result);
    }
}

// Builtins that edit the game's resources (rooms, objects, paths,
// timelines, sounds): what they add or remove stays with the game until it
// ends, as the package's own resources do, so their inputs change the block
// count without leaking. Achievement posts too: they wait in the game's
// post cache, which the service's answers (on a thread of their own) empty
// in their own time. Audio groups too: a group loads on a thread of its own
// and unloads at a later step, so a group an earlier input loaded may
// change the count while this one plays.
bool EditsResources(const char* name) {
    for (const char* prefix : {"room_", "object_", "path_", "timeline_", "sound_", "achievement_", "Quib_Post",
                               "audio_group_"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

bool InputEditedResources() {
    for (const char* name : s_called)
        if (EditsResources(name)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!StartGame(error)) Fail(error.c_str());
    if (CallableBuiltins().empty()) Fail("no builtin is registered");
    Variable_FindOrAddInstanceName("builtin_fuzz_first_name");
    return 0;
}

constexpr int32_t kPlaySeed = 12345;

// One play of the input, in the base game's room or in its physics room:
// its calls, a frame, and the base game restored.
void PlayInput(const uint8_t* data, size_t size, bool physics) {
    // Both plays draw the same random numbers (action_create_object_random
    // picks the same object), so that what they leave can be compared.
    Random_SetSeed(kPlaySeed);
    if (physics && !EnterPhysicsRoom()) Fail("the physics room does not start");
    RunCalls(data, size);
    CancelFatalStop();
    if (!RunFrame()) Fail("the game no longer plays a frame after the calls");
    if (!RestoreGame()) Fail("the base game no longer loads");
}

// Plays the input in one room, checking for leaks.
void PlayAndCount(const uint8_t* data, size_t size, bool physics) {
    // The first play may keep blocks on purpose: state a builtin sets (the
    // window caption) and caches made at first use (the text builtins'
    // glyph pages) stay for the life of the game. A leak grows with every
    // play, so the count is taken between a first and a second play.
    PlayInput(data, size, physics);
    // State that earlier inputs left (an audio group loading on its own
    // thread, say) may still settle during the second play, once: a count that moved is
    // taken again over a third play, and only one that moves again leaks.
    for (int tries = 0;; ++tries) {
        int64_t blocks = BlocksInUseOutsidePools();
        int32_t names = Variable_RunTimeNameCount();
        PlayInput(data, size, physics);
        // A variable name first seen at run time is kept for the life of
        // the process, one block each (the table's own block is made at start).
        blocks += Variable_RunTimeNameCount() - names;
        if (InputEditedResources() || BlocksInUseOutsidePools() == blocks) return;
        if (tries == 1) Fail("memory-manager blocks leaked");
    }
}

// Every input plays in the room without a physics world and again in the
// one with a world and bodies.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayAndCount(data, size, false);
    PlayAndCount(data, size, true);
    return 0;
}
