/*
 * Draws one foliage object with wind-scaled waves. Render samples the gust factor, scales the
 * three tuned distortion vectors by it, passes the wave values to the materials' effects and only
 * then draws the meshes. UpdateSortKey has to run for the current camera before the leaves are
 * sorted.
 */
#include "Leaves.h"

#include "LeavesManager.h"

#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/PerlinNoise.h"

namespace {
EffectVector4 ToEffect(const D3DXVECTOR4& v) { return {v.x, v.y, v.z, v.w}; }
} // namespace

Leaves::Leaves(LeavesManager* manager)
    : m_pManager(manager)
{
    m_nPriority = 200000;
    m_fSortKey = FLT_MAX;
}

void Leaves::UpdateSortKey()
{
    if (!m_pScene || !m_pScene->m_pCurrentCamera || !m_pSource)
        return;
    const D3DXVECTOR3 offset = *m_pScene->m_pCurrentCamera->GetPosition() - *m_pSource->GetPosition();
    // Distances of 50 and 10 give keys -50 and -10, and the ascending sort puts -50 first.
    m_fSortKey = -D3DXVec3Length(&offset);
}

float Leaves::GetWindFactor()
{
    const float x = m_fWindChangeFrequency * float(m_Timer.GetTime());
    // Noise 0 gives the minimum scale and 1 the maximum: with scales 1 and 3, noise 0.5 gives 2. A
    // change frequency of 0 keeps sampling one point, so the factor stays constant.
    return PerlinNoise(x, x, x) * (m_fWindMaxScale - m_fWindMinScale) + m_fWindMinScale;
}

void Leaves::Render()
{
    if (!m_pSource || !m_pSource->PrepareMeshes() || !m_bInitialised)
        return;
    const float factor = GetWindFactor();
    // The products go to fields of their own, because scaling the tuned vectors in place would
    // compound from frame to frame.
    m_vCurrentWaveDistortX = m_vWaveDistortX * factor;
    m_vCurrentWaveDistortY = m_vWaveDistortY * factor;
    m_vCurrentWaveDistortZ = m_vWaveDistortZ * factor;
    SetWaveVariables();
    for (unsigned i = 0; i < m_pSource->m_Meshes.size(); ++i)
        m_pSource->RenderMesh(i);
}

void Leaves::SetWaveVariables()
{
    const std::pair<const char*, D3DXVECTOR4> values[] = {
        {"waveDistortx", m_vCurrentWaveDistortX},     {"waveDistorty", m_vCurrentWaveDistortY},
        {"waveDistortz", m_vCurrentWaveDistortZ},     {"waveDirx", m_vWaveDirX * m_fWaveFrequency},
        {"waveDiry", m_vWaveDirY * m_fWaveFrequency}, {"waveSpeed", m_vWaveSpeed},
    };
    for (Mesh* mesh : m_pSource->m_Meshes) {
        Material* material = mesh->m_pMaterial;
        if (!material)
            continue;
        // The update comes before the lookup, since a changed effect pattern can select another
        // technique.
        if (material->m_bChanged)
            material->Update();
        Technique* technique = material->m_Effect.GetTechnique();
        // This one variable marks an effect as made for leaves; without it the mesh gets no wave
        // values and nothing is logged.
        if (!technique || !technique->HasVariable("waveDistortx"))
            continue;
        for (const auto& [name, value] : values) {
            if (technique->HasVariable(name)) {
                technique->SetVector(name, ToEffect(value));
            } else if (m_ReportedMissing.insert(technique->GetEffectName() + "/" + name).second) {
                // An effect that declares only some of them is reported once,
                // not every frame.
                LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name,
                          technique->GetEffectName().c_str());
            }
        }
    }
}
