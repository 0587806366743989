// Gains, fades, pitch, emitters and the listener through the audio core's
// entry points, in games played in process (null device).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;

// The entry of a map the runner made; null when the key is missing.
const RValue* MapValue(int32_t map, const char* key) {
    RValue k;
    RValue_InitString(&k, key);
    // A map handle that names no map also gives null, so callers check one pointer for both cases.
    const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k) : nullptr;
    // Only the temporary key is freed here. The result points into the map's own entry, so it may
    // be read only while that map lives.
    RValue_Free(&k);
    return e ? &e->value : nullptr;
}

class GainEmitterGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        // The maps the listener test gets from the runner are not destroyed there; they go here,
        // once the game is down.
        DsTables_FreeAll();
    }
    // The package holds a single sound, so index 0 is the tone in the tests that start this way.
    // The room speed is a parameter because it sets how many frames a fade takes.
    bool StartTone(int roomSpeed) {
        Tone("tone.wav", {.seconds = 3.0});
        return Start(std::string(kNewAudio) + "[sound snd_tone]\naudio = tone.wav\n[room room_one]\nspeed = " +
                     std::to_string(roomSpeed) + "\n");
    }
};

TEST_F(GainEmitterGame, FadesCountFramesOfTheRoomSpeed) {
    struct Case {
        int speed;
        bool onVoice;
        double target;
        int milliseconds;
        int framesToTarget;  // the fade's length in frames
    };
    const Case cases[] = {
        {30, false, 0.0, 1, 1},      // 1 ms is less than a frame: one frame
        {60, true, 0.5, 1000, 62},   // 1000 / (1000 / 60 = 16)
        {30, true, 0.0, 300, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesToTarget);
        ASSERT_TRUE(StartTone(c.speed));
        const int voice = Audio_PlaySimpleSound(0, 1, 1);
        // The gain calls take either a sound's index or a voice's number. Voice numbers lie above
        // 400000, so the two cannot be confused here.
        const int id = c.onVoice ? voice : 0;
        Audio_SetGain(id, c.target, c.milliseconds);
        // For the fade of one frame this runs no frame at all: the check below then shows that a
        // gain with a time does not take effect at once.
        Frames(c.framesToTarget - 1);
        // Compared as floats, so a gain that differs from the target only by double rounding
        // counts as having arrived.
        EXPECT_NE(float(Audio_GetGain(id)), float(c.target)) << "one frame early";
        Frames(1);
        EXPECT_NEAR(Audio_GetGain(id), c.target, 1e-5);
        Frames(3);
        EXPECT_NEAR(Audio_GetGain(id), c.target, 1e-5) << "and it stays";
        Finish();
    }
}

TEST_F(GainEmitterGame, GainsAndPitchesKeepTheirLimits) {
    ASSERT_TRUE(StartTone(30));
    const int voice = Audio_PlaySimpleSound(0, 1, 1);
    Audio_SetGain(voice, 2, 0);
    EXPECT_EQ(Audio_GetGain(voice), 2) << "a gain set directly is not clamped";
    // At 30 frames a second 100 ms is about three frames, so the five frames below run past the
    // fade's end.
    Audio_SetGain(0, 2, 100);
    Frames(5);
    EXPECT_EQ(Audio_GetGain(0), 1) << "a fade stops at 1";
    // Pitches are held between 0.0039 and 256: 0 comes back as the lower end, and 300 below as the
    // upper.
    Audio_SetPitch(0, 0);
    EXPECT_FLOAT_EQ(float(Audio_GetPitch(0)), 0.0039f);
    Audio_SetPitch(voice, 300);
    EXPECT_EQ(Audio_GetPitch(voice), 256);
    EXPECT_EQ(Audio_GetPitch(400999), 1) << "no such voice";
    EXPECT_EQ(Audio_GetGain(400999), 0);
    EXPECT_NEAR(Audio_GetLength(voice), 3.0, 1e-3) << "a voice stands for its sound";
}

