/*
 * Draws a water surface with a D3DX effect and, just before it, renders a depth texture of the
 * listed objects for that effect to sample. Render drives everything: the first call, and the
 * first after ReleaseDeviceResources, makes the depth target, loads the depth effect, binds the
 * tuning and compiles the water effect; after that each call updates matrices, runs the depth pass
 * and draws the surface. The members are the lasting copy of every artistic value, while effect
 * handles are valid only together with m_pEffect. FetchParameters therefore looks the handles up
 * anew and writes the stored values after each successful compile. The depth pass is independent
 * of the water effect and is governed by m_bDepthTexture.
 */
#include "WaterfallPond.h"

#include "Graphics/DeviceStateManager.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/IStorageFile.h"
#include "Utils/Log.h"
#include "Utils/MainStorage.h"

#include <d3d9.h>
#include <dxerr.h>

#include <vector>

namespace {
// The depth effect's variables are given transposed matrices, whereas ID3DXEffect::SetMatrix takes
// them as they are. D3DXMatrixTranspose returns its output pointer, so the dereference copies t
// before it goes out of scope.
D3DXMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    return *D3DXMatrixTranspose(&t, &m);
}
} // namespace

// m_pAlive is the token that guarded tuning callbacks watch through a weak pointer. The matrices
// are set here because the default D3DXMATRIX constructor leaves its elements uninitialised.
CWaterfallPond::CWaterfallPond()
    : m_pAlive(std::make_shared<CWaterfallPond*>(this))
{
    EffectManager::Instance()->AddObserver(this);
    D3DXMatrixIdentity(&m_mViewProjection);
    D3DXMatrixIdentity(&m_mWorld);
    D3DXMatrixIdentity(&m_mWorldView);
}

CWaterfallPond::~CWaterfallPond()
{
    // Dropping the token first turns the tuning callbacks into no-ops before any member they write
    // to is destroyed.
    m_pAlive.reset();
    EffectManager::Instance()->RemoveObserver(this);
    // Normally released by the device-object sweep before the device goes.
    if (m_pEffect)
        m_pEffect->Release();
}

// Fails at once when depth rendering is switched off. The size comes from m_uDepthWidth and
// m_uDepthHeight, which start at 0 and so have to be set before the first Render.
HRESULT CWaterfallPond::CreateDepthTarget()
{
    if (!m_bDepthTexture)
        return E_FAIL;
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    const HRESULT result =
        m_DepthTarget.Create(m_pStates->m_pDevice, true, m_uDepthWidth, m_uDepthHeight, D3DFMT_R16F, nullptr);
    // With the switch cleared, later calls stop at the first test and RenderDepthTexture skips its
    // pass, so a failed creation is not tried every frame.
    if (FAILED(result))
        m_bDepthTexture = false;
    return result;
}

// Builds a horizontal plane whose positive side lies below it. With the water at z = 10 and a
// shift of 2 the plane is (0, 0, -1, 12): a point at z = 5 gives 7, a point at z = 15 gives -3.
void CWaterfallPond::UpdateClipPlane()
{
    const D3DXVECTOR3 point(m_vWaterPosition.x, m_vWaterPosition.y, m_vWaterPosition.z + m_fClipPlaneShift);
    const D3DXVECTOR3 normal(0, 0, -1);
    D3DXPlaneFromPointNormal(&m_ClipPlane, &point, &normal);
    D3DXPlaneNormalize(&m_ClipPlane, &m_ClipPlane);
}

// Clearing the pointer keeps the destructor from releasing the effect twice and makes the
// parameter writers skip their work, although the old handles are still stored. The flag has the
// next Render build everything again. The depth target is left alone; ReleaseDepthTarget handles
// that.
void CWaterfallPond::ReleaseDeviceResources()
{
    if (m_pEffect)
        m_pEffect->Release();
    m_pEffect = nullptr;
    m_bNeedsInitialisation = true;
}

void CWaterfallPond::ReleaseDepthTarget() { m_DepthTarget.ReleaseDevice(); }

// The depth pass works on copies of the effect and its technique, so a reloaded effect takes hold
// only once LoadDepthEffect copies it again.
void CWaterfallPond::OnEffectsUpdated(std::shared_ptr<Effect>& effect)
{
    if (effect && effect->GetName() == "WaterDepth")
        LoadDepthEffect();
}

