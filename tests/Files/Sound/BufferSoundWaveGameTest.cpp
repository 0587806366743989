// What the mixer plays from game-made PCM: a tone written into binary
// buffers is played as a 16-bit buffer sound, as an 8-bit one, and as a
// play queue of its two halves (on the voice the buffer sounds played on,
// and again once the queue has run dry), while OpenAL Soft's "wave" driver
// writes the mix to a file that Python's wave module reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "SoundGameFixture.h"

namespace {

using namespace soundgame;

constexpr const char* kChildVariable = "RUNNER_BUFFER_WAVE_CHILD";
const ToneShape kTone{.rate = 44100, .channels = 1, .seconds = 0.3, .frequency = 441.0, .amplitude = 0.5};

class BufferSoundWaveGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        Buffer_DeleteAll();
    }
    // A fixed buffer holding the bytes.
    static int BufferOf(const void* bytes, size_t size) {
        const int index = Buffer_Create(int32_t(size), 0, 1);
        Buffer_Get(index)->WriteBytes(bytes, 1, int32_t(size));
        return index;
    }
    void PlayToTheEnd(int voice) {
        ASSERT_GT(voice, 400000);
        ASSERT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); }));
        PlayFor(120);
    }
};

TEST_F(BufferSoundWaveGame, ChildPlaysTheBuffers) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by BufferPcmReachesTheMix";
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[room room_one]\n"));
    const std::vector<int16_t> tone = ToneSamples(kTone);
    std::vector<uint8_t> tone8;
    for (int16_t s : tone) tone8.push_back(uint8_t((s >> 8) + 128));
    const size_t bytes = tone.size() * 2;

    const int s16 = Audio_CreateBufferSound(BufferOf(tone.data(), bytes), 4, kTone.rate, 0, 0, 0);
    PlayToTheEnd(Audio_PlaySimpleSound(s16, 1, 0));
    const int u8 = Audio_CreateBufferSound(BufferOf(tone8.data(), tone8.size()), 1, kTone.rate, 0, 0, 0);
    PlayToTheEnd(Audio_PlaySimpleSound(u8, 1, 0));
    // The halves follow each other without a gap: one segment. They wait
    // for the play, on a source that played before and once it ran dry.
    const int whole = BufferOf(tone.data(), bytes);
    const int queue = Audio_CreatePlayQueue(4, kTone.rate, 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_GT(Audio_QueueBufferSound(queue, whole, 0, int32_t(bytes / 2)), 400000);
        ASSERT_GT(Audio_QueueBufferSound(queue, whole, int32_t(bytes / 2), int32_t(bytes / 2)), 400000);
        PlayFor(200);
        PlayToTheEnd(Audio_PlaySimpleSound(queue, 1, 0));
    }
}

TEST_F(BufferSoundWaveGame, BufferPcmReachesTheMix) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    WriteBytes(Path("tone.wav"), ToneWav(kTone));
    ProgramOutcome child = PlayInWaveChild("BufferSoundWaveGame.ChildPlaysTheBuffers", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string measured;
    const std::vector<Segment> segments = MeasureSegments(mix, Path("tone.wav"), &measured);
    ASSERT_EQ(segments.size(), 4u) << measured;
    const long toneLength = long(kTone.seconds * kTone.rate);
    const char* what[] = {"16-bit", "8-bit", "queue of two halves", "the queue refilled"};
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(what[i]);
        const Segment& s = segments[i];
        EXPECT_NEAR(s.length, toneLength, 10);
        // The 8-bit copy differs from the tone by its rounding only.
        EXPECT_LT(s.residual, 1e-3) << "the mix holds the buffer's own samples";
        EXPECT_NEAR(s.left, s.right, s.left * 0.01) << "centred";
        EXPECT_GT(s.left, 0.5 * 32767 * kTone.amplitude);
        EXPECT_NEAR(s.left / segments[0].left, 1.0, 0.02) << "played at the tone's own level";
    }
}

}  // namespace
