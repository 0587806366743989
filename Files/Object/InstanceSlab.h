// Storage for the instances the rooms make. A room of thousands of
// instances would otherwise take one cleared heap block each; here they are
// built in slots of shared slabs, handed out in order (so that a room's
// instances lie next to one another, as its lists walk them), and a slab
// goes back to the heap as soon as its last instance is freed, so nothing
// outlives the game's instances. Instances made elsewhere (temporaries, the
// tests' own) may still be manager blocks: either kind is freed here.
#pragma once

#include <cstdint>

class CInstance;

// Built as the constructor of the same arguments builds it.
CInstance* InstanceSlab_New(float x, float y, int32_t id, int32_t objectIndex, bool link);
// Destroys the instance and gives its storage back, a slot or a manager block.
void InstanceSlab_Delete(CInstance* instance);
// The slabs held now (each holds at least one live instance).
int32_t InstanceSlab_Count();
