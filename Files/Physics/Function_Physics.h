// The physics builtins, registered in the physics group of start-up.
#pragma once

void InitPhysicsFunctions();
