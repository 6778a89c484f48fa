// Geometry of one mesh being modelled: vertices with a normal, a texture
// coordinate and a second coordinate that carries the baked light (see
// CLighting), and 16-bit triangle indices. Parts are added in the mesh's
// own space and can be moved as a whole.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <vector>

namespace Valley {

struct Vertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
    float lightU, lightV;
};

// Position, normal and two texture-coordinate sets: 40 bytes.
uint32_t VertexFormat();

class CMeshBuilder {
public:
    std::vector<Vertex> m_Vertices;
    std::vector<uint16_t> m_Indices;

    uint16_t Add(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float u, float v);
    // Wound clockwise seen from the normal's side (Direct3D's front faces).
    void Triangle(uint16_t a, uint16_t b, uint16_t c);
    // A flat quad through four corners in order around it; its normal faces
    // the side from which they run clockwise. UVs span (0,0)-(uScale,vScale).
    void Quad(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d, float uScale = 1,
              float vScale = 1);
    // Both faces of a card (leaves, flames, fences' boards seen from both sides).
    void DoubleQuad(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d,
                    float uScale = 1, float vScale = 1);
    // A box on its base centre, texture scaled by metres / texel metres.
    void Box(const D3DXVECTOR3& baseCentre, const D3DXVECTOR3& size, float metresPerTile = 1, bool bottom = false);
    // A truncated cone along +z with its own UV wrap.
    void Cylinder(const D3DXVECTOR3& base, float radiusBottom, float radiusTop, float height, int segments,
                  float metresPerTile = 1, bool caps = true);
    // A gable roof over a w x d footprint at height z, ridge along x.
    void GableRoof(float w, float d, float z, float rise, float overhang, float metresPerTile);
    void Append(const CMeshBuilder& other);
    void Transform(const D3DXMATRIX& matrix);
    bool Empty() const { return m_Indices.empty(); }
};

D3DXMATRIX Translation(float x, float y, float z);
D3DXMATRIX RotationZ(float angle);
D3DXMATRIX Place(float x, float y, float z, float angleZ);

} // namespace Valley
