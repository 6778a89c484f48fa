// Moves every vertex of a geometry object back and forth along each enabled
// axis towards random targets around its rest position, at random speeds;
// vertices far from the object's origin move most.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <vector>

class Object;

struct VertexJitterParams {
    bool axes[3] = {false, false, false};
    D3DXVECTOR3 minAmplitude{0, 0, 0};
    D3DXVECTOR3 maxAmplitude{0, 0, 0};
    D3DXVECTOR3 minSpeed{0, 0, 0}; // units per millisecond
    D3DXVECTOR3 maxSpeed{0, 0, 0};

    VertexJitterParams() = default;
    // An axis moves when its maximum amplitude is above 0.
    VertexJitterParams(float maxX, float maxY, float maxZ, float minimumSpeed, float maximumSpeed);
};

class VertexJitter {
public:
    struct RestRecord {
        D3DXVECTOR3 position;
        float weight;
        float distance;
    };
    struct VertexState {
        float target[3]; // offset from the rest position
        uint32_t last[3]; // milliseconds
        float speed[3];
    };
    struct MeshRecords {
        std::vector<RestRecord> rest;
        std::vector<VertexState> states;
    };

    explicit VertexJitter(const VertexJitterParams& params)
        : m_Params(params)
    {
    }

    // Moves the vertices by the time passed on the jitter clock since the last call.
    void Apply(Object* object);
    // As Apply, at a given time in milliseconds.
    void ApplyAt(Object* object, uint32_t now);

    const std::vector<MeshRecords>& GetMeshes() const { return m_Meshes; }

private:
    void Initialise(Object& object, uint32_t now);
    // A new target on the other side of the rest position and a new speed.
    void Retarget(VertexState& state, int axis, float weight) const;

    VertexJitterParams m_Params;
    std::vector<MeshRecords> m_Meshes;
    bool m_bInitialised = false;
};
