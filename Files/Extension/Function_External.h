// The external_* builtins: games define functions of native libraries and
// call them by index. Registered by the miscellaneous family while external
// calls are allowed.
#pragma once

void RegisterExternalFunctions();
