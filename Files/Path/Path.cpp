#include "Files/Path/Path.h"

#include <algorithm>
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
    m_computedCount = 0;
    m_pieceStart.clear();
    m_count = 0;
    Changed(0);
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
    Changed(0);
    if (Truncated())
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
    Changed(0);
}

void CPath::ReserveControl(int32_t count, int32_t spare) {
    if (count <= m_capacity) return;
    // A path built a point at a time grows by half again once it is long,
    // rather than copying its points every few additions.
    if (spare > 0 && count / 2 > spare) spare = count / 2;
    m_capacity = count + spare;
    m_points = static_cast<PathPoint*>(MEM_REALLOC(m_points, sizeof(PathPoint) * size_t(m_capacity)));
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index > m_count) return;
    ReserveControl(m_count + 1, kControlSpare);
    std::memmove(m_points + index + 1, m_points + index, sizeof(PathPoint) * size_t(m_count - index));
    m_points[index] = {x, y, speed};
    ++m_count;
    Changed(index);
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    int32_t index = m_count;
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= m_count) return;
    m_points[index] = {x, y, speed};
    Changed(index);
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= m_count) return;
    std::memmove(m_points + index, m_points + index + 1, sizeof(PathPoint) * size_t(m_count - index - 1));
    --m_count;
    Changed(index);
}

PathPoint CPath::GetControlPoint(int32_t index) const {
    if (index < 0 || index >= m_count) return {0, 0, 1};
    return m_points[index];
}

void CPath::SetKind(int32_t kind) {
    m_kind = (kind == kSmooth) ? kSmooth : kStraight;
    Changed(0);
}

void CPath::SetClosed(bool closed) {
    m_closed = closed ? 1 : 0;
    Changed(0);
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = ClampPrecision(precision);
    Changed(0);
}

void CPath::Compute() const {
    // Points deleted since may leave the first change past the end.
    const int32_t from = m_changedFrom < m_count ? m_changedFrom : m_count;
    m_changedFrom = kUpToDate;
    ComputeLength(m_kind == kSmooth ? ComputeSmooth(from) : ComputeStraight(from));
}

void CPath::AddComputed(const PathPoint& p) const {
    if (m_computedCount >= m_computedCapacity) {
        // A curve adds its points one by one: grow by half again, not by a
        // few, or a long curve copies its array once per handful of points.
        int32_t spare = m_computedCount / 2 > kComputedSpare ? m_computedCount / 2 : kComputedSpare;
        m_computedCapacity = m_computedCount + 1 + spare;
        m_computed = static_cast<PathComputedPoint*>(
            MEM_REALLOC(m_computed, sizeof(PathComputedPoint) * size_t(m_computedCapacity)));
    }
    m_computed[m_computedCount++] = {p.x, p.y, p.speed, 0, 0};
}

// Computed point i is control point i; a closed path ends with point 0
// again. Answers the first computed point made anew.
int32_t CPath::ComputeStraight(int32_t from) const {
    const int32_t start = from < m_computedCount ? from : m_computedCount;
    m_pieceStart.clear();
    m_truncated = false;
    m_computedCount = start;
    for (int32_t i = start; i < m_count; ++i) AddComputed(m_points[i]);
    if (m_closed && m_count > 0) AddComputed(m_points[0]);
    return start;
}

