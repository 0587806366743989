// The runner's builtin-variable table as start-up fills it: every family in
// its place. The package writer fills its own process's table through the
// same call, so the names it binds are the names the runner registers.
#pragma once

// Empties the table and registers every family, the physics and platform
// families among them.
void Runner_RegisterBuiltinVariables();
