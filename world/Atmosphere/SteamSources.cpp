/*
 * Builds the steam systems for the dummies found in the scene, runs them ahead without drawing,
 * and then updates them each frame. Each name serves as scene lookup, tuning prefix and map key.
 * Setup must come before Render, which otherwise has nothing to draw.
 */
#include "SteamSources.h"

#include "Graphics/DXUtil.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

const char* const SteamSources::EmitterNames[4] = {"Dummy_cauldron01", "Dummy_cauldron01_floor", "Dummy_cauldron01_air",
                                                   "Dummy_well_01"};

namespace {
const char* const TextureName = "SteamParticle.tga";
const int WarmUpPasses = 50;
} // namespace

SteamSources::~SteamSources()
{
    // The systems hold the texture without owning it, so they go before it is released.
    m_Renderers.clear();
    if (m_pTexture)
        m_pTexture->Release();
}

void SteamSources::Setup(Scene& scene, TuningControl& tuning)
{
    if (!m_pTexture) {
        m_pTexture = DXUtil::LoadTextureFromStorage(TextureName);
        if (!m_pTexture)
            LogPrintf(&MainLog, "Error: can't load texture \"%s\"\n", TextureName);
    }
    for (const char* name : EmitterNames) {
        Object* dummy = scene.FindObject(name, Object::TYPE_OBJECT);
        if (!dummy)
            continue;
        auto renderer = std::make_unique<CSteamParticleRenderer>();
        renderer->m_pTexture = m_pTexture;
        renderer->m_Emitter.m_pDummy = dummy;
        const std::string prefix = std::string("Steam.") + name;
        renderer->m_Params.SetupTuning(prefix, &tuning);
        renderer->SetupTuning(prefix, &tuning);
        renderer->m_Emitter.SetupTuning(prefix + ".Emitter.", &tuning);
        // Only the pointer moves; the renderer keeps its address, which the tuning callbacks hold.
        m_Renderers[name] = std::move(renderer);
    }
    WarmUp();
}

// Each pass gives every system the steps of one more second; the remainder
// carries over from system to system through the shared step clock.
void SteamSources::WarmUp()
{
    for (int pass = 0; pass < WarmUpPasses; ++pass)
        for (auto& [name, renderer] : m_Renderers) {
            // From an empty remainder the first system gets 33 steps and leaves about 0.01, so the
            // next starts from 1.01.
            const int steps = TakeSteamSteps(1.0f);
            for (int i = 0; i < steps; ++i)
                renderer->Step();
        }
}

void SteamSources::Render(Object* camera)
{
    for (auto& [name, renderer] : m_Renderers) {
        // Set before Update, whose drawing reads the eye position from it.
        renderer->m_pCamera = camera;
        renderer->Update();
    }
}
