// The tile builtins of the graphics group.
#pragma once

void RegisterTileFunctions();
