#include "MaxNoiseModifier.h"

#include "MeshVertexEdit.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/PerlinNoise.h"

#include <cfloat>
#include <cmath>

void MaxNoiseModifier::SetParameters(float scale, float phaseSpeed, float phaseOffset, const D3DXVECTOR3& strength,
                                     bool distanceWeighted)
{
    m_fScale = scale;
    m_fPhaseSpeed = phaseSpeed;
    m_vStrength = strength;
    if (phaseOffset != m_fPhaseOffset || distanceWeighted != m_bDistanceWeighted) {
        m_fPhaseOffset = phaseOffset;
        m_bDistanceWeighted = distanceWeighted;
        m_bSetUp = false;
    }
}

void MaxNoiseModifier::SetPhaseOffset(float offset)
{
    m_fPhaseOffset = offset;
    m_bSetUp = false;
}

void MaxNoiseModifier::SetDistanceWeighted(bool weighted)
{
    m_bDistanceWeighted = weighted;
    m_bSetUp = false;
}

void MaxNoiseModifier::SetDistanceFade(bool on, float start, float end)
{
    m_bDistanceFade = on;
    m_fFadeStart = start;
    m_fFadeEnd = end;
}

void MaxNoiseModifier::SetDrift(const D3DXVECTOR3& direction, float speed)
{
    m_vDriftDirection = direction;
    m_fDriftSpeed = speed;
}

void MaxNoiseModifier::Setup(GeomObject& object)
{
    m_bSetUp = true;
    m_Records.clear();
    m_RestPositions.resize(std::max(m_RestPositions.size(), object.m_Meshes.size()));
    for (size_t i = 0; i < object.m_Meshes.size(); ++i) {
        Mesh& mesh = *object.m_Meshes[i];
        std::vector<D3DXVECTOR3>& rest = m_RestPositions[i];
        // Rest positions are taken once, so later set-ups start from the undeformed shape.
        if (rest.empty())
            for (uint32_t v = 0; v < mesh.m_dwVertexCount; ++v)
                rest.push_back(GetVertexPosition(mesh, v));
        float maxDistance = 0.0f;
        std::vector<VertexRecord>& records = m_Records.emplace_back();
        for (const D3DXVECTOR3& p : rest) {
            const float distance = m_bDistanceWeighted ? D3DXVec3Length(&p) : 0.0f;
            maxDistance = std::max(maxDistance, distance);
            records.push_back({p, distance, 1.0f});
        }
        // A mesh whose vertices all sit at the origin has nothing to weight by.
        if (m_bDistanceWeighted)
            for (VertexRecord& record : records) {
                const float ratio = maxDistance > 0.0f ? record.distance / maxDistance : 0.0f;
                record.weight = ratio * ratio;
            }
    }
}

void MaxNoiseModifier::Apply(Object* object)
{
    if (!object || object->GetType() != Object::TYPE_GEOMOBJECT)
        return;
    GeomObject& geometry = *static_cast<GeomObject*>(object);
    if (!m_bSetUp)
        Setup(geometry);

    const float now = float(m_Clock.GetTime());
    if (std::fabs(now - m_fLastClockTime) < 1.1920928955078125e-7f)
        return;
    m_fPhase += (now - m_fLastClockTime) * m_fPhaseSpeed;
    m_fLastClockTime = now;

    float fade = 1.0f;
    if (m_bDistanceFade) {
        if (!Camera::CurrentCamera)
            return;
        const D3DXVECTOR3 offset = *geometry.GetPosition() - *Camera::CurrentCamera->GetPosition();
        const float distance = D3DXVec3Length(&offset);
        if (distance > m_fFadeStart) {
            if (distance >= m_fFadeEnd)
                return;
            fade = (m_fFadeEnd - distance) / (m_fFadeEnd - m_fFadeStart);
        }
    }
    m_vDrift += m_vDriftDirection * m_fDriftSpeed;

    const float t = m_fPhaseOffset + m_fPhase;
    for (size_t i = 0; i < geometry.m_Meshes.size() && i < m_Records.size(); ++i) {
        Mesh& mesh = *geometry.m_Meshes[i];
        const std::vector<VertexRecord>& records = m_Records[i];
        for (uint32_t v = 0; v < mesh.m_dwVertexCount && v < records.size(); ++v) {
            const VertexRecord& r = records[v];
            const float sx = m_fScale * r.rest.x + m_vDrift.x, sy = m_fScale * r.rest.y + m_vDrift.y,
                        sz = m_fScale * r.rest.z + m_vDrift.z;
            D3DXVECTOR3 move(PerlinNoise(sy, sz, t) * m_vStrength.x, PerlinNoise(sx, sz, t) * m_vStrength.y,
                             PerlinNoise(sx, sy, t) * m_vStrength.z);
            if (m_bDistanceWeighted)
                move *= r.weight;
            SetVertexPosition(mesh, v, r.rest + move * fade);
        }
        UploadVertices(mesh);
    }
}
