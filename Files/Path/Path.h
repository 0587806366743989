// A path: control points with a speed factor each, and the polyline computed
// from them (straight through the points, or a smooth curve) with the
// cumulative length at every computed point. Instances sample it every step,
// so the polyline is kept in step with the control points and a lookup is a
// walk over stored points, never a curve evaluation.
#pragma once

#include <cstdint>

class PackageReader;

// speed is a percentage factor: 100 is normal speed.
struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed;
    float length;  // cumulative length from the first computed point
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

    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    int32_t GetPointCount() const { return m_count; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed != 0; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetComputedCount() const { return m_computedCount; }
    // The curve asked for more points than kMaxComputedPoints and was cut.
    bool Truncated() const { return m_truncated; }
    const PathComputedPoint* GetComputedPoints() const { return m_computed; }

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
    void Compute();
    void ComputeStraight();
    void ComputeSmooth();
    void ComputeLength();
    void AddComputed(const PathPoint& p);
    void Subdivide(const PathPoint& a, const PathPoint& b, const PathPoint& c, int32_t depth);
    void ReserveControl(int32_t count, int32_t spare);
    void Transform(float a, float b, float c, float d);

    int32_t m_capacity = 0;
    PathPoint* m_points = nullptr;
    int32_t m_computedCapacity = 0;
    PathComputedPoint* m_computed = nullptr;
    int32_t m_count = 0;
    int32_t m_kind = kStraight;
    uint8_t m_closed = 1;
    int32_t m_precision = 4;
    int32_t m_computedCount = 0;
    bool m_truncated = false;
    float m_length = 0;
    float m_time = 0;
};
