// The game family's builtins that move, test, find and change instances,
// registered in this order at the head of the family (the room, game,
// transition and shape builtins follow them).
#pragma once

#include <cstdint>

class CInstance;

// move_random .. path_end.
void RegisterMovementFunctions();
// mp_linear_step .. mp_grid_to_ds_grid.
void RegisterMotionPlanningFunctions();
// collision_point .. instance_activate_region.
void RegisterInstanceFunctions();

// Puts the instance at a random free place of the room where its whole box
// fits, on the snap grid when one is given; it stays put when none of the
// tries finds a free place.
void Movement_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