TEST_F(GainEmitterGame, EmittersGrowByEightAndKeepTheirSettingsWhenReused) {
    ASSERT_TRUE(StartTone(30));
    // Eight creations fill the first block of slots, and the ninth, id 8, makes the table grow to
    // 16.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(Audio_EmitterCreate(), k);
    Audio_EmitterSetPosition(3, 10, 20, 30);
    Audio_EmitterSetGain(3, 0.25);
    // A negative gain is ignored, not clamped to 0: the 0.25 set before it is still there when the
    // slot is reused below.
    Audio_EmitterSetGain(3, -1);
    const int voice = Audio_PlaySound(3, 0, 1, 1);
    EXPECT_GT(voice, 400000);
    EXPECT_EQ(Audio_SoundGetListenerMask(voice), 1);
    Audio_EmitterFree(3);
    EXPECT_FALSE(Audio_EmitterExists(3));
    EXPECT_EQ(Audio_PlaySound(3, 0, 0, 1), -1);
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "freeing soft-stops its voices";
    EXPECT_EQ(Audio_EmitterCreate(), 3);
    EXPECT_EQ(Audio_EmitterGetCoordinate(3, 1), 20);
    EXPECT_EQ(Audio_EmitterGetGain(3), 0.25);
    // Slots 0 to 8 are live again once 3 is reused, so the next free one is 9, in the second block
    // and never used before.
    EXPECT_EQ(Audio_EmitterCreate(), 9);
    EXPECT_EQ(Audio_EmitterGetGain(9), 1) << "a new emitter starts from the defaults";
    // Emitters that do not exist answer the defaults: 42 is past the 16 slots, and -1 is no slot
    // at all.
    EXPECT_EQ(Audio_EmitterGetPitch(42), 1);
    EXPECT_EQ(Audio_EmitterGetListenerMask(-1), 1);
}

