// The water's frame: the mirror picture and the under-water picture into
// their targets, then the surface over them.
#include "ShallowWater.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/TextureMixer.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Float-valued render states travel through SetRenderState's DWORD as raw bits, not as a converted
// number: 1.0f must arrive as 0x3F800000, while a cast would send 1. The memcpy reads the bits
// without breaking the aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Clamps before scaling, so an out-of-range component cannot spill into its neighbours in the
// packed colour. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
DWORD ColorByte(float component)
{
    if (component >= 1)
        return 255;
    if (component <= 0)
        return 0;
    return DWORD(int(component * 255 + 0.5f));
}

// Clip plane 0 on for the next draws, in world space; shader draws get it
// carried into clip space by the render-device state.
void SetClipPlane(CDeviceStateManager* states, const D3DXPLANE& plane)
{
    states->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // The plane goes to two places: the state manager keeps it for shader draws, which need it in
    // clip space, and the device takes it as it is for fixed-function draws, which clip in world
    // space. Both must hold the same plane.
    states->m_WorldClipPlane = plane;
    states->m_bClipPlaneChanged = true;
    states->m_pDevice->SetClipPlane(0, &plane.a);
}

void ClearClipPlane(CDeviceStateManager* states)
{
    if (states->GetRenderState(D3DRS_CLIPPLANEENABLE))
        states->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

// P x T x S: the projection that maps the lake's screen rectangle onto the
// whole target.
D3DXMATRIX FittedProjection(const D3DXMATRIX& projection, const D3DXVECTOR4& scale, float ox, float oy)
{
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, 1);
    D3DXMatrixTranslation(&t, ox, oy, 0);
    // With row vectors the product applies left to right: project, shift, then scale. The shift is
    // multiplied by w, so after the divide it is a plain offset in -1..1 screen units. Swapping t
    // and s would scale the shift too.
    return projection * t * s;
}
} // namespace

void ShallowWater::ComputeTextureSpace(float left, float top, float right, float bottom, float width, float height,
                                       D3DXVECTOR4* scale, D3DXVECTOR4* offset)
{
    // The margin is 4% of the view on each side. For a lake from x = 0 to 400 in an 800-wide view,
    // uL = -0.04 and uR = 0.54, so the scale is 1 / 0.58 = 1.724 and the offset 0.5. The left
    // edge, -1.08 in screen units, becomes (-1.08 + 0.5) * 1.724 = -1, and the right edge, 0.08,
    // becomes 1.
    const float uL = left / width - 0.04f, uR = right / width + 0.04f;
    const float vT = top / height - 0.04f, vB = bottom / height + 0.04f;
    // An empty rectangle (the lake off screen or behind the camera) has no
    // width to fit: both pictures then cover the whole view.
    if (!(uR - uL > 1e-4f) || !(vB - vT > 1e-4f) || !std::isfinite(uR - uL) || !std::isfinite(vB - vT)) {
        *scale = D3DXVECTOR4(1, 1, 1, 1);
        *offset = D3DXVECTOR4(0, 0, 0, 0);
        // A rectangle of zero width still spans 0.08 through its margins and does not end here;
        // one inverted by more than the margins does. The negated comparisons also catch NaN,
        // which fails every ordering test.
        return;
    }
    *scale = D3DXVECTOR4(1 / (uR - uL), 1 / (vB - vT), 1, 1);
    *offset = D3DXVECTOR4(1 - uL - uR, 1 - (vT + vB), 0, 0);
}

