// The physics particle builtins, registered with the other physics builtins.
#pragma once

void InitPhysicsParticleFunctions();
