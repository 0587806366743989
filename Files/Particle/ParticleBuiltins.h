// The script face of particle types, systems, particles, emitters and
// effects, registered in the particle group of the builtin table.
#pragma once

void RegisterParticleFunctions();