// The slot is filled even without an effect, and FetchParameters passes it on after the next
// compile. No reference is taken for the slot, so the caller must keep the texture alive for as
// long as the slot points to it.
void CWaterfallPond::SetTexture(IDirect3DBaseTexture9** slot, D3DXHANDLE handle, IDirect3DBaseTexture9* texture)
{
    *slot = texture;
    if (m_pEffect && handle)
        m_pEffect->SetTexture(handle, texture);
}

// The members keep the raw values because Render builds its matrices from them; only the effect
// gets the converted form. A scale of (2, 2) is written as (1, 1, 1, 1), and a shift of (0.1, 0.2)
// as (0.1, -0.2, 0, 0). FetchParameters repeats this conversion, and the projection tuning repeats
// the scale part, so they must change together.
void CWaterfallPond::SetProjection(const D3DXVECTOR4& scale, const D3DXVECTOR4& shift)
{
    m_ProjectionScale = scale;
    m_ProjectionShift = shift;
    WriteVector(m_hProjectionScale, D3DXVECTOR4(scale.x * 0.5f, scale.y * 0.5f, 1, 1));
    WriteVector(m_hProjectionShift, D3DXVECTOR4(shift.x, -shift.y, 0, 0));
}

// Expects m_pEffect to be null, as it is on first use and after ReleaseDeviceResources, because
// D3DXCreateEffect overwrites the pointer without releasing an earlier effect. The switches become
// macros here, so changing one has no effect on the shader until the next compile.
HRESULT CWaterfallPond::CompileEffect()
{
    std::vector<D3DXMACRO> macros;
    if (m_bPlanarSpecular)
        macros.push_back({"USE_SPECULAR_PLANAR_TEXTURE", ""});
    if (m_bRefraction)
        macros.push_back({"USE_REFRACTION_TEXTURE", ""});
    // D3DX finds the end of the macro list by this null pair; without it, it would read past the
    // vector.
    macros.push_back({nullptr, nullptr});

    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(m_sEffectFileName);
    if (!file) {
        // The scene goes on without water until the next initialisation.
        m_sLastCompileMessage = "the effect file cannot be opened";
        LogPrintf(&MainLog, "FAILED to compile effect %s (%s): %s\n", m_sEffectFileName.c_str(),
                  DXGetErrorString(E_FAIL), m_sLastCompileMessage.c_str());
        return E_FAIL;
    }
    std::vector<char> text(file->GetSize());
    file->Read(text.data(), uint32_t(text.size()));
    // This method can be called before Render has fetched the state manager.
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    ID3DXBuffer* messages = nullptr;
    // The text is compiled from memory with no include handler, so the effect file has to be
    // self-contained.
    const HRESULT result = D3DXCreateEffect(m_pStates->m_pDevice, text.data(), UINT(text.size()), macros.data(),
                                            nullptr, 0, nullptr, &m_pEffect, &messages);
    if (SUCCEEDED(result)) {
        m_sLastCompileMessage.clear();
        storage->Close(file);
        if (messages)
            messages->Release();
        // Handles belong to one effect object, so they are looked up again before anything is
        // written to the new one.
        FetchParameters();
        return result;
    }
    if (messages) {
        m_sLastCompileMessage.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
        // The buffer's size can count the terminating zero, which would otherwise become part of
        // the string: "error" with its terminator arrives as 6 characters and is cut to 5.
        while (!m_sLastCompileMessage.empty() && m_sLastCompileMessage.back() == '\0')
            m_sLastCompileMessage.pop_back();
        messages->Release();
    }
    LogPrintf(&MainLog, "FAILED to compile effect %s (%s): %s\n", m_sEffectFileName.c_str(), DXGetErrorString(result),
              m_sLastCompileMessage.c_str());
    storage->Close(file);
    // A null effect makes every parameter write a no-op and lets Render stop after the depth pass.
    m_pEffect = nullptr;
    return result;
}

