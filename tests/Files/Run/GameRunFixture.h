// The in-process game fixture lives with the other shared test helpers.
#pragma once

#include "support/GameRunFixture.h"
