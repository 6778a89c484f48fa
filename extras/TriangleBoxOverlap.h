// Whether a triangle touches an axis-aligned box: the triangle is mapped into
// the frame where the box is the unit cube centred on the origin, then tested
// with outcode rejections against the cube's faces, edge bevels and corner
// bevels, then exactly: triangle edges through the faces, and the cube's
// diagonals through the triangle.
#pragma once

#include <d3dx9math.h>

// 0 when the triangle meets the cube [-0.5, 0.5]^3, 1 when it does not.
int TriangleCubeIntersection(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3);

// The box by its minimum and maximum corners; every extent must be positive.
bool TriangleBoxOverlap(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXVECTOR3& p1,
                        const D3DXVECTOR3& p2, const D3DXVECTOR3& p3);
// The box by any two opposite corners.
bool TriangleBoxOverlapCorners(const D3DXVECTOR3& cornerA, const D3DXVECTOR3& cornerB, const D3DXVECTOR3& p1,
                               const D3DXVECTOR3& p2, const D3DXVECTOR3& p3);
