// Changing a mesh's vertex positions on the CPU and sending them to its
// device buffer again, for the deformers.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <vector>

class Mesh;

// The vertex bytes the mesh draws from (its smoothed copy when it smooths).
std::vector<uint8_t>& GetDrawnVertices(Mesh& mesh);
D3DXVECTOR3 GetVertexPosition(Mesh& mesh, uint32_t vertex);
void SetVertexPosition(Mesh& mesh, uint32_t vertex, const D3DXVECTOR3& position);
// Copies the drawn vertices into the device buffer when the mesh has one.
void UploadVertices(Mesh& mesh);
