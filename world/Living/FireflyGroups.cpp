/*
 * Builds one set of fireflies around each matching dummy object and draws them all. SetupFireflies
 * first completes the dummy's tuning keys, then lets the set register on them and gives it a
 * single swarm whose points are drawn at the first render. The sets only borrow the texture; this
 * class owns it and hands the same pointer to each.
 */
#include "FireflyGroups.h"

#include "Graphics/DXUtil.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl/TuningControl.h"

namespace {
const char* const FirstPrefix = "Fireflies.Dummy_Firefly01";
const char* const CopiedSuffixes[] = {".Color.r",        ".Color.g",   ".Color.b",         ".Color.a",
                                      ".Size.x",         ".Size.y",    ".Size.z",          ".FireflySizeMin",
                                      ".FireflySizeMax", ".Speed",     ".Scale1",          ".Scale2",
                                      ".Strength1",      ".Strength2", ".NumFirefliesMin", ".NumFirefliesMax"};
} // namespace

CFireflyGroups::~CFireflyGroups()
{
    // The sets hold the raw texture pointer, so they go before it is released.
    m_Sets.clear();
    if (m_pTexture)
        m_pTexture->Release();
}

void CFireflyGroups::SetupFireflies(Scene& scene, TuningControl& tuning)
{
    if (!m_pTexture)
        m_pTexture = DXUtil::LoadTextureFromStorage("Firefly.tga");
    for (GeomObject* dummy : scene.FindObjects("Dummy_Firefly\\d+")) {
        const std::string prefix = "Fireflies." + dummy->m_sName;
        if (prefix != FirstPrefix)
            for (const char* suffix : CopiedSuffixes)
                if (!tuning.Exists(prefix + suffix)) {
                    // Only missing keys are copied, and this must come before the calls below can
                    // create them with defaults.
                    const float value = *tuning.GetValuePtr(FirstPrefix + std::string(suffix));
                    *tuning.GetValuePtr(prefix + suffix) = value;
                }

        auto set = std::make_unique<CFireflies>();
        set->RegisterTuning(tuning, prefix);
        set->m_pTexture = m_pTexture;
        D3DXVECTOR3 size;
        size.x = *tuning.GetValuePtrWithDefault(prefix + ".Size.x", 1000);
        size.y = *tuning.GetValuePtrWithDefault(prefix + ".Size.y", 1000);
        size.z = *tuning.GetValuePtrWithDefault(prefix + ".Size.z", 1000);
        const D3DXVECTOR3 centre = *dummy->GetPosition();
        // With the default size of 1000 and a centre at x = 200, the box runs from -300 to 700.
        set->m_Swarms.push_back(std::make_unique<CFireflies::CSwarm>(centre - size / 2, centre + size / 2));
        set->m_bRegenerate = true;
        m_Sets.push_back(std::move(set));

        // The position in m_Sets is also the group's key in m_GroupSizes: 0 for the first set
        // made.
        const int index = int(m_Sets.size()) - 1;
        tuning.Register3(prefix + ".Size.x", prefix + ".Size.y", prefix + ".Size.z",
                         [this, index, alive = std::weak_ptr<const void>(m_pLifetime)](float x, float y, float z) {
                             if (!alive.expired())
                                 m_GroupSizes[index] = D3DXVECTOR3(x, y, z);
                         });
    }
}

void CFireflyGroups::RenderFireflies(Camera& camera)
{
    for (auto& set : m_Sets)
        set->Render(camera);
}
