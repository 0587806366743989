#pragma once

// The steam_ builtin family: starts Steam, then registers the names.
void InitSteamFunctions();
