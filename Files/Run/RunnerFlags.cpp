#include "Files/Run/RunnerFlags.h"

bool g_Headless = false;