// Each control point bends the curve between the midpoints of its two
// segments; the quadratic piece is split in halves until the halves are short
// or the precision is used up, so points come out in order along the curve.
void CPath::Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int32_t depth) const {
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

// Piece i runs between the middles of the segments beside control point i,
// so a change at point k makes pieces k - 1 on again; an open path's first
// computed point is control point 0. Answers the first computed point made
// anew.
int32_t CPath::ComputeSmooth(int32_t from) const {
    const int32_t n = m_count;
    if (n == 0) {
        m_pieceStart.clear();
        m_truncated = false;
        m_computedCount = 0;
        return 0;
    }
    const int32_t last = m_closed ? n : n - 2;
    int32_t piece = from - 1 < 1 ? 1 : from - 1;
    // Pieces before a kept one were made from unchanged points, and stayed
    // below the cap on the polyline's size (so nothing was cut there). A
    // change from point 0 (the kind, closure or precision among them) makes
    // the whole polyline again.
    const bool kept = from > 0 && piece < int32_t(m_pieceStart.size()) &&
                      m_pieceStart[size_t(piece)] <= m_computedCount &&
                      m_pieceStart[size_t(piece)] < kMaxComputedPoints;
    int32_t start = 0;
    m_truncated = false;
    if (kept) {
        start = m_computedCount = m_pieceStart[size_t(piece)];
    } else {
        piece = 1;
        m_computedCount = 0;
        if (!m_closed) AddComputed(m_points[0]);
    }
    m_pieceStart.resize(size_t(last + 2 > 1 ? last + 2 : 1));
    for (int32_t i = piece; i <= last; ++i) {
        m_pieceStart[size_t(i)] = m_computedCount;
        const PathPoint& prev = m_points[(i - 1) % n];
        const PathPoint& here = m_points[i % n];
        const PathPoint& next = m_points[(i + 1) % n];
        Subdivide(Mid(prev, here), here, Mid(here, next), m_precision);
    }
    if (last + 1 >= 0) m_pieceStart[size_t(last + 1)] = m_computedCount;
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
    return start;
}

// The sums run in order from the first point, each point keeping the sum so
// far, so they go on from any point whose predecessors are unchanged.
void CPath::ComputeLength(int32_t from) const {
    m_length = 0;
    m_time = 0;
    if (m_computedCount == 0) {
        m_lengths.clear();
        m_strideLengths.clear();
        return;
    }
    if (from <= 0) {
        m_computed[0].length = 0;
        m_computed[0].time = 0;
        from = 1;
    }
    for (int32_t i = from; i < m_computedCount; ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        float segment = std::sqrt(dy * dy + dx * dx);
        b.length = a.length + segment;
        b.time = a.time + segment / ((a.speed + b.speed) * 0.5f / 100.0f);
    }
    m_length = m_computed[m_computedCount - 1].length;
    m_time = m_computed[m_computedCount - 1].time;
    m_lengths.resize(size_t(m_computedCount));
    for (int32_t i = from - 1; i < m_computedCount; ++i) m_lengths[size_t(i)] = m_computed[i].length;
    const size_t strides = size_t((m_computedCount + kLengthStride - 1) / kLengthStride);
    m_strideLengths.resize(strides);
    for (size_t k = size_t((from - 1) / kLengthStride); k < strides; ++k)
        m_strideLengths[k] = m_lengths[k * kLengthStride];
}

PathPoint CPath::GetPosition(float fraction) const {
    Refresh();
    const int32_t n = m_computedCount;
    if (n == 0) return {0, 0, 100};
    const PathComputedPoint* p = m_computed;
    if (n == 1 || m_length == 0 || fraction <= 0) return {p[0].x, p[0].y, p[0].speed};
    if (fraction >= 1) return {p[n - 1].x, p[n - 1].y, p[n - 1].speed};
    float d = m_length * fraction;
    // The segment is the first from point 0 whose end lies beyond d, the
    // last one when none does. The cumulative lengths never fall (a length
    // that is not a number stays so to the end), so d >= length holds up to
    // some point and not after it: a binary search finds that point, first
    // among every kLengthStride-th point, then within the stretch after the
    // last of those it passed.
    const int32_t strides = (n - 2) / kLengthStride;  // stride points 1 .. strides lie in 1 .. n - 2
    const float* strideLengths = m_strideLengths.data();
    const int32_t past = int32_t(
        std::partition_point(strideLengths + 1, strideLengths + 1 + strides, [d](float length) { return d >= length; }) -
        strideLengths);
    const int32_t low = (past - 1) * kLengthStride + 1;
    const int32_t high = past <= strides ? past * kLengthStride : n - 1;
    const float* lengths = m_lengths.data();
    const int32_t i =
        int32_t(std::partition_point(lengths + low, lengths + high, [d](float length) { return d >= length; }) -
                lengths) -
        1;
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
    Changed(0);
}

void CPath::Shift(float dx, float dy) {
    for (int32_t i = 0; i < m_count; ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    Changed(0);
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_count == 0) return;
    // Appending a path to itself doubles it: copy the count first.
    const int32_t add = other->m_count;
    ReserveControl(m_count + add, 0);
    std::memmove(m_points + m_count, other->m_points, sizeof(PathPoint) * size_t(add));
    m_count += add;
    Changed(m_count - add);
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
    Changed(0);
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
