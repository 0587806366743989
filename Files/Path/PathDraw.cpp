#include <cmath>

#include "Files/Graphics/UserPrimitive.h"
#include "Files/Path/Path.h"
#include "Host/GLES/GfxDevice.h"

void CPath::Draw(float x, float y, bool absolute) const {
    const PathPoint start = GetPosition(0);
    const float dx = absolute ? x : x - start.x;
    const float dy = absolute ? y : y - start.y;
    const double samples = std::round(double(GetLength()) / 4.0);
    if (!(samples >= 1)) return;
    // The primitive keeps only its first vertices; a longer path draws those
    // and the rest are not sampled at all.
    const int32_t last = samples < kUserPrimitiveMaxVertices ? int32_t(samples) : kUserPrimitiveMaxVertices - 1;
    Draw_PrimitiveBegin(gfx::kLineStrip, -1);
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint p = GetPosition(float(double(i) / samples));
        Draw_Vertex(p.x + dx, p.y + dy);
    }
    Draw_PrimitiveEnd();
}