// Brings a new effect up to date in two steps: find each handle by semantic, then write the stored
// values. Tuning callbacks may have run while no effect existed, and Setup does not bind again for
// an unchanged key, so without the second step the new effect would miss those values. A semantic
// the effect lacks gives a null handle, and writes through it are skipped.
void CWaterfallPond::FetchParameters()
{
    if (!m_pEffect)
        return;
    auto find = [this](const char* semantic) { return m_pEffect->GetParameterBySemantic(nullptr, semantic); };
    m_hTextureDiffuse = find("TextureDiffuse");
    m_hTextureBump[0] = find("TextureBump");
    m_hTextureBump[1] = find("TextureBump1");
    m_hTextureBump[2] = find("TextureBump2");
    // Looked up only when the effect was compiled with the planar specular macro; otherwise the
    // null handle keeps the texture from being set.
    m_hTextureSpecular = m_bPlanarSpecular ? find("TextureSpecular") : nullptr;
    m_hTextureEnvironment = find("TextureEnvironment");
    m_hTextureReflection = find("TextureReflection");
    m_hTextureRefraction = find("TextureRefraction");
    m_hTextureDepth = find("TextureDepth");
    m_hMatrixWorld = find("MatrixWorld");
    m_hMatrixWorldView = find("MatrixWorldView");
    m_hMatrixWorldViewProjection = find("MatrixWorldViewProjection");
    for (int k = 0; k < 3; ++k) {
        char name[32];
        // The displacement semantics count from 1, so k = 0 gives BumpTexCoordDispl1, whereas the
        // first bump texture has no number at all.
        std::snprintf(name, sizeof(name), "BumpTexCoordDispl%i", k + 1);
        m_hBumpTexCoordDispl[k] = find(name);
    }
    m_hBumpTexCoordTile = find("BumpTexCoordTile");
    m_hBumpCorrection = find("BumpCorrection");
    m_hRefractExpansionVertex = find("RefractExpansionVertex");
    m_hRefractDisplVertex = find("RefractDisplVertex");
    m_hRefractDepth = find("RefractDepth");
    m_hReflectIntensityVertex = find("ReflectIntensityVertex");
    m_hRefractIntensityPixel = find("RefractIntensityPixel");
    m_hRefractAttenuation = find("RefractAttenuation");
    m_hReflectIntensityPixel = find("ReflectIntensityPixel");
    m_hRefractFogColor = find("RefractFogColor");
    m_hRefractShadeColor = find("RefractShadeColor");
    m_hReflectShadeColor = find("ReflectShadeColor");
    m_hProjectionScale = find("ProjectionScale");
    m_hProjectionShift = find("ProjectionShift");
    m_hFresnelPow = find("FresnelPow");
    m_hBumpAttenuationMin = find("BumpAttenuationMin");
    m_hBumpAttenuationMax = find("BumpAttenuationMax");
    m_hEyePosition = find("EyePosition");
    m_hFogDensity = find("FogDensity");
    m_hFogDensity2 = find("FogDensity2");
    m_hFogColor = find("FogColor");
    m_hReflectionBrightness = find("ReflectionBrightness");
    m_hReflectionContrast = find("ReflectionContrast");
    m_hPlanarVsCubemapFactor = find("PlanarVsCubemapFactor");

    auto texture = [this](D3DXHANDLE handle, IDirect3DBaseTexture9* value) {
        if (handle)
            m_pEffect->SetTexture(handle, value);
    };
    texture(m_hTextureDiffuse, m_pDiffuseTexture);
    for (int k = 0; k < 3; ++k)
        texture(m_hTextureBump[k], m_pBumpTextures[k]);
    texture(m_hTextureSpecular, m_pSpecularTexture);
    texture(m_hTextureEnvironment, m_pEnvironmentTexture);
    texture(m_hTextureReflection, m_pReflectionTexture);
    texture(m_hTextureRefraction, m_pRefractionTexture);
    if (m_hTextureDepth) {
        // The texture is made on demand, so that the effect has one to sample even before the
        // first depth pass.
        if (!m_DepthTarget.GetTexture())
            m_DepthTarget.CreateTexture();
        texture(m_hTextureDepth, m_DepthTarget.GetTexture());
    }
    WriteFloat(m_hBumpTexCoordTile, m_fBumpTile);
    WriteVector(m_hBumpCorrection, D3DXVECTOR4(m_BumpCorrection.x, m_BumpCorrection.y, 0.5f, 0));
    // These four are written as 0 whatever the members of similar name hold.
    for (D3DXHANDLE zero :
         {m_hRefractExpansionVertex, m_hRefractDisplVertex, m_hRefractDepth, m_hReflectIntensityVertex})
        WriteFloat(zero, 0);
    WriteFloat(m_hRefractIntensityPixel, m_fRefractIntensityPixel);
    WriteFloat(m_hRefractAttenuation, m_fRefractAttenuation);
    WriteFloat(m_hReflectIntensityPixel, m_fReflectIntensityPixel);
    WriteVector(m_hRefractFogColor, m_RefractFogColor);
    WriteVector(m_hRefractShadeColor, m_RefractShadeColor);
    WriteVector(m_hReflectShadeColor, m_ReflectShadeColor);
    WriteVector(m_hProjectionScale, D3DXVECTOR4(m_ProjectionScale.x * 0.5f, m_ProjectionScale.y * 0.5f, 1, 1));
    WriteVector(m_hProjectionShift, D3DXVECTOR4(m_ProjectionShift.x, -m_ProjectionShift.y, 0, 0));
    WriteFloat(m_hFresnelPow, m_fFresnelPow);
    WriteFloat(m_hBumpAttenuationMin, m_fBumpAttenuationMin);
    WriteFloat(m_hBumpAttenuationMax, m_fBumpAttenuationMax);
    WriteFloat(m_hFogDensity, m_fFogDensity);
    // The squared density is derived here and in the fog tuning callback rather than stored: 0.01
    // is written as 0.0001.
    WriteFloat(m_hFogDensity2, m_fFogDensity * m_fFogDensity);
    WriteVector(m_hFogColor, m_FogColor);
    WriteFloat(m_hReflectionBrightness, m_fReflectionBrightness);
    WriteFloat(m_hReflectionContrast, m_fReflectionContrast);
    WriteFloat(m_hPlanarVsCubemapFactor, m_fPlanarVsCubemapFactor);
}

