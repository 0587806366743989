#include "Files/Path/Path.h"

#include <cmath>
#include <cstring>

#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

namespace {

// Fields of a package path entry, after its name offset.
constexpr uint64_t kEntryKind = 4;
constexpr uint64_t kEntryClosed = 8;
constexpr uint64_t kEntryPrecision = 12;
constexpr uint64_t kEntryCount = 16;
constexpr uint64_t kEntryPoints = 20;
constexpr uint64_t kPackagePointSize = 12;

// Arrays grow by a little more than needed: paths are edited a point at a time.
constexpr int32_t kControlSpare = 5;
constexpr int32_t kComputedSpare = 10;

// A curve is split further only while its half is longer than 4 pixels.
constexpr float kSplitDistanceSquared = 16.0f;

PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

float DistanceSquared(const PathPoint& a, const PathPoint& b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

int32_t ClampPrecision(int32_t precision) {
    if (precision < 0) return 0;
    if (precision > CPath::kMaxPrecision) return CPath::kMaxPrecision;
    return precision;
}

float FloatAt(const uint8_t* data, uint64_t offset) {
    uint32_t bits = Package_Load32(data, offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

CPath::~CPath() {
    MEM_FREE(m_points);
    MEM_FREE(m_computed);
}

void CPath::Clear() {
    MEM_FREE(m_points);
    MEM_FREE(m_computed);
    m_points = nullptr;
    m_computed = nullptr;
    m_capacity = 0;
    m_computedCapacity = 0;
    m_count = 0;
    Compute();
}

bool CPath::LoadFromChunk(PackageReader& r, uint64_t entry, int32_t index) {
    int32_t kind = 0, closed = 0, precision = 0, count = 0;
    if (!r.I32(entry + kEntryKind, kind, "a path entry") || !r.I32(entry + kEntryClosed, closed, "a path entry") ||
        !r.I32(entry + kEntryPrecision, precision, "a path entry") ||
        !r.I32(entry + kEntryCount, count, "a path entry"))
        return false;
    if (count < 0) return r.Fail("path %d claims %d points", int(index), int(count));
    if (!r.Need(entry + kEntryPoints, uint64_t(count) * kPackagePointSize, "the points of a path")) return false;
    const uint8_t* data = r.Data();
    for (int32_t i = 0; i < count; ++i) {
        uint64_t at = entry + kEntryPoints + uint64_t(i) * kPackagePointSize;
        for (uint64_t k = 0; k < kPackagePointSize; k += 4)
            if (!std::isfinite(FloatAt(data, at + k)))
                return r.Fail("point %d of path %d is not a finite number", int(i), int(index));
    }
    Clear();
    m_kind = kind;  // kept as stored; anything but smooth computes straight
    m_closed = closed != 0 ? 1 : 0;
    // A stored precision outside 0..8 would subdivide without end.
    m_precision = ClampPrecision(precision);
    ReserveControl(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        uint64_t at = entry + kEntryPoints + uint64_t(i) * kPackagePointSize;
        m_points[i] = {FloatAt(data, at), FloatAt(data, at + 4), FloatAt(data, at + 8)};
    }
    m_count = count;
    Compute();
    if (m_truncated)
        return r.Fail("path %d expands to more than %d points", int(index), int(kMaxComputedPoints));
    return true;
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    MEM_FREE(m_points);
    m_points = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    ReserveControl(other.m_count, 0);
    if (other.m_count > 0) std::memcpy(m_points, other.m_points, sizeof(PathPoint) * size_t(other.m_count));
    m_count = other.m_count;
    Compute();
}

void CPath::ReserveControl(int32_t count, int32_t spare) {
    if (count <= m_capacity) return;
    m_capacity = count + spare;
    m_points = static_cast<PathPoint*>(MEM_REALLOC(m_points, sizeof(PathPoint) * size_t(m_capacity)));
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index > m_count) return;
    ReserveControl(m_count + 1, kControlSpare);
    std::memmove(m_points + index + 1, m_points + index, sizeof(PathPoint) * size_t(m_count - index));
    m_points[index] = {x, y, speed};
    ++m_count;
    Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    int32_t index = m_count;
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= m_count) return;
    m_points[index] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= m_count) return;
    std::memmove(m_points + index, m_points + index + 1, sizeof(PathPoint) * size_t(m_count - index - 1));
    --m_count;
    Compute();
}

PathPoint CPath::GetControlPoint(int32_t index) const {
    if (index < 0 || index >= m_count) return {0, 0, 1};
    return m_points[index];
}

void CPath::SetKind(int32_t kind) {
    m_kind = (kind == kSmooth) ? kSmooth : kStraight;
    Compute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed ? 1 : 0;
    Compute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = ClampPrecision(precision);
    Compute();
}

void CPath::Compute() {
    m_computedCount = 0;
    m_truncated = false;
    if (m_kind == kSmooth) ComputeSmooth();
    else ComputeStraight();
    ComputeLength();
}

void CPath::AddComputed(const PathPoint& p) {
    if (m_computedCount >= m_computedCapacity) {
        // A curve adds its points one by one: grow by half again, not by a
        // few, or a long curve copies its array once per handful of points.
        int32_t spare = m_computedCount / 2 > kComputedSpare ? m_computedCount / 2 : kComputedSpare;
        m_computedCapacity = m_computedCount + 1 + spare;
        m_computed = static_cast<PathComputedPoint*>(
            MEM_REALLOC(m_computed, sizeof(PathComputedPoint) * size_t(m_computedCapacity)));
    }
    m_computed[m_computedCount++] = {p.x, p.y, p.speed, 0};
}

void CPath::ComputeStraight() {
    for (int32_t i = 0; i < m_count; ++i) AddComputed(m_points[i]);
    if (m_closed && m_count > 0) AddComputed(m_points[0]);
}

// Each control point bends the curve between the midpoints of its two
// segments; the quadratic piece is split in halves until the halves are short
// or the precision is used up, so points come out in order along the curve.
void CPath::Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int32_t depth) {
    if (depth == 0) return;
    if (m_computedCount >= kMaxComputedPoints) {
        m_truncated = true;
        return;
    }
    PathPoint q = {(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                   (a.speed + 2.0f * b.speed + c.speed) / 4.0f};
    if (DistanceSquared(a, b) > kSplitDistanceSquared) Subdivide(a, Mid(a, b), q, depth - 1);
    AddComputed(q);
    if (DistanceSquared(b, c) > kSplitDistanceSquared) Subdivide(q, Mid(b, c), c, depth - 1);
}

void CPath::ComputeSmooth() {
    const int32_t n = m_count;
    if (n == 0) return;
    if (!m_closed) AddComputed(m_points[0]);
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        const PathPoint& prev = m_points[(i - 1) % n];
        const PathPoint& here = m_points[i % n];
        const PathPoint& next = m_points[(i + 1) % n];
        Subdivide(Mid(prev, here), here, Mid(here, next), m_precision);
    }
    if (!m_closed) {
        AddComputed(m_points[n - 1]);
    } else if (m_computedCount > 0) {
        PathComputedPoint first = m_computed[0];
        AddComputed({first.x, first.y, first.speed});
    } else {
        // Precision 0 computes no curve point: the path is the point where
        // the curve would begin, the middle of the first segment.
        AddComputed(Mid(m_points[0], m_points[1 % n]));
    }
}

