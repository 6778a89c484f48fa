// "Bat01.SSS": the bat the flock clones, its wings beating in mesh frames.
#pragma once

#include "ValleyPack.h"

namespace Valley {

// Model +x is the wing side, +y forward, +z up; origin at the body's centre.
void AddBat(CValleyPack& pack);

} // namespace Valley
