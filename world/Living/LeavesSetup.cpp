/*
 * Reads the leaf groups, turns their objects into Leaves, ties these to tuning keys and draws them
 * each frame. SetupLeaves has to run before DrawLeaves has anything to draw; in low quality it
 * makes the manager but adds no Leaves, so the objects stay with the scene. The tuning callbacks
 * write straight into the Leaves fields, which the next DrawLeaves reads.
 */
#include "LeavesSetup.h"

#include "Leaves.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/StringsFile.h"
#include "Utils/TuningControl/TuningControl.h"

#include <algorithm>

CLeavesSetup::CLeavesSetup(Scene& scene, TuningControl& tuning)
    : m_Scene(scene)
    , m_Tuning(tuning)
{
}

std::vector<LeafGroup> CLeavesSetup::ReadGroups(const std::vector<std::string>& lines, const Scene& scene)
{
    std::vector<LeafGroup> groups;
    // Patterns ahead of the first header collect in this group, whose name is empty.
    LeafGroup current;
    bool skipping = false;
    const auto store = [&]() {
        if (!current.Objects.empty())
            groups.push_back(current);
    };
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (line[0] == '[') {
            // A bare "[" or "[]" is ignored, and the lines after it still belong to the section
            // before.
            if (line.size() < 3)
                continue;
            store();
            current = LeafGroup();
            // A header without its closing bracket would name a group after a
            // cut-off word: skip it and the patterns under it.
            skipping = line.back() != ']';
            if (skipping)
                LogPrintf(&MainLog, "Error: Leaves list section \"%s\" has no closing bracket; skipped\n",
                          line.c_str());
            else
                current.sName = line.substr(1, line.size() - 2);
            continue;
        }
        if (skipping)
            continue;
        for (GeomObject* object : scene.FindObjects(line))
            current.Objects.push_back(object);
    }
    // No header follows the last group, so it is stored here.
    store();
    return groups;
}

void CLeavesSetup::SetupLeaves(bool highQuality)
{
    m_pLeaves = std::make_unique<LeavesManager>(&m_Scene);
    std::vector<std::string> lines;
    DXUtil::LoadStringsFile("Leaves.txt", lines);
    // All patterns are resolved while the objects are still in the scene, because AddLeaves below
    // takes them out.
    m_Groups = ReadGroups(lines, m_Scene);
    for (const LeafGroup& group : m_Groups) {
        for (GeomObject* object : group.Objects) {
            if (highQuality) {
                Leaves* leaves = m_pLeaves->AddLeaves(object->m_sName);
                // Null, for instance, when an earlier pattern or group already took the object out
                // of the scene; it then keeps the tuning of that first group.
                if (!leaves)
                    continue;
                RegisterLeavesTuning(leaves, group);
            }
            // This sets only the flag; the state value stored beside it stays as it was.
            object->m_AlphaBlend.bEnabled = true;
            if (!highQuality)
                continue;
            // Shadowed foliage takes the shadow effects' swaying variant.
            for (Mesh* mesh : object->m_Meshes) {
                Material* material = mesh->m_pMaterial;
                if (!material)
                    continue;
                std::string& pattern = material->m_Effect.m_sEffectPattern;
                // The searched text has 22 characters, so a shorter pattern cannot contain it.
                if (pattern.size() > 21 && pattern.find("ProjectionDepthShadows") != std::string::npos) {
                    pattern = "ProjectionDepthShadows_Leaves.*";
                    // Makes SetWaveVariables update the material before it looks up the technique.
                    material->m_bChanged = true;
                }
            }
        }
    }
}

void CLeavesSetup::RegisterLeavesTuning(Leaves* leaves, const LeafGroup& group)
{
    const std::string p = "Leaves." + group.sName;
    // The callbacks hold raw Leaves pointers, so they test this token first; being weak, it does
    // not prolong the lifetime it watches.
    const std::weak_ptr<const void> alive = m_pLifetime;
    const auto bindVector = [&](const std::string& name, D3DXVECTOR4 Leaves::*field) {
        // Group "Oak" and name "WaveDirX" give the keys "Leaves.Oak.WaveDirX.X" to
        // "Leaves.Oak.WaveDirX.W".
        const std::string key = p + "." + name + ".";
        m_Tuning.Register4(key + "X", key + "Y", key + "Z", key + "W",
                           [leaves, field, alive](float x, float y, float z, float w) {
                               if (!alive.expired())
                                   leaves->*field = D3DXVECTOR4(x, y, z, w);
                           });
    };
    bindVector("WaveDistortX", &Leaves::m_vWaveDistortX);
    bindVector("WaveDistortY", &Leaves::m_vWaveDistortY);
    bindVector("WaveDistortZ", &Leaves::m_vWaveDistortZ);
    bindVector("WaveDirX", &Leaves::m_vWaveDirX);
    bindVector("WaveDirY", &Leaves::m_vWaveDirY);
    bindVector("WaveSpeed", &Leaves::m_vWaveSpeed);
    bindVector("LightingWaveScale", &Leaves::m_vLightingWaveScale);
    bindVector("LightingScaleBias", &Leaves::m_vLightingScaleBias);
    m_Tuning.Register(p + ".WaveFrequency", [leaves, alive](float v) {
        if (!alive.expired())
            leaves->m_fWaveFrequency = v;
    });
    // The callback's parameters follow the order of the keys. Reordering one list alone would mix
    // up the values without a compile error.
    m_Tuning.Register3(p + ".Wind.ChangeFrequency", p + ".Wind.MaxScale", p + ".Wind.MinScale",
                       [leaves, alive](float frequency, float maxScale, float minScale) {
                           if (alive.expired())
                               return;
                           leaves->m_fWindChangeFrequency = frequency;
                           leaves->m_fWindMaxScale = maxScale;
                           leaves->m_fWindMinScale = minScale;
                       });
    m_Tuning.Register(p + ".EnableLighting", [leaves, alive](float v) {
        if (!alive.expired())
            leaves->m_bLighting = v != 0;
    });
}

void CLeavesSetup::DrawLeaves(const LeavesFogSettings& fog)
{
    if (!m_pLeaves)
        return;
    // The fog goes into the state overrides of the source objects, so it is set before they
    // render.
    m_pLeaves->SetFog(fog);
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    // The blend and alpha-test changes below last until the matching pop, which gives later
    // drawing its old states back.
    states->PushStates();
    states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    states->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    std::vector<Leaves*>& list = m_pLeaves->m_Leaves;
    for (Leaves* leaves : list)
        leaves->UpdateSortKey();
    // Blending needs the far leaves drawn first. The stable sort keeps equally distant ones in
    // their previous order, so they do not swap from frame to frame.
    std::stable_sort(list.begin(), list.end(), Leaves::CompareSortKey);
    for (Leaves* leaves : list)
        leaves->Render();
    states->PopStates();
}