// Copies the effect and its first technique out of the manager. The test for an empty list must
// come before front(), which is undefined on an empty container. On failure the whole depth pass
// is switched off.
void CWaterfallPond::LoadDepthEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect("WaterDepth");
    if (!effect || effect->GetTechniques().empty()) {
        LogPrintf(&MainLog, "ERROR: Can't find WaterDepth effect\n");
        m_bDepthTexture = false;
        return;
    }
    m_DepthEffect = *effect;
    m_DepthTechnique = effect->GetTechniques().front();
    // Has to follow the technique's assignment, because the variables are looked up in it.
    BindDepthEffectVariables();
}

// Lists the variables refreshed once per depth pass, each with a setter that reads the members
// when it runs, not now. The setters capture this without a guard because the list is itself a
// member and dies with the object.
void CWaterfallPond::BindDepthEffectVariables()
{
    if (!m_bDepthTexture)
        return;
    // After a reload the old entries would still point at the previous technique's variables; new
    // entries start unbound and are looked up afresh.
    m_DepthBindings.clear();
    m_DepthBindings.push_back({"ViewProjectionMatrix",
                               [this](EffectVariable& v) { v.SetMatrix(Transposed(m_mViewProjection)); }, nullptr,
                               false});
    m_DepthBindings.push_back(
        {"EyePosition",
         [](EffectVariable& v) {
             const D3DXVECTOR3* eye = Camera::CurrentCamera ? Camera::CurrentCamera->GetPosition() : nullptr;
             v.SetVector(eye ? EffectVector4{eye->x, eye->y, eye->z, 0} : EffectVector4{0, 0, 0, 0});
         },
         nullptr, false});
    m_DepthBindings.push_back(
        {"DepthFactor", [this](EffectVariable& v) { v.SetVector(m_fDepthFactor, 0, 0, 0); }, nullptr, false});
    m_DepthBindings.push_back(
        {"ClipPlane",
         [this](EffectVariable& v) { v.SetVector(m_ClipPlane.a, m_ClipPlane.b, m_ClipPlane.c, m_ClipPlane.d); },
         nullptr, false});
    const EffectVariableMap& variables = m_DepthTechnique.GetVariables();
    auto lookUp = [&variables](const char* name) -> EffectVariablePtr {
        auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.variable;
    };
    // These two change from mesh to mesh, so RenderDepthTexture sets them itself instead of going
    // through the binding list.
    m_pDepthWorldMatrix = lookUp("WorldMatrix");
    m_pDepthDiffuse = lookUp("Diffuse");
    // Written once per binding, not per frame, so the surface needs its position before the depth
    // effect is loaded.
    if (EffectVariablePtr position = lookUp("WaterPosition"))
        position->SetVector(m_Surface.m_vPosition.x, m_Surface.m_vPosition.y, m_Surface.m_vPosition.z, 0);
    else
        LogPrintf(&MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", "WaterPosition",
                  m_DepthTechnique.GetEffectName().c_str());
}

