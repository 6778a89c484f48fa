/*
 * Finds scene objects by name pattern, gives them noise modifiers and registers the modifiers'
 * parameters with the tuning tree. Ownership is split: m_Owned holds the modifiers, while the
 * scene objects and the public vectors hold raw pointers to them. Two lifetimes therefore matter.
 * The scene's token tells the destructor whether the objects may still be touched, and this
 * owner's token, checked by WhileAlive, stops tuning callbacks from reaching freed modifiers.
 */
#include "NoiseObjects.h"

#include "LivingRandom.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"

#include <windows.h>

#include <algorithm>

namespace {
// Registers the frequency, strength and seed of one boat modifier under prefix.
void RegisterBoatModifier(TuningControl& tuning, const std::string& prefix, const std::string& boat,
                          const std::function<CNoiseCoord*()>& modifier)
{
    // The getter runs anew at each change and gives null once the owner is gone, so no callback
    // holds a modifier pointer of its own. These keys carry no boat name: one frequency and one
    // strength drive all boats.
    tuning.Register3(prefix + "Frequency.x", prefix + "Frequency.y", prefix + "Frequency.z",
                     [modifier](float x, float y, float z) {
                         if (CNoiseCoord* noise = modifier())
                             noise->SetFrequencies(x, y, z);
                     });
    tuning.Register3(prefix + "Strength.x", prefix + "Strength.y", prefix + "Strength.z",
                     [modifier](float x, float y, float z) {
                         if (CNoiseCoord* noise = modifier())
                             noise->SetStrength(x, y, z);
                     });
    // The seed key ends in the boat's name, as in "Boat.NoiseRotation.Seed.Boat3", so boats with
    // equal frequencies can still move differently.
    tuning.Register(prefix + "Seed." + boat, [modifier](float seed) {
        if (CNoiseCoord* noise = modifier())
            noise->SetSeed(seed);
    });
}
} // namespace

CNoiseObjects::CNoiseObjects(Scene& scene, TuningControl& tuning)
    : m_Scene(scene)
    , m_Tuning(tuning)
    , m_SceneLifetime(scene.m_pLifetime)
{
}

CNoiseObjects::~CNoiseObjects()
{
    // With the scene gone the object pointers in m_Owned dangle, so the lists must not be touched.
    if (m_SceneLifetime.expired())
        return;
    // The raw pointers have to leave the objects' lists here, before m_Owned is destroyed and
    // frees the modifiers they point to.
    for (auto& [object, modifier] : m_Owned)
        std::erase(object->m_Modifiers, modifier.get());
}

// The return type is deduced, so this definition must stay above its callers. The callable copies
// a weak token and gives a null pointer once the token has expired, without running apply, which
// may use a dead this.
template <class F>
auto CNoiseObjects::WhileAlive(F apply)
{
    return [alive = std::weak_ptr<const void>(m_pLifetime), apply]() -> decltype(apply()) {
        if (alive.expired())
            return nullptr;
        return apply();
    };
}

void CNoiseObjects::Attach(GeomObject* object, std::unique_ptr<ObjectModifier> modifier)
{
    // The raw pointer has to be taken before the move below, which leaves modifier null.
    object->m_Modifiers.push_back(modifier.get());
    m_Owned.emplace_back(object, std::move(modifier));
}

void CNoiseObjects::SetupBoat()
{
    for (GeomObject* boat : m_Scene.FindObjects("Boat[0-9]+")) {
        // Taken before the push_backs, this is the position of the new boat in both vectors. They
        // must grow in step and never shrink or be reordered, since the callbacks keep the index
        // for as long as this owner lives.
        const size_t index = m_BoatRotations.size();
        auto rotation = std::make_unique<CNoiseRotation>();
        auto translation = std::make_unique<CNoiseTranslation>();
        m_BoatRotations.push_back(rotation.get());
        m_BoatTranslations.push_back(translation.get());
        RegisterBoatModifier(m_Tuning, "Boat.NoiseRotation.", boat->m_sName,
                             WhileAlive([this, index]() -> CNoiseCoord* { return m_BoatRotations[index]; }));
        RegisterBoatModifier(m_Tuning, "Boat.NoiseTranslation.", boat->m_sName,
                             WhileAlive([this, index]() -> CNoiseCoord* { return m_BoatTranslations[index]; }));
        Attach(boat, std::move(rotation));
        Attach(boat, std::move(translation));
    }

    // A depth-only cap inside each hull hides the water there.
    for (GeomObject* clip : m_Scene.FindObjects(".*_waterclip.*")) {
        // The blend gives 0 * source + 1 * destination, so drawing the cap leaves the colour
        // already in the target unchanged.
        clip->m_AlphaBlend = {true, TRUE};
        clip->m_SrcBlend = {true, D3DBLEND_ZERO};
        clip->m_DestBlend = {true, D3DBLEND_ONE};
        // Without culling the cap covers the hull whichever way its triangles face the camera.
        for (Mesh* mesh : clip->m_Meshes)
            mesh->m_dwCullModeOverride = D3DCULL_NONE;
    }
}

void CNoiseObjects::SetupNoiseObjects()
{
    // All fans share one parameter group, so a change of "NoiseObjects.Sarai_fan" reaches each of
    // them.
    for (GeomObject* fan : m_Scene.FindObjects("Sarai_fan.*"))
        AddNoiseObject(fan->m_sName, "Sarai_fan");
}

void CNoiseObjects::AddNoiseObject(const std::string& name, const std::string& group)
{
    GeomObject* object = m_Scene.FindGeomObject(name);
    if (!object) {
        LogPrintf(&MainLog, "Error: Failed to add noise object. No object with name.\"%s\"\n", name.c_str());
        return;
    }
    auto owned = std::make_unique<CNoiseRotation>();
    CNoiseRotation* rotation = owned.get();
    // The seed is drawn once here and has no tunable, unlike a boat's.
    rotation->SetSeed(RandomRange(0, 1));
    Attach(object, std::move(owned));
    m_NoiseObjects.emplace_back(object, rotation);

    // The common value goes to all three axes first, then each axis takes its own.
    const std::string prefix = "NoiseObjects." + group;
    // Capturing the pointer itself is enough here: the modifier lives on the heap under m_Owned,
    // so growth of the vectors does not move it.
    const auto modifier = WhileAlive([rotation]() { return rotation; });
    m_Tuning.Register4(prefix + ".Frequency", prefix + ".Frequency.x", prefix + ".Frequency.y", prefix + ".Frequency.z",
                       [modifier](float all, float x, float y, float z) {
                           if (CNoiseRotation* noise = modifier()) {
                               noise->SetFrequencies(all, all, all);
                               noise->SetFrequencies(x, y, z);
                           }
                       });
    m_Tuning.Register4(prefix + ".Scale", prefix + ".Scale.x", prefix + ".Scale.y", prefix + ".Scale.z",
                       [modifier](float all, float x, float y, float z) {
                           if (CNoiseRotation* noise = modifier()) {
                               noise->SetScale(all, all, all);
                               noise->SetScale(x, y, z);
                           }
                       });
    m_Tuning.Register4(prefix + ".Strength", prefix + ".Strength.x", prefix + ".Strength.y", prefix + ".Strength.z",
                       [modifier](float all, float x, float y, float z) {
                           if (CNoiseRotation* noise = modifier()) {
                               noise->SetStrengthAll(all);
                               noise->SetStrength(x, y, z);
                           }
                       });
}