int ShallowWater::RenderTextures(Camera* camera)
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (m_iMode != 0) {
        m_Pond.m_pCamera = camera;
        D3DVIEWPORT9 viewport{};
        states->m_pDevice->GetViewport(&viewport);
        if (m_bUseTextureSpaceOptimization && m_pWaterObject && camera) {
            float left, top, right, bottom;
            m_pWaterObject->GetScreenBounds(*camera, viewport, &left, &top, &right, &bottom);
            D3DXVECTOR4 scale, offset;
            ComputeTextureSpace(left, top, right, bottom, float(viewport.Width), float(viewport.Height), &scale,
                                &offset);
            // Has to come before the two passes, which build their projections from the pond's
            // scale and shift. When this block is skipped, the pond keeps the values it already
            // had.
            m_Pond.SetProjection(scale, offset);
        }
        // Set before either pass pushes the states, so both pictures start from the same blending
        // and alpha test.
        states->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        states->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        states->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        states->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        if (m_Reflection.m_bCreated && camera) {
            D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water_reflection_texture");
            RenderReflection(camera);
            D3DPERF_EndEvent();
        }
        if (m_Refraction.m_bCreated && camera) {
            D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water_refraction_texture");
            RenderRefraction(camera);
            D3DPERF_EndEvent();
        }
    }
    // Outside the mode test, so the simple water keeps scrolling in mode 0 as well.
    if (m_pMixedTexture && m_pTextureMixer) {
        m_pTextureMixer->Mix(states->m_pDevice);
        IDirect3DTexture9* mixed = m_pMixedTexture->GetTexture();
        // The managed texture may hand out a different texture than the one the mixer writes to.
        // Mixer and simple-water map are then moved together, or the lake would show a texture
        // that is no longer written.
        if (mixed && m_pTextureMixer->m_pTarget != mixed) {
            m_pTextureMixer->SetTargetTexture(mixed);
            UseMixedTexture(mixed);
        }
    }
    // The pond draws the surface later in Render, so the lake object itself is hidden from the
    // scene; in mode 0 it stays as it is and serves as the water.
    if (m_iMode != 0 && m_pWaterObject)
        m_pWaterObject->SetVisible(false, true);
    return 0;
}

void ShallowWater::RenderReflection(Camera* camera)
{
    // Both ways out come before PushStates and before the camera is touched, so a failed target
    // leaves nothing to undo.
    if (!m_Reflection.m_bCreated || FAILED(m_Reflection.BeginRender(true)))
        return;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    // Rebuilt from the water plane each frame. The matrix, the flag and the fitted projection must
    // all be in place before Apply.
    D3DXMatrixReflect(&camera->m_mMirrorReflection, &m_WaterPlane);
    camera->m_bReflection = true;
    SetClipPlane(states, m_ReflectionClipPlane);
    const D3DXMATRIX projection = camera->m_mProjection;
    camera->m_mProjection =
        FittedProjection(projection, m_Pond.m_ProjectionScale, m_Pond.m_ProjectionShift.x, m_Pond.m_ProjectionShift.y);
    camera->Apply();
    if (m_bReflectionFog) {
        states->SetRenderState(D3DRS_FOGENABLE, TRUE);
        states->SetRenderState(D3DRS_FOGCOLOR,
                               D3DCOLOR_ARGB(ColorByte(m_ReflectionFogColor.a), ColorByte(m_ReflectionFogColor.r),
                                             ColorByte(m_ReflectionFogColor.g), ColorByte(m_ReflectionFogColor.b)));
        states->SetRenderState(D3DRS_FOGDENSITY, FloatBits(m_fReflectionFogDensity));
    }
    for (const std::function<void()>& hook : m_BeforeReflectionHooks)
        hook();

    // Restored in reverse order, so an object listed twice ends with its own material.
    auto swapMaterials = [this](bool replace) {
        for (size_t e = 0; e < m_AboveWaterEntries.size(); ++e) {
            // For an object with material M listed twice with copy C, the first entry saves M and
            // the second saves C. Walking backwards puts back C, then M; walking forwards would
            // leave C on the mesh.
            WaterObjectEntry& entry = m_AboveWaterEntries[replace ? e : m_AboveWaterEntries.size() - 1 - e];
            if (entry.CountReplacements() == 0 || entry.m_pObject->m_Meshes.empty())
                continue;
            std::vector<Mesh*>& meshes = entry.m_pObject->m_Meshes;
            // The lists were sized when the entry was built; the smaller count keeps the loop
            // inside both if the object's meshes have changed in number since.
            const size_t count = std::min(meshes.size(), entry.m_ReplacementMaterials.size());
            for (size_t i = 0; i < count; ++i) {
                if (!entry.m_ReplacementMaterials[i])
                    continue;
                if (replace) {
                    entry.m_SavedMaterials[i] = meshes[i]->m_pMaterial;
                    meshes[i]->SetMaterial(entry.m_ReplacementMaterials[i]);
                } else if (entry.m_SavedMaterials[i]) {
                    meshes[i]->SetMaterial(entry.m_SavedMaterials[i]);
                }
            }
        }
    };
    swapMaterials(true);
    // Keys are refreshed after the swap and before the sort, so the order fits the materials used
    // in this pass. The sort reorders the member list itself.
    for (RenderQueueObjectPart* part : m_AboveWaterParts)
        part->UpdateSortKey();
    std::sort(m_AboveWaterParts.begin(), m_AboveWaterParts.end(), RenderQueueCompare);
    for (RenderQueueObjectPart* part : m_AboveWaterParts)
        part->Render();
    // Own materials are back before the later hooks run, just as the earlier hooks ran before the
    // swap.
    swapMaterials(false);
    for (const std::function<void()>& hook : m_AfterReflectionHooks)
        hook();

    m_Reflection.EndRender();
    ClearClipPlane(states);
    // The camera gets its projection and flag back before Apply, otherwise the main scene would be
    // drawn mirrored and fitted to the lake.
    camera->m_mProjection = projection;
    camera->m_bReflection = false;
    camera->Apply();
    states->PopStates();
}

