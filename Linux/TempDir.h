// The program's temporary directory: made at start-up, deleted at shutdown.
#pragma once

// Makes a new private directory "cl_ttt_XXXXXX" under $TMPDIR (else /tmp).
void TempDir_Create();
// The directory with a trailing "/", or "" before it was made.
const char* TempDir_Get();
// Deletes it with everything below it.
void TempDir_Delete();
