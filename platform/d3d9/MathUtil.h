// Small row-major matrix helpers for the device's derived transforms.
#pragma once

#include <d3d9types.h>

namespace qmd3d9 {

D3DMATRIX Identity();
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);
// False (and identity) when the matrix is singular.
bool Invert(const D3DMATRIX& m, D3DMATRIX& out);
D3DMATRIX Transpose(const D3DMATRIX& m);
// Row vector times matrix.
void TransformRow(const float in[4], const D3DMATRIX& m, float out[4]);

} // namespace qmd3d9
