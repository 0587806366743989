// The script table lives in Files/Script; this name is kept only until the
// interpreter's dispatch loop includes it from there.
#pragma once

#include "Files/Script/Script_Main.h"
