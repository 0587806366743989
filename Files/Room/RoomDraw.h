// Drawing one frame of the current room: the application surface, the
// pre-draw, every visible view (or the whole room) with backgrounds,
// instances, tiles and particle systems merged by depth, the foregrounds,
// the post-draw, the copy into the window, the GUI layer and the cursor.
// Installed as the frame loop's room drawer by RoomDraw_Init.
#pragma once

#include <cstdint>

#include "Files/Graphics/GraphicsFrame.h"
#include "Platform/Matrix.h"

class CInstance;

// The draw events: the subtypes of event type 8.
constexpr int32_t DRAW_EVENT_NORMAL = 0, DRAW_EVENT_GUI = 64, DRAW_EVENT_BEGIN = 72, DRAW_EVENT_END = 73,
                  DRAW_EVENT_GUI_BEGIN = 74, DRAW_EVENT_GUI_END = 75, DRAW_EVENT_PRE = 76, DRAW_EVENT_POST = 77;

// ---- the application surface (display builtins write these) ----
extern bool g_ApplicationSurfaceEnabled;      // wanted; taken at the start of each frame
extern bool g_ApplicationSurfaceDrawEnabled;  // copied into the window at the end of the frame
extern int32_t g_ApplicationSurfaceSavedWidth, g_ApplicationSurfaceSavedHeight;
// A resize asked by surface_resize, carried out by the next frame.
extern bool g_ApplicationSurfaceResizePending;
extern int32_t g_ApplicationSurfaceResizeWidth, g_ApplicationSurfaceResizeHeight;

// ---- the GUI layer (display_set_gui_size and _maximise write these) ----
extern int32_t g_GUIWidth, g_GUIHeight;  // -1: the back buffer's
extern bool g_GUIMaximise;
extern float g_GUIMaximiseScaleX, g_GUIMaximiseScaleY;
extern float g_GUIMaximiseOffsetX, g_GUIMaximiseOffsetY;  // kGUINoOffset: none
constexpr float kGUINoOffset = 2147483648.0f;
extern Matrix g_GUIInverseMatrix;  // window pixels to GUI coordinates
extern bool g_InGUIPass;

// The instance whose sprite is being drawn by the default draw, else null.
extern CInstance* g_DrawingInstance;

// Where particle systems join the depth merge. maxDepth answers the
// greatest depth of the systems drawn automatically, nextDepthBelow the
// next depth below one; both answer kNoParticleDepth when there is none.
// drawAtDepth draws every such system within 0.01 of a depth.
constexpr float kNoParticleDepth = -1e9f;
struct RoomParticleDrawer {
    float (*maxDepth)();
    float (*nextDepthBelow)(float depth);
    void (*drawAtDepth)(float depth);
};
// Null: the room has no particle systems.
void Room_SetParticleDrawer(const RoomParticleDrawer* drawer);

// Installs DrawRoom as the frame's room drawer and resets the state above
// to its start values.
void RoomDraw_Init();

void DrawRoom();
void DrawTheRoom(IntRect rect);
void Room_UpdateViews();
void Room_DrawByDepth(IntRect rect);
void Room_DrawInstancesAndParticles(IntRect rect);
void Room_DrawInstances();
void Room_PerformDrawEvent(IntRect rect, int32_t type, int32_t subtype);
// As Room_PerformDrawEvent; with clear, the window is cleared to the window
// colour just before the first instance with the event runs it. True when
// it cleared.
bool Room_PerformPreDrawEvent(IntRect rect, int32_t type, int32_t subtype, bool clear);
void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool applyStates);
void GUI_Begin();
void GUI_SetProjection();
void GUI_ComputeTransform(Matrix& matrix, Matrix& inverse, float& scaleX, float& scaleY, float& offsetX,
                          float& offsetY);
