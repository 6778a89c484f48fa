// Random values of the valley's animation, drawn from the C runtime generator
// the application seeds at start-up (integers 0 to 32767).
#pragma once

#include <windows.h>

// 1 / 32767: an integer draw to [0, 1].
constexpr float RandomUnit = 3.051851e-5f;

// Uniform in [a, b] (interpolates from a towards b also when a > b).
inline float RandomRange(float a, float b) { return a + float(rand()) * RandomUnit * (b - a); }

// Uniform in [-1, 1].
inline float RandomSigned() { return float(rand()) * 6.1037019e-5f - 1.0f; }
