// The drag-and-drop action builtins (action_*): thin fronts over the game
// commands, the instance setters, drawing, particles and sounds, most of
// which honour the relative flag of the action being run.
#pragma once

#include <cstdint>

// What the sound and CD actions play through. The audio subsystem installs
// the newer system's entries; the older sound table and the CD player fill
// theirs when they exist. A missing entry plays nothing and answers 0.
struct ActionSoundServices {
    bool (*newAudio)();  // the game uses the newer audio system
    int32_t (*audioPlay)(int32_t sound, double priority, int32_t loop);
    void (*audioStop)(int32_t sound);
    bool (*audioIsPlaying)(int32_t sound);
    // The older table: sound_play / sound_loop, sound_stop, sound_isplaying.
    bool (*soundExists)(int32_t sound);
    void (*soundPlay)(int32_t sound, bool loop);
    void (*soundStop)(int32_t sound);
    bool (*soundIsPlaying)(int32_t sound);
    void (*cdPlay)(int32_t firstTrack, int32_t lastTrack);
    void (*cdStop)();
    void (*cdPause)();
    void (*cdResume)();
    bool (*cdPresent)();
    bool (*cdPlaying)();
};
// Kept by pointer; null removes it.
void Action_InstallSoundServices(const ActionSoundServices* services);

// Forgets the action particle system and its slots (at registration and
// at every start of a game, whose start destroys every particle system).
void Action_ResetParticleState();

// The whole family in its order; the action particle state starts empty.
void RegisterActionFunctions();
