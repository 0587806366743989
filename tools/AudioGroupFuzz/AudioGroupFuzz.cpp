// libFuzzer target over audio group files as the runner loads them: the
// input is "audiogroup1.dat" beside the package; audio_group_load reads it
// (its AUDO chunk and entries), the loader thread makes the group's sounds
// of its entries (WAV images, Ogg Vorbis played compressed and decompressed
// on load), each sound plays for a frame, and the group is unloaded again.
// Nothing may crash, read out of bounds or hang; the game still plays.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/IO/SaveArea.h"
#include "Files/Sound/Audio_Group.h"
#include "tools/AudioGroupFuzz/AudioGroupGame.h"
#include "tools/BuiltinFuzz/BuiltinCallList.h"
#include "tools/BuiltinFuzz/BuiltinFuzzGame.h"

namespace {

using namespace builtinfuzz;

constexpr int32_t kGroup = 1;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "audio group fuzz: %s\n", what);
    abort();
}

const BuiltinFunction& Named(const char* name) {
    for (int32_t k = 0; k < Function_Count(); ++k)
        if (const BuiltinFunction* f = Function_Get(k); f && std::strcmp(f->name, name) == 0) return *f;
    Fail(name);
}

double Call(const char* name, std::vector<double> args = {}) {
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) RValue_InitReal(&raw[i], args[i]);
    RValue result;
    RValue_InitReal(&result, 0);
    CallBuiltin(Named(name), result, InstanceAt(0), InstanceAt(1), int(raw.size()), raw.data());
    for (RValue& r : raw) RValue_Free(&r);
    const double real = result.Kind() == VALUE_REAL ? result.val.real : -1;
    RValue_Free(&result);
    return real;
}

void Frame() {
    CancelFatalStop();
    if (!RunFrame()) Fail("the game no longer plays a frame");
}

// Frames until the condition holds; false when it still does not after
// ten seconds (a loader that never ends).
template <typename Condition>
bool FramesUntil(Condition done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Frame();
    }
    return true;
}

void WriteGroupFile(const uint8_t* data, size_t size) {
    const std::string path = std::string(GetProgramDirectory()) + "audiogroup1.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail("cannot write the group file");
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    if (!StartGame(audiogroupfuzz::kGame, error)) Fail(error.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteGroupFile(data, size);
    if (Call("audio_group_load", {double(kGroup)}) > 0) {
        if (!FramesUntil([] { return Call("audio_group_is_loaded", {double(kGroup)}) > 0; }))
            Fail("the audio group never finished loading");
        for (int sound = 0; sound < audiogroupfuzz::kSoundCount; ++sound)
            Call("audio_play_sound", {double(sound), 0, 0});
        Frame();
        Call("audio_stop_all");
        Call("audio_group_unload", {double(kGroup)});
        // Unloaded once no voice of the group plays; the next input loads it again.
        if (!FramesUntil([] { return AudioGroup_CanUnload(kGroup) && Call("audio_group_is_loaded", {double(kGroup)}) <= 0; }))
            Fail("the audio group never finished unloading");
    }
    Frame();
    return 0;
}
