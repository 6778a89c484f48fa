// D3DX 9 mesh helpers the system calls: the vertex size of an FVF code and
// the face and vertex orderings for the post-transform cache (meshoptimizer).
// Left out: ID3DXMesh and everything built on it.
#pragma once

#include "d3dx9core.h"

UINT D3DXGetFVFVertexSize(DWORD FVF);

// pFaceRemap[i] = the old face that becomes face i.
HRESULT D3DXOptimizeFaces(LPCVOID pbIndices, UINT cFaces, UINT cVertices, BOOL b32BitIndices, DWORD* pFaceRemap);

// pVertexRemap[old vertex] = its new position; a permutation of 0..cVertices-1.
HRESULT D3DXOptimizeVertices(LPCVOID pbIndices, UINT cFaces, UINT cVertices, BOOL b32BitIndices, DWORD* pVertexRemap);
