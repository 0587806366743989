/*
 * Moves an instance towards a goal, either straight or by trying headings that fan out from the
 * goal's direction, and plans paths by repeating such steps. Places to move to are tested through
 * Motion_IsFree, which picks the collision test from object and checkAll. The two planners move
 * the real instance, record each place it reaches, and restore its position and direction on
 * success and failure alike. The potential settings are shared by all instances, so a change
 * affects every later potential step and plan.
 */
#include "Files/Motion/MotionSteppers.h"

#include <cmath>

#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Path/Path.h"
#include "Files/Run/GameCommandsSearch.h"

namespace {

PotentialSettings g_PotentialSettings;
constexpr float kPointSpeed = 100;
constexpr float kPi = 3.14159265358979323846f;

float DistanceTo(const CInstance* instance, float x, float y) {
    float dx = x - instance->i_x, dy = y - instance->i_y;
    return std::sqrt(dx * dx + dy * dy);
}

// Brings an angle into [0, 360); angles too large for a float step of 360
// to change them are folded with fmod so the loops always end.
float Wrap360(float a, bool zeroAsFull) {
    // Adding or subtracting 360 leaves an infinite angle infinite, so the loops below would never
    // end.
    if (!std::isfinite(a)) return a;
    if (std::fabs(a) > 1e6f) a = std::fmod(a, 360.0f);
    if (zeroAsFull) {
        while (a <= 0) a += 360;
    } else {
        while (a < 0) a += 360;
    }
    while (a >= 360) a -= 360;
    return a;
}

// The instance's place, heading and the path being built are put back after planning.
struct SavedPlace {
    float x, y, direction;
    explicit SavedPlace(const CInstance* i) : x(i->i_x), y(i->i_y), direction(i->i_direction) {}
    void Restore(CInstance* i) const {
        i->SetPosition(x, y);
        Instance_SetDirection(i, direction);
    }
};

void StartPlan(CPath* path) {
    path->Clear();
    path->SetKind(CPath::kStraight);
    path->SetClosed(false);
}

}  // namespace

bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    if (object == INSTANCE_SPECIFIER_ALL)
        return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
    return !Command_PlaceMeeting(instance, object, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    // Vertical lines get exact values without atan2, and two equal points give 0.
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    float a = float(std::atan2(dy, dx) * 180.0f / kPi);
    // Room y grows downwards, so the sign of atan2's angle is flipped: dx 1, dy -1 gives -45 and
    // returns 45, while dx 1, dy 1 gives 45 and returns 315.
    return a <= 0 ? -a : 360 - a;
}

float Motion_AngleDifference(float a, float b) {
    a = Wrap360(a, true);
    b = Wrap360(b, false);
    // Both angles now lie in [0, 360) if finite, so the gap is below 360 and one fold is enough:
    // 350 and 10 are 340 apart, which becomes 20.
    float d = std::fabs(b - a);
    return d > 180 ? 360 - d : d;
}

bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll) {
    if (instance->i_x == xg && instance->i_y == yg) return true;
    float d = DistanceTo(instance, xg, yg);
    float tx = xg, ty = yg;
    bool arrived = step >= d;
    if (!arrived) {
        // From (0, 0) towards (30, 40) with step 10, d is 50 and the next place is (6, 8).
        tx = instance->i_x + (xg - instance->i_x) * step / d;
        ty = instance->i_y + (yg - instance->i_y) * step / d;
    }
    if (Motion_IsFree(instance, tx, ty, object, checkAll)) {
        // The heading is worked out from the old place, so it must be set before the move.
        Instance_SetDirection(instance, Motion_PointDirection(instance->i_x, instance->i_y, tx, ty));
        instance->SetPosition(tx, ty);
    }
    // Depends on distance alone: a last step onto a blocked goal leaves the instance where it was
    // and still returns true.
    return arrived;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t object,
                       bool checkAll) {
    // A goal that is not a number would never be reached nor stop the walk.
    if (!path || !(step > 0) || !std::isfinite(xg) || !std::isfinite(yg)) return false;
    SavedPlace saved(instance);
    StartPlan(path);
    for (;;) {
        path->AddPoint(instance->i_x, instance->i_y, kPointSpeed);
        float x = instance->i_x, y = instance->i_y;
        if (Motion_LinearStep(instance, xg, yg, step, object, checkAll)) {
            path->AddPoint(xg, yg, kPointSpeed);
            saved.Restore(instance);
            return true;
        }
        // A step that moved nothing would test the same place again next time, so the loop could
        // never end.
        if (instance->i_x == x && instance->i_y == y) break;
    }
    // A failed plan restores the instance, but the path keeps the points added so far and its
    // earlier contents are gone.
    saved.Restore(instance);
    return false;
}