void ShallowWater::RenderRefraction(Camera* camera)
{
    if (!m_Refraction.m_bCreated || FAILED(m_Refraction.BeginRender(true)))
        return;
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    states->PushStates();
    const D3DXMATRIX projection = camera->m_mProjection;
    // The vertical shift is negated here but not in the mirror pass. Offsets come from screen
    // coordinates, where y runs down, while clip space y runs up.
    camera->m_mProjection =
        FittedProjection(projection, m_Pond.m_ProjectionScale, m_Pond.m_ProjectionShift.x, -m_Pond.m_ProjectionShift.y);
    camera->Apply();
    SetClipPlane(states, m_RefractionClipPlane);
    for (WaterObjectEntry& entry : m_UnderWaterEntries) {
        GeomObject* object = entry.m_pObject;
        if (object->m_Meshes.empty() || !object->PrepareMeshes())
            continue;
        if (!object->IsVisible())
            continue;
        for (unsigned i = 0; i < object->m_Meshes.size(); ++i) {
            Mesh& mesh = *object->m_Meshes[i];
            // Entries built without replacements have empty lists, hence the bounds check before
            // the lookup.
            if (i < entry.m_ReplacementMaterials.size() && entry.m_ReplacementMaterials[i]) {
                mesh.SetMaterial(entry.m_ReplacementMaterials[i]);
                object->RenderMesh(i);
                // Swapped around each single draw, without the render queue. What returns is the
                // material saved by Build, not one read this frame.
                if (entry.m_SavedMaterials[i])
                    mesh.SetMaterial(entry.m_SavedMaterials[i]);
            } else {
                object->RenderMesh(i);
            }
        }
    }
    m_Refraction.EndRender();
    ClearClipPlane(states);
    camera->m_mProjection = projection;
    camera->Apply();
    states->PopStates();
}

int ShallowWater::Render()
{
    if (m_iMode == 0)
        return 0;
    m_Pond.SetTexture(&m_Pond.m_pSpecularTexture, m_Pond.m_hTextureSpecular, nullptr);
    IDirect3DTexture9* reflection = TargetTexture(m_Reflection);
    if (m_pReflectionBlur) {
        // Handed over every frame, since TargetTexture may have had to make the texture again.
        m_pReflectionBlur->SetSource(reflection);
        D3DPERF_BeginEvent(0xFFFFFFFF, L"Blur_water_reflection");
        m_pCurrentReflectionTexture = m_pReflectionBlur->Blur();
        D3DPERF_EndEvent();
    } else {
        m_pCurrentReflectionTexture = reflection;
    }
    m_Pond.SetTexture(&m_Pond.m_pReflectionTexture, m_Pond.m_hTextureReflection, m_pCurrentReflectionTexture);
    if (m_bRefraction)
        m_Pond.SetTexture(&m_Pond.m_pRefractionTexture, m_Pond.m_hTextureRefraction, TargetTexture(m_Refraction));
    D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water");
    m_Pond.Render();
    D3DPERF_EndEvent();
    return 0;
}
