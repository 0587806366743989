// Steppers that move an instance towards a goal one step at a time: along
// the straight line, or with a potential field that turns round obstacles.
// The path forms plan by stepping the instance for real and put it back
// afterwards; no events run in between. An obstacle choice of object -3
// with checkAll means every instance, without it solid ones; any other
// object means that object's instances, solid or not.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

bool Motion_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll);
// The instance-direction rule: 0 right, 90 up, 0..360.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// The smaller angle between two directions, 0..180.
float Motion_AngleDifference(float a, float b);

// True when the instance has reached the goal (or reaches it this step).
bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll);
bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t object,
                       bool checkAll);

struct PotentialSettings {
    float maxRotation = 30;
    float rotateStep = 10;
    float lookAhead = 3;
    bool rotateOnSpot = true;
};
// Numbers below 1 become 1.
void Motion_PotentialSettings(float maxRotation, float rotateStep, float lookAhead, bool rotateOnSpot);
PotentialSettings Motion_GetPotentialSettings();
bool Motion_PotentialTryDirection(float direction, CInstance* instance, float step, int32_t object, bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t object, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t object, bool checkAll);
