// D3DX 9 over our Direct3D 9 layer: the maths, shader compilation and
// assembly, texture files, and the mesh helpers the system calls. Each part
// has its own header; this one brings them all.
#pragma once

#include <d3d9.h>

#include "d3dx9math.h"
#include "d3dx9core.h"
#include "d3dx9effect.h"
#include "d3dx9mesh.h"
#include "d3dx9shader.h"
#include "d3dx9tex.h"
