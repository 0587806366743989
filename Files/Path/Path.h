// A path: control points with a speed factor each, and the polyline computed
// from them (straight through the points, or a smooth curve) with the
// cumulative length (and time) at every computed point. Instances sample it
// every step, so a lookup reads stored points, never evaluates a curve.
//
// Cost: the polyline is brought up to date when next read, from the first
// control point changed since (a smooth path from the curve piece before
// it): adding points one at a time, or changing many before reading, costs
// the points added or changed; a read after a change at point k costs the
// polyline from k on, as the float sums of the lengths run in order. A
// position at a fraction of the length is a binary search over the
// cumulative lengths: O(log n).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

class PackageReader;

// speed is a percentage factor: 100 is normal speed.
struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed;
    float length;  // cumulative length from the first computed point
    float time;    // cumulative time (length over speed) from the first point
};

class CPath {
public:
    static constexpr int32_t kStraight = 0;
    static constexpr int32_t kSmooth = 1;
    static constexpr int32_t kMaxPrecision = 8;
    // A smooth path makes up to 255 points of every control point; the
    // polyline stops here (16 MB), so a hostile package cannot ask for more.
    static constexpr int32_t kMaxComputedPoints = 1 << 20;

    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Frees both point arrays; kind, closed flag and precision stay.
    void Clear();
    // Kind, closed flag, precision and points of the package entry at offset
    // entry. The precision is kept in 0..8 as the setter keeps it; points
    // that are not finite, and entries that run past the file, fail through
    // the reader.
    bool LoadFromChunk(PackageReader& reader, uint64_t entry, int32_t index);
    void Assign(const CPath& other);

    void InsertPoint(int32_t index, float x, float y, float speed);
    int32_t AddPoint(float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Outside 0..count - 1: the fixed point {0, 0, 1}.
    PathPoint GetControlPoint(int32_t index) const;

    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);

    float GetLength() const { return Refresh().m_length; }
    float GetTime() const { return Refresh().m_time; }
    int32_t GetPointCount() const { return m_count; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed != 0; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetComputedCount() const { return Refresh().m_computedCount; }
    // The curve asked for more points than kMaxComputedPoints and was cut.
    bool Truncated() const { return Refresh().m_truncated; }
    const PathComputedPoint* GetComputedPoints() const { return Refresh().m_computed; }

    // The point at a fraction of the length (0 start, 1 end).
    PathPoint GetPosition(float fraction) const;
    float GetX(float fraction) const { return GetPosition(fraction).x; }
    float GetY(float fraction) const { return GetPosition(fraction).y; }
    float GetSpeed(float fraction) const { return GetPosition(fraction).speed; }

    // The middle of the control points' bounding box; (0, 0) when empty.
    void GetCentre(float& cx, float& cy) const;
    void Reverse();
    void Shift(float dx, float dy);
    void Append(const CPath* other);
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Scale(float xscale, float yscale);

    // Draws the path as a line strip of samples 4 pixels apart, in the draw
    // colour. absolute false: the path's start is placed at (x, y);
    // absolute true: at its own position shifted by (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    static constexpr int32_t kUpToDate = std::numeric_limits<int32_t>::max();

    // Control points from index on have changed (0: kind, closure, precision
    // or every point).
    void Changed(int32_t index) {
        if (index < m_changedFrom) m_changedFrom = index < 0 ? 0 : index;
    }
    const CPath& Refresh() const {
        if (m_changedFrom != kUpToDate) Compute();
        return *this;
    }
    // The polyline and its sums from the first changed point on; what lies
    // before it was computed from points that have not changed.
    void Compute() const;
    int32_t ComputeStraight(int32_t from) const;
    int32_t ComputeSmooth(int32_t from) const;
    void ComputeLength(int32_t from) const;
    void AddComputed(const PathPoint& p) const;
    void Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int32_t depth) const;
    void ReserveControl(int32_t count, int32_t spare);
    void Transform(float a, float b, float c, float d);

    int32_t m_capacity = 0;
    PathPoint* m_points = nullptr;
    int32_t m_count = 0;
    int32_t m_kind = kStraight;
    uint8_t m_closed = 1;
    int32_t m_precision = 4;
    // The computed polyline, brought up to date by Refresh.
    mutable int32_t m_changedFrom = kUpToDate;
    mutable int32_t m_computedCapacity = 0;
    mutable PathComputedPoint* m_computed = nullptr;
    mutable int32_t m_computedCount = 0;
    // Where each curve piece's points begin (a smooth path's piece i bends
    // at control point i; the entry after the last piece's is the end point).
    mutable std::vector<int32_t> m_pieceStart;
    // The cumulative lengths again, packed, and every kLengthStride-th of
    // them: a lookup narrows its search to one stretch by the second, which
    // stays in cache however long the polyline, then to a point within the
    // stretch, one cache line of the first.
    static constexpr int32_t kLengthStride = 16;
    mutable std::vector<float> m_lengths;
    mutable std::vector<float> m_strideLengths;
    mutable bool m_truncated = false;
    mutable float m_length = 0;
    mutable float m_time = 0;
};