// Emitters created and freed in random order by the game's builtins, at a
// few hundred and a few thousand live ones: each creation answers the slot
// a scan of the table from slot 0 stops at (the first without a record or
// with an inactive emitter; the table growing by 8 when there is none),
// and a reused emitter keeps the gain it was given.
TEST_F(GainEmitterGame, EmitterIdsAreTheLowestFreeSlotsAScanFinds) {
    ASSERT_TRUE(StartTone(30));
    enum State { kNone, kFree, kLive };
    std::vector<State> model;
    // Kept by slot rather than by live emitter, since a gain outlives the freeing of its emitter.
    std::vector<double> gains;
    std::vector<int> live;
    // The fixed seed gives the same sequence on each run, so a failing creation can be repeated.
    std::mt19937 random(8102);
    auto create = [&] {
        size_t id = 0;
        while (id < model.size() && model[id] == kLive) ++id;
        // With every slot live the scan stops at the old size, which becomes the first of the
        // eight new slots.
        if (id == model.size()) {
            model.resize(model.size() + 8, kNone);
            gains.resize(model.size(), 1);
        }
        model[id] = kLive;
        return int(id);
    };
    for (int target : {300, 4500, 50}) {
        for (int op = 0; op < 3 * target; ++op) {
            // Below the target 70 in 100 operations create, otherwise 30. That is a net gain of
            // about 0.4 per operation, so 13500 operations are enough to climb to 4500; the last
            // round, 150 operations, mostly frees.
            const bool make = live.empty() || int(random() % 100) < (int(live.size()) < target ? 70 : 30);
            if (make) {
                const int expected = create();
                const int id = int(CallBuiltin("audio_emitter_create").Real());
                ASSERT_EQ(id, expected) << "creation " << op;
                // Read before the new gain is set: a fresh slot must answer 1, a reused one what
                // its last owner left.
                ASSERT_EQ(CallBuiltin("audio_emitter_get_gain", {id}).Real(), gains[size_t(id)]) << id;
                // Eighths from 0 to 12 are exact in binary, so the gains can be compared for
                // equality, and none is negative, which would be ignored.
                gains[size_t(id)] = double(op % 97) / 8;
                CallBuiltin("audio_emitter_gain", {id, gains[size_t(id)]});
                live.push_back(id);
            } else {
                const size_t k = random() % live.size();
                CallBuiltin("audio_emitter_free", {live[k]});
                model[size_t(live[k])] = kFree;
                // The last entry fills the gap, so removal needs no shifting; the order of the
                // live list does not matter.
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (int id : live) ASSERT_EQ(CallBuiltin("audio_emitter_exists", {id}).Real(), 1) << id;
    }
    Frames(1);
}

// A voice taken from a sound on an emitter leaves that emitter: freeing the
// emitter then stops nothing the game played elsewhere.
TEST_F(GainEmitterGame, FreeingAnEmitterSparesASoundThatStoleOneOfItsVoices) {
    Tone("tone.wav", {.seconds = 3.0});
    Tone("tone.ogg", {.seconds = 3.0});
    for (const int sound : {0, 1}) {
        SCOPED_TRACE(sound == 0 ? "WAV" : "compressed");
        ASSERT_TRUE(Start(std::string(kNewAudio) + "[sound snd_wav]\naudio = tone.wav\n"
                          "[sound snd_ogg]\nkind = compressed\naudio = tone.ogg\n[room room_one]\n"));
        // With two channels, a and b take every voice, and the third play can only start by taking
        // one of theirs.
        CallBuiltin("audio_channel_num", {2});
        const int e = int(CallBuiltin("audio_emitter_create").Real());
        const int a = int(CallBuiltin("audio_play_sound_on", {e, sound, 1, 1}).Real());
        const int b = int(CallBuiltin("audio_play_sound", {sound, 1, 1}).Real());
        Frames(2);
        // Here the priority comes before the loop flag, the reverse of audio_play_sound_on.
        // Priority 5 outranks the 1 of both looping plays.
        const int c = int(CallBuiltin("audio_play_sound", {sound, 5, 1}).Real());
        ASSERT_GT(c, b);
        Frames(2);
        EXPECT_EQ(CallBuiltin("audio_is_playing", {a}).Real(), 0) << "c took a's voice";
        CallBuiltin("audio_emitter_free", {e});
        // Gives a soft stop time to finish, so a voice wrongly stopped with the emitter would no
        // longer be playing below.
        Frames(10);
        EXPECT_EQ(CallBuiltin("audio_is_playing", {c}).Real(), 1);
        EXPECT_EQ(CallBuiltin("audio_is_playing", {b}).Real(), 1);
        Finish();
    }
}

TEST_F(GainEmitterGame, OneListenerAnswersForIndexZero) {
    ASSERT_TRUE(StartTone(30));
    Audio_ListenerSetPosition(1, 5, 5, 5);
    Audio_ListenerSetPosition(0, 1, 2, 3);
    Audio_SetMasterGain(0, -2);
    EXPECT_EQ(Audio_GetMasterGain(0), 0);
    EXPECT_EQ(Audio_GetMasterGain(1), 0);
    Audio_SetMasterGain(0, 0.5);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.5);
    Audio_SetFalloffModel(7);
    EXPECT_NE(Console().find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    const int data = Audio_ListenerGetData(0);
    const RValue* x = MapValue(data, "x");
    const RValue* lookZ = MapValue(data, "lookat_z");
    const RValue* upY = MapValue(data, "up_y");
    // Stops the test before a missing key's null pointer is read.
    ASSERT_TRUE(x && lookZ && upY);
    EXPECT_EQ(x->val.real, 1);
    // The game set no orientation, so these are the defaults: looking along positive z with y up.
    EXPECT_EQ(lookZ->val.real, 1);
    EXPECT_EQ(upY->val.real, 1);
    const int info = Audio_GetListenerInfo(0);
    const RValue* mask = MapValue(info, "mask");
    ASSERT_TRUE(MapValue(info, "name") && mask);
    EXPECT_EQ(mask->val.real, 1);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    Frames(1);
}

}  // namespace
