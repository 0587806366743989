// What the mixer really plays: a game started from a written package plays
// a tone through the audio core while OpenAL Soft's "wave" driver writes the
// mix to a file, which Python's wave module reads back. The playing runs in
// a child process of this test binary, because the device's driver and
// configuration are chosen once per process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "SoundGameFixture.h"

namespace {

using namespace soundgame;

constexpr const char* kChildVariable = "RUNNER_WAVE_CHILD";
const ToneShape kTone{.rate = 44100, .channels = 1, .seconds = 0.3, .frequency = 441.0, .amplitude = 0.5};

enum class Play { Simple, At, Emitter };

struct WaveCase {
    const char* what;
    Play play;
    double soundGain, pitch;
    int model;             // falloff model, -1 leaves it
    double x, y, z;        // where it plays (At, Emitter)
    double reference, maximum, factor;
    double emitterGain;
};

// Falloff cases stand 300 units in front of the listener (which looks along
// +z), reference distance 100.
const WaveCase kCases[] = {
    {"reference", Play::Simple, 1, 1, -1, 0, 0, 0, 0, 0, 0, 1},
    {"sound gain 0.5", Play::Simple, 0.5, 1, -1, 0, 0, 0, 0, 0, 0, 1},
    {"pitch 2", Play::Simple, 1, 2, -1, 0, 0, 0, 0, 0, 0, 1},
    {"at +x", Play::At, 1, 1, 0, 100, 0, 0, 100, 1000, 1, 1},
    {"at -x", Play::At, 1, 1, 0, -100, 0, 0, 100, 1000, 1, 1},
    {"none", Play::At, 1, 1, 0, 0, 0, 300, 100, 200, 2, 1},
    {"inverse", Play::At, 1, 1, 1, 0, 0, 300, 100, 200, 2, 1},
    {"inverse clamped", Play::At, 1, 1, 2, 0, 0, 300, 100, 200, 2, 1},
    {"linear", Play::At, 1, 1, 3, 0, 0, 300, 100, 1000, 1, 1},
    {"linear clamped", Play::At, 1, 1, 4, 0, 0, 300, 100, 1000, 1, 1},
    {"exponent", Play::At, 1, 1, 5, 0, 0, 300, 100, 200, 2, 1},
    {"exponent clamped", Play::At, 1, 1, 6, 0, 0, 300, 100, 200, 2, 1},
    {"emitter, inverse clamped, gain 0.5", Play::Emitter, 1, 1, 2, 0, 0, 300, 100, 200, 2, 0.5},
};

// The gain the distance models give (OpenAL's formulas), written out apart
// from the runner.
double ModelGain(const WaveCase& c) {
    const double d = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const double clamped = std::min(std::max(d, c.reference), c.maximum);
    switch (c.model) {
        case 1: return c.reference / (c.reference + c.factor * (d - c.reference));
        case 2: return c.reference / (c.reference + c.factor * (clamped - c.reference));
        case 3: return 1 - c.factor * (std::min(d, c.maximum) - c.reference) / (c.maximum - c.reference);
        case 4: return 1 - c.factor * (clamped - c.reference) / (c.maximum - c.reference);
        case 5: return std::pow(d / c.reference, -c.factor);
        case 6: return std::pow(clamped / c.reference, -c.factor);
        default: return 1;
    }
}

class WaveOutputGame : public SoundGameTest {};

TEST_F(WaveOutputGame, ChildPlaysTheCases) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by PlayedSoundsReachTheMix";
    Tone("tone.wav", kTone);
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[sound snd_tone]\naudio = tone.wav\n[room room_one]\n"));
    const int emitter = Audio_EmitterCreate();
    for (const WaveCase& c : kCases) {
        Audio_SetGain(0, c.soundGain, 0);
        Audio_SetPitch(0, c.pitch);
        if (c.model >= 0) Audio_SetFalloffModel(c.model);
        int voice = -1;
        if (c.play == Play::Simple) {
            voice = Audio_PlaySimpleSound(0, 1, 0);
        } else if (c.play == Play::At) {
            voice = Audio_PlaySoundAt(0, c.x, c.y, c.z, c.reference, c.maximum, c.factor, 0, 1);
        } else {
            Audio_EmitterSetPosition(emitter, c.x, c.y, c.z);
            Audio_EmitterSetFalloff(emitter, c.reference, c.maximum, c.factor);
            Audio_EmitterSetGain(emitter, c.emitterGain);
            voice = Audio_PlaySound(emitter, 0, 0, 1);
        }
        ASSERT_GT(voice, 400000) << c.what;
        ASSERT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); })) << c.what;
        PlayFor(120);
    }
}

TEST_F(WaveOutputGame, PlayedSoundsReachTheMix) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    WriteBytes(Path("tone.wav"), ToneWav(kTone));
    ProgramOutcome child = PlayInWaveChild("WaveOutputGame.ChildPlaysTheCases", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string measured;
    const std::vector<Segment> segments = MeasureSegments(mix, Path("tone.wav"), &measured);
    ASSERT_EQ(segments.size(), std::size(kCases)) << measured;

    const Segment& ref = segments[0];
    const long toneLength = long(kTone.seconds * kTone.rate);
    EXPECT_NEAR(ref.length, toneLength, 10);
    EXPECT_LT(ref.residual, 1e-3) << "the mix holds the tone's own samples";
    EXPECT_NEAR(ref.left, ref.right, ref.left * 0.01) << "a sound played without a place is centred";
    EXPECT_GT(ref.left, 0.5 * 32767 * kTone.amplitude);
    for (size_t i = 1; i < std::size(kCases); ++i) {
        const WaveCase& c = kCases[i];
        const Segment& s = segments[i];
        SCOPED_TRACE(c.what);
        if (c.pitch == 1) {
            EXPECT_NEAR(s.length, toneLength, 10);
            EXPECT_LT(s.residual, 1e-3);
        } else {
            EXPECT_NEAR(double(s.length) / double(toneLength), 1 / c.pitch, 0.01);
        }
        if (c.x != 0) continue;  // the panned cases are checked below
        const double expected = c.soundGain * c.emitterGain * ModelGain(c);
        EXPECT_NEAR(s.left / ref.left, expected, 0.02);
        EXPECT_NEAR(s.right / ref.right, expected, 0.02);
    }
    // The listener looks along +z with y up, so +x lies to its left.
    const Segment& plusX = segments[3];
    const Segment& minusX = segments[4];
    EXPECT_GT(plusX.left, 2 * plusX.right);
    EXPECT_GT(minusX.right, 2 * minusX.left);
    EXPECT_NEAR(plusX.left, minusX.right, plusX.left * 0.02);
    EXPECT_NEAR(plusX.right, minusX.left, plusX.left * 0.02);
}

}  // namespace
