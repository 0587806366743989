// How the world model reaches instances' skeletons: made on first use for
// an instance that shows a skeleton sprite, dropped when its sprite changes
// or it goes, copied with it. Installed on the start-up path.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;

// The instance's skeleton, made now when its sprite is a skeleton sprite;
// null otherwise.
CSkeletonInstance* Skeleton_ForInstance(CInstance* instance);
void Skeleton_ReleaseInstance(CInstance* instance);
// The destination's skeleton becomes a copy of the source's (none when the
// source has none).
void Skeleton_CopyInstance(CInstance* destination, const CInstance* source);
// image_number of an instance that shows a skeleton sprite: its current
// animation's frames at the room speed; -1 for other sprites.
int32_t Skeleton_InstanceFrameCount(CInstance* instance);
// The collision table, the y-down world and the rest of the start-up's part.
void Skeleton_Install();
// The skeleton builtins, registered in the graphics group.
void RegisterSkeletonFunctions();
