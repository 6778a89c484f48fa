// Improved three-dimensional Perlin noise over the reference permutation, for
// procedural motion (leaves, rotating objects, flocks).
#pragma once

// Roughly in [-1, 1]; 0 at every lattice point.
float PerlinNoise(float x, float y, float z);
