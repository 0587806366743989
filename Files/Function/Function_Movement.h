// The game family's builtins that move, test, find and change instances,
// registered in this order at the head of the family (the room, game,
// transition and shape builtins follow them).
#pragma once

// move_random .. path_end.
void RegisterMovementFunctions();
// mp_linear_step .. mp_grid_to_ds_grid.
void RegisterMotionPlanningFunctions();
// collision_point .. instance_activate_region.
void RegisterInstanceFunctions();
