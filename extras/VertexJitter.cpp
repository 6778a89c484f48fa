#include "VertexJitter.h"

#include "MeshVertexEdit.h"

#include "Scene/GeomObject.h"
#include "Utils/LocalTimer.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {

float Axis(const D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float& Axis(D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }
float Uniform() { return float(rand()) * 3.0518509e-5f; }

} // namespace

VertexJitterParams::VertexJitterParams(float maxX, float maxY, float maxZ, float minimumSpeed, float maximumSpeed)
    : maxAmplitude(maxX, maxY, maxZ)
    , minSpeed(minimumSpeed, minimumSpeed, minimumSpeed)
    , maxSpeed(maximumSpeed, maximumSpeed, maximumSpeed)
{
    axes[0] = maxX > 0;
    axes[1] = maxY > 0;
    axes[2] = maxZ > 0;
}

void VertexJitter::Retarget(VertexState& state, int axis, float weight) const
{
    const float amplitudeRange = Axis(m_Params.maxAmplitude, axis) - Axis(m_Params.minAmplitude, axis);
    const float speedRange = Axis(m_Params.maxSpeed, axis) - Axis(m_Params.minSpeed, axis);
    const float direction = state.target[axis] < 0 ? 1.0f : -1.0f;
    state.target[axis] = (Uniform() * amplitudeRange + Axis(m_Params.minAmplitude, axis)) * direction * weight;
    state.speed[axis] = (Uniform() * speedRange + Axis(m_Params.minSpeed, axis)) * weight;
}

void VertexJitter::Initialise(Object& object, uint32_t now)
{
    m_bInitialised = true;
    GeomObject& geometry = static_cast<GeomObject&>(object);
    const D3DXVECTOR3 origin = *object.GetLocalPosition();
    m_Meshes.clear();
    for (Mesh* mesh : geometry.m_Meshes) {
        MeshRecords& records = m_Meshes.emplace_back();
        float largest = 0.0f;
        for (uint32_t v = 0; v < mesh->m_dwVertexCount; ++v) {
            const D3DXVECTOR3 p = GetVertexPosition(*mesh, v);
            const D3DXVECTOR3 offset = p - origin;
            const float distance = D3DXVec3Length(&offset);
            largest = std::max(largest, distance);
            records.rest.push_back({p, 0.0f, distance});
        }
        // Every vertex starts at rest with a target and a speed already drawn.
        records.states.resize(records.rest.size());
        for (size_t v = 0; v < records.rest.size(); ++v) {
            RestRecord& rest = records.rest[v];
            rest.weight = largest > 0.0f ? rest.distance / largest : 0.0f;
            VertexState& state = records.states[v];
            for (int axis = 0; axis < 3; ++axis) {
                state.target[axis] = 0.0f;
                state.speed[axis] = 0.0f;
                state.last[axis] = now;
                if (m_Params.axes[axis])
                    Retarget(state, axis, rest.weight);
            }
        }
    }
}

void VertexJitter::Apply(Object* object)
{
    static CLocalTimer clock;
    ApplyAt(object, uint32_t(clock.GetTime() * 1000.0));
}

void VertexJitter::ApplyAt(Object* object, uint32_t now)
{
    if (!object || object->GetType() != Object::TYPE_GEOMOBJECT)
        return;
    if (!m_bInitialised)
        Initialise(*object, now);
    GeomObject& geometry = static_cast<GeomObject&>(*object);
    for (size_t i = 0; i < geometry.m_Meshes.size() && i < m_Meshes.size(); ++i) {
        Mesh& mesh = *geometry.m_Meshes[i];
        MeshRecords& records = m_Meshes[i];
        for (uint32_t v = 0; v < mesh.m_dwVertexCount && v < records.rest.size(); ++v) {
            const RestRecord& rest = records.rest[v];
            VertexState& state = records.states[v];
            D3DXVECTOR3 position = GetVertexPosition(mesh, v);
            for (int axis = 0; axis < 3; ++axis) {
                if (!m_Params.axes[axis])
                    continue;
                float& value = Axis(position, axis);
                value += float(now - state.last[axis]) * Sign(state.target[axis]) * state.speed[axis];
                state.last[axis] = now;
                const float goal = state.target[axis] + Axis(rest.position, axis);
                if (Sign(goal - value) != Sign(state.target[axis])) {
                    value = goal;
                    Retarget(state, axis, rest.weight);
                }
            }
            SetVertexPosition(mesh, v, position);
        }
        UploadVertices(mesh);
    }
}