void CPath::ComputeLength() {
    m_length = 0;
    m_time = 0;
    if (m_computedCount == 0) return;
    m_computed[0].length = 0;
    for (int32_t i = 1; i < m_computedCount; ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        float segment = std::sqrt(dy * dy + dx * dx);
        m_length += segment;
        b.length = m_length;
        m_time += segment / ((a.speed + b.speed) * 0.5f / 100.0f);
    }
}

PathPoint CPath::GetPosition(float fraction) const {
    const int32_t n = m_computedCount;
    if (n == 0) return {0, 0, 100};
    const PathComputedPoint* p = m_computed;
    if (n == 1 || m_length == 0 || fraction <= 0) return {p[0].x, p[0].y, p[0].speed};
    if (fraction >= 1) return {p[n - 1].x, p[n - 1].y, p[n - 1].speed};
    float d = m_length * fraction;
    int32_t i = 0;
    while (i < n - 2 && d >= p[i + 1].length) ++i;
    const PathComputedPoint& a = p[i];
    const PathComputedPoint& b = p[i + 1];
    if (a.length == b.length) return {a.x, a.y, a.speed};
    float t0 = d - a.length;
    float span = b.length - a.length;
    return {a.x + (b.x - a.x) * t0 / span, a.y + (b.y - a.y) * t0 / span, a.speed + (b.speed - a.speed) * t0 / span};
}

void CPath::GetCentre(float& cx, float& cy) const {
    if (m_count == 0) {
        cx = cy = 0;
        return;
    }
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (int32_t i = 0; i < m_count; ++i) {
        minX = std::fmin(minX, m_points[i].x);
        maxX = std::fmax(maxX, m_points[i].x);
        minY = std::fmin(minY, m_points[i].y);
        maxY = std::fmax(maxY, m_points[i].y);
    }
    cx = (maxX + minX) / 2.0f;
    cy = (maxY + minY) / 2.0f;
}

void CPath::Reverse() {
    if (m_count < 2) return;
    for (int32_t i = 0; i <= (m_count - 1) / 2; ++i) {
        PathPoint t = m_points[i];
        m_points[i] = m_points[m_count - 1 - i];
        m_points[m_count - 1 - i] = t;
    }
    Compute();
}

void CPath::Shift(float dx, float dy) {
    for (int32_t i = 0; i < m_count; ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    Compute();
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_count == 0) return;
    // Appending a path to itself doubles it: copy the count first.
    const int32_t add = other->m_count;
    ReserveControl(m_count + add, 0);
    std::memmove(m_points + m_count, other->m_points, sizeof(PathPoint) * size_t(add));
    m_count += add;
    Compute();
}

// Every transformation works about the centre: shift it to the origin, map
// the point, shift back.
void CPath::Transform(float a, float b, float c, float d) {
    float cx, cy;
    GetCentre(cx, cy);
    for (int32_t i = 0; i < m_count; ++i) {
        float x = m_points[i].x - cx;
        float y = m_points[i].y - cy;
        float nx = x, ny = y;
        if (b == 0 && c == 0) {  // mirror, flip and scale touch one axis each
            nx = a * x;
            ny = d * y;
        } else {
            nx = a * x + b * y;
            ny = d * y + c * x;
        }
        m_points[i].x = nx + cx;
        m_points[i].y = ny + cy;
    }
    Compute();
}

void CPath::Mirror() { Transform(-1, 0, 0, 1); }
void CPath::Flip() { Transform(1, 0, 0, -1); }
void CPath::Scale(float xscale, float yscale) { Transform(xscale, 0, 0, yscale); }

void CPath::Rotate(float degrees) {
    float a = degrees * 3.1415927f / 180.0f;
    float c = std::cos(a);
    float s = std::sin(a);
    // x' = cos·x + sin·y, y' = cos·y − sin·x
    Transform(c, s, -s, c);
}
