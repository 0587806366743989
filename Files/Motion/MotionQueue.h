// The ring of cell indices every grid search shares. Its capacity is a
// power of two so positions wrap by masking; it is made on first use,
// doubles when full and is kept for the next search.
#pragma once

#include <cstdint>

void MotionQueue_Clear();
void MotionQueue_Push(int32_t cell);
// False when empty.
bool MotionQueue_Pop(int32_t& cell);
void MotionQueue_Free();
