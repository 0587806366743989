// The "3D.." group: 3D mode and render settings, 3D primitives and shapes,
// projections, the world transform and its stack, matrices and the frustum,
// lights, models, and four draw names that sit in the same family.
#pragma once

void RegisterD3DFunctions();
