// The checked-access option: while it is on, ds_grid_set, ds_grid_get and
// the vertex writers run their argument-checking handlers.
#pragma once

// On at start.
extern bool g_CheckedAccess;

// Stores the option and re-registers the checked or unchecked handlers by
// name (csl_release_mode passes whether its argument is below 0.5).
void Runner_SetReleaseMode(bool checksOn);

// The renderer installs the switch of its vertex writers here; null until then.
using ReleaseModeSelector = void (*)(bool checksOn);
void Runner_SetVertexAccessorSelector(ReleaseModeSelector selector);