void Motion_PotentialSettings(float maxRotation, float rotateStep, float lookAhead, bool rotateOnSpot) {
    g_PotentialSettings.maxRotation = maxRotation < 1 ? 1 : maxRotation;
    // The minimum of 1 also keeps the heading loop in Motion_PotentialStep moving forward.
    g_PotentialSettings.rotateStep = rotateStep < 1 ? 1 : rotateStep;
    g_PotentialSettings.lookAhead = lookAhead < 1 ? 1 : lookAhead;
    g_PotentialSettings.rotateOnSpot = rotateOnSpot;
}

PotentialSettings Motion_GetPotentialSettings() { return g_PotentialSettings; }

bool Motion_PotentialTryDirection(float direction, CInstance* instance, float step, int32_t object, bool checkAll) {
    if (Motion_AngleDifference(direction, instance->i_direction) > g_PotentialSettings.maxRotation) return false;
    float r = direction * kPi / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    // The far point is tested before the landing place, and nothing between them is: with step 4
    // and lookAhead 3 the tests are 12 and 4 units away. The instance changes only when both are
    // free.
    float ahead = step * g_PotentialSettings.lookAhead;
    if (!Motion_IsFree(instance, instance->i_x + c * ahead, instance->i_y - s * ahead, object, checkAll)) return false;
    float nx = instance->i_x + c * step, ny = instance->i_y - s * step;
    if (!Motion_IsFree(instance, nx, ny, object, checkAll)) return false;
    Instance_SetDirection(instance, direction);
    instance->SetPosition(nx, ny);
    return true;
}

bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll) {
    if (instance->i_x == xg && instance->i_y == yg) return true;
    // The final step skips the turn limit and the look-ahead.
    if (step >= DistanceTo(instance, xg, yg)) {
        if (Motion_IsFree(instance, xg, yg, object, checkAll)) {
            Instance_SetDirection(instance, Motion_PointDirection(instance->i_x, instance->i_y, xg, yg));
            instance->SetPosition(xg, yg);
        }
        return true;
    }
    float goal = Motion_PointDirection(instance->i_x, instance->i_y, xg, yg);
    // The smallest detour wins. With rotateStep 10 the headings tried are the goal direction, then
    // 10 to either side, then 20, up to 170.
    for (float m = 0; m < 180; m += g_PotentialSettings.rotateStep) {
        if (Motion_PotentialTryDirection(goal - m, instance, step, object, checkAll)) return false;
        if (Motion_PotentialTryDirection(goal + m, instance, step, object, checkAll)) return false;
    }
    // Each heading was blocked or needed too sharp a turn. Turning now brings other headings
    // within maxRotation for a later step.
    if (g_PotentialSettings.rotateOnSpot)
        Instance_SetDirection(instance, instance->i_direction + g_PotentialSettings.maxRotation);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t object, bool checkAll) {
    // The negated comparisons also refuse a factor or step that is NaN.
    if (!path || !(factor >= 1) || !(step > 0) || !std::isfinite(xg) || !std::isfinite(yg)) return false;
    SavedPlace saved(instance);
    StartPlan(path);
    path->AddPoint(instance->i_x, instance->i_y, kPointSpeed);
    // The longest path allowed: a goal 200 away with factor 3 gives up once the path is longer
    // than 600.
    float limit = DistanceTo(instance, xg, yg) * factor;
    float previousLength = path->GetLength();
    int32_t unchanged = 0;
    while (!Motion_PotentialStep(instance, xg, yg, step, object, checkAll)) {
        path->AddPoint(instance->i_x, instance->i_y, kPointSpeed);
        float length = path->GetLength();
        if (length > limit) {
            saved.Restore(instance);
            return false;
        }
        // Steps that only turn on the spot add no length. A few are normal while the instance
        // looks for a way out, but more than 100 in a row count as stuck.
        unchanged = length == previousLength ? unchanged + 1 : 0;
        previousLength = length;
        if (unchanged > 100) {
            saved.Restore(instance);
            return false;
        }
    }
    path->AddPoint(xg, yg, kPointSpeed);
    saved.Restore(instance);
    return true;
}