// Looks each name up on its first use and then calls its setter on every pass.
void CWaterfallPond::UpdateDepthEffectVariables()
{
    if (!m_bDepthTexture)
        return;
    const EffectVariableMap& variables = m_DepthTechnique.GetVariables();
    for (WaterDepthBinding& binding : m_DepthBindings) {
        if (!binding.bound) {
            auto it = variables.find(binding.name);
            if (it != variables.end())
                binding.variable = it->second.variable;
            // Set even when the name was not found, so a variable the technique lacks costs one
            // lookup and is then passed over.
            binding.bound = true;
        }
        if (binding.variable)
            binding.setter(*binding.variable);
    }
}

// Draws the listed objects into the depth target with the depth technique in place of their own
// materials. The pointers in m_DepthObjects are used unchecked, so each must be valid. If
// BeginRender fails, nothing has been pushed and nothing needs undoing.
void CWaterfallPond::RenderDepthTexture()
{
    if (!m_bDepthTexture || FAILED(m_DepthTarget.BeginRender(false)))
        return;
    m_pStates->PushStates();
    D3DPERF_BeginEvent(0xFFFFFFFF, L"Render_water_depth_texture");
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    // White makes the target read 1.0 wherever no object is drawn.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    // Must come before the variables are updated, because the ClipPlane setter reads the plane
    // computed here.
    UpdateClipPlane();
    UpdateDepthEffectVariables();
    for (GeomObject* object : m_DepthObjects) {
        for (unsigned i = 0; i < object->m_Meshes.size(); ++i) {
            Mesh& mesh = *object->m_Meshes[i];
            if (m_pDepthWorldMatrix)
                m_pDepthWorldMatrix->SetMatrix(Transposed(object->m_mWorld));
            if (m_pDepthDiffuse) {
                IDirect3DBaseTexture9* texture = nullptr;
                if (Material* material = mesh.m_pMaterial) {
                    // The first map with frames wins, in the order diffuse, diffuse with alpha,
                    // alpha, and only its first frame is used. A mesh with none of them sets a
                    // null texture, so it does not inherit the previous mesh's.
                    for (const Map* map : {static_cast<const Map*>(&material->m_Effect.m_Diffuse),
                                           static_cast<const Map*>(&material->m_Effect.m_DiffuseAlpha),
                                           static_cast<const Map*>(&material->m_Effect.m_Alpha)})
                        if (map->HasFrames()) {
                            texture = map->m_Frames.front();
                            break;
                        }
                }
                m_pDepthDiffuse->SetTexture(texture);
            }
            // Both flags are turned off so that drawing the mesh does not put its own vertex
            // format and material over the depth pass. They are set to true afterwards, not to
            // what they held before.
            mesh.m_bSetFVF = false;
            mesh.m_bApplyMaterial = false;
            for (const Pass& pass : m_DepthTechnique.GetPasses()) {
                if (const Technique::UpdateCallback& update = m_DepthTechnique.GetUpdateCallback())
                    update(m_DepthTechnique);
                pass.Apply();
                object->RenderMesh(i);
            }
            mesh.m_bSetFVF = true;
            mesh.m_bApplyMaterial = true;
        }
    }
    D3DPERF_EndEvent();
    m_pStates->PopStates();
    m_DepthTarget.EndRender();
}

// Writes what can change from frame to frame; values that change only through tuning are written
// by their callbacks.
void CWaterfallPond::UpdateEffectVariables()
{
    if (!m_pEffect)
        return;
    if (m_hMatrixWorld)
        m_pEffect->SetMatrix(m_hMatrixWorld, &m_mWorld);
    if (m_hMatrixWorldView)
        m_pEffect->SetMatrix(m_hMatrixWorldView, &m_mWorldView);
    if (m_hMatrixWorldViewProjection)
        m_pEffect->SetMatrix(m_hMatrixWorldViewProjection, &m_mViewProjection);
    // Set every frame, so a depth texture recreated since the last compile is picked up.
    if (m_hTextureDepth) {
        if (!m_DepthTarget.GetTexture())
            m_DepthTarget.CreateTexture();
        m_pEffect->SetTexture(m_hTextureDepth, m_DepthTarget.GetTexture());
    }
    const float dt = float(m_Timer.GetElapsedTime());
    for (int k = 0; k < 3; ++k) {
        if (!m_hBumpTexCoordDispl[k])
            continue;
        // Adding up speed times elapsed time keeps the scrolling continuous when tuning changes
        // the speed. A speed of 0.1 and a dt of 0.02 move the layer by 0.002.
        m_BumpOffsets[k] += dt * m_BumpSpeeds[k];
        const D3DXVECTOR4 offset(m_BumpOffsets[k].x, m_BumpOffsets[k].y, 0, 0);
        m_pEffect->SetVector(m_hBumpTexCoordDispl[k], &offset);
    }
    if (m_hEyePosition && m_pCamera) {
        const D3DXVECTOR3* eye = m_pCamera->GetPosition();
        const D3DXVECTOR4 position(eye->x, eye->y, eye->z, 0);
        m_pEffect->SetVector(m_hEyePosition, &position);
    }
}

