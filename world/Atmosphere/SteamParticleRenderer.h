// One steam system: its emitter, parameters and particle list, stepped in
// fixed 0.03-second steps on a timer of its own, written into a dynamic
// vertex buffer and drawn as height-tinted, spinning billboards with the
// effect "SteamParticle".
//     CSteamParticleRenderer steam;
//     steam.m_pTexture = texture;
//     steam.m_Emitter.m_pDummy = dummy;
//     steam.m_Params.SetupTuning(prefix, tuning);
//     steam.SetupTuning(prefix, tuning);
//     steam.m_Emitter.SetupTuning(prefix + ".Emitter.", tuning);
//     ... each frame: steam.m_pCamera = camera; steam.Update();
// The vertex buffer grows with the particle slots up to 30,000 particles; a
// list with more slots draws its first 30,000 and says so once in the log.
#pragma once

#include "Engine/Effect.h"
#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/EffectManager.h"
#include "SteamEmitter.h"
#include "SteamParticleParams.h"
#include "Utils/LocalTimer.h"

#include <memory>
#include <string>

class CDeviceStateManager;
class CSteamParticleCollection;
class Object;
class TuningControl;

// The time not yet turned into simulation steps, shared by every steam system
// and by the scene's warm-up.
extern float SteamStepRemainder;
// Adds dt to SteamStepRemainder and takes out the whole 0.03-second steps in it.
int TakeSteamSteps(float dt);

class CSteamParticleRenderer : public EffectUpdateObserver, public CDeviceObject {
public:
    static constexpr float StepSeconds = 0.03f;
    static constexpr unsigned MaxParticles = 30000;

    CSteamParticleRenderer();
    ~CSteamParticleRenderer() override;
    CSteamParticleRenderer(const CSteamParticleRenderer&) = delete;
    CSteamParticleRenderer& operator=(const CSteamParticleRenderer&) = delete;

    // The atlas layout, the height colours and the vertex noise under prefix.
    void SetupTuning(const std::string& prefix, TuningControl* tuning);
    // Per frame: the steps due by the timer, then the drawing.
    void Update();
    void Draw();
    // Advances the particles by one fixed step.
    void Step();
    void ReleaseDeviceResources() override;
    void OnEffectsUpdated(std::shared_ptr<Effect>& effect) override;
    void LoadEffect();

    CSteamParticleCollection* m_pCollection;
    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    unsigned m_uBufferParticles = 0; // the particles m_pVertexBuffer holds
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    CDeviceStateManager* m_pDeviceState;
    Object* m_pCamera = nullptr; // its position is the eye; set by the scene
    bool m_bFailed = false;
    unsigned m_uAtlasColumns = 1;
    unsigned m_uAtlasRows = 1;
    unsigned m_uAtlasCells = 1;
    EffectVector4 m_ColorHeight1{1, 1, 1, 20000};
    EffectVector4 m_ColorHeight2{0.5f, 0.5f, 0.2f, 12000};
    EffectVector4 m_NoiseParams{0.0004f, 1000, 0, 0};
    DWORD m_dwFVF;
    IDirect3DTexture9* m_pTexture = nullptr; // not owned
    bool m_bEffectLoaded = false;
    Effect m_Effect;
    Technique m_Technique;
    CSteamEmitter m_Emitter;
    SteamParticleParams m_Params;
    CLocalTimer m_Timer;
    bool m_bOverflowLogged = false;

private:
    // Buffers, effect and the vertices of this frame; false when nothing can be drawn.
    bool CreateDeviceObjects();
    void SetVariables();
};
