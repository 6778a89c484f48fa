// The least-used picker of the ambient sound schedule: the candidates are the
// items used least so far, leaving out the excluded ones and the last pick
// (which comes back alone when nothing else is left). The engine's random
// selector already keeps exactly these counts and rules, so the world scene
// uses it under this name.
#pragma once

#include "Scene/RandomSelector.h"

template <class T>
using LeastUsedPicker = CRandomSelector<T>;