void CWaterfallPond::Render()
{
    if (!m_pStates)
        m_pStates = CDeviceStateManager::Instance();
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    if (!device)
        return;
    if (m_bNeedsInitialisation) {
        // The depth effect is loaded only if the target exists. Setup comes before CompileEffect
        // so that values it stores are in the members when FetchParameters writes them.
        if (!m_DepthTarget.m_bCreated)
            CreateDepthTarget();
        if (m_DepthTarget.m_bCreated)
            LoadDepthEffect();
        if (!m_sPrefix.empty() && m_pTuning)
            Setup(m_sPrefix, m_pTuning, m_bBindFog);
        // Cleared whether or not the compile succeeds, so a broken effect file is not compiled
        // again on every frame.
        m_bNeedsInitialisation = false;
        CompileEffect();
    }
    m_pStates->SetTransform(D3DTS_WORLD, &m_mWorld);
    if (!m_pCamera)
        return;
    D3DXMATRIX scale, shift;
    D3DXMatrixScaling(&scale, m_ProjectionScale.x, m_ProjectionScale.y, m_ProjectionScale.z);
    D3DXMatrixTranslation(&shift, m_ProjectionShift.x, -m_ProjectionShift.y, m_ProjectionShift.z);
    m_mWorldView = m_mWorld * m_pCamera->m_mView;
    m_mViewProjection = m_pCamera->m_mView * m_pCamera->m_mProjection;
    m_pCamera->Apply();
    // For the depth pass alone, the shift and then the scale are applied after projection. With a
    // shift of 0.25 and a scale of 2, a projected x of 0.5 lands at (0.5 + 0.25) * 2 = 1.5.
    m_mViewProjection = m_pCamera->m_mView * m_pCamera->m_mProjection * shift * scale;
    RenderDepthTexture();
    // The plain product is put back because UpdateEffectVariables hands this same member to the
    // water effect.
    m_mViewProjection = m_pCamera->m_mView * m_pCamera->m_mProjection;
    UpdateEffectVariables();
    if (!m_pEffect)
        return;
    // The water is not drawn where the stencil holds 1; what it changes of
    // the stencil states is put back for whatever draws next.
    const D3DRENDERSTATETYPE stencilStates[] = {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
                                                D3DRS_STENCILPASS};
    const DWORD waterStencil[] = {D3DCMP_NOTEQUAL, 1, 0xFF, D3DSTENCILOP_KEEP};
    DWORD savedStencil[4] = {};
    const bool stencil = m_pStates->GetRenderState(D3DRS_STENCILENABLE) != 0;
    // With stencilling disabled the states are neither read nor changed, and the matching loop
    // below is skipped as well.
    for (int i = 0; stencil && i < 4; ++i) {
        savedStencil[i] = m_pStates->GetRenderState(stencilStates[i]);
        m_pStates->SetRenderState(stencilStates[i], waterStencil[i]);
    }
    UINT passes = 0;
    // Flags of 0 let D3DX save the device state here and restore it in End.
    if (SUCCEEDED(m_pEffect->Begin(&passes, 0))) {
        for (UINT i = 0; i < passes; ++i) {
            device->SetFVF(m_Surface.m_dwFVF);
            // Cleared before BeginPass, which then installs the pass's own shader; the other way
            // round would remove it.
            device->SetVertexShader(nullptr);
            m_pEffect->BeginPass(i);
            m_Surface.Draw();
            m_pEffect->EndPass();
        }
        m_pEffect->End();
    }
    // Outside the Begin test, so the stencil states are restored even if the effect could not
    // start.
    for (int i = 0; stencil && i < 4; ++i)
        m_pStates->SetRenderState(stencilStates[i], savedStencil[i]);
}
