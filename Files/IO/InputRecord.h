// The "-record" and "-playback" file: the keyboard and mouse part of the
// step record, one fixed-size little-endian record per step from the first
// step of the run, no header.
#pragma once

#include <cstddef>

constexpr size_t kInputRecordStepSize = 3034;

// Opens the file the switches name (playback wins over recording); one that
// cannot be opened is named on the error console with the reason.
void IO_RecordOpen();
void IO_RecordClose();
bool IO_PlaybackOn();
// Appends the step record and flushes it.
void IO_RecordStep();
// Reads the next record into the step record, the recorded mouse place into
// the window's pointer; past the end nothing more is read.
void IO_PlaybackStep();
