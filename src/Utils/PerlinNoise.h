// Improved three-dimensional Perlin noise over the reference permutation, for
// procedural motion (leaves, rotating objects, flocks).
#pragma once

// Roughly in [-1, 1]; 0 at every lattice point.
float PerlinNoise(float x, float y, float z);

// Copies the 256 entries of the reference permutation into both halves of a
// 512-entry table (the noise's own table is made this way once).
void InitPermutation(int (&table)[512]);
