#include "BoidArea.h"

#include "LivingRandom.h"

#include "Graphics/DebugInfo.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstdio>

namespace {
const char* const Axes[3] = {"x", "y", "z"};
const float DefaultBoidCounts[5] = {3, 6, 9, 12, 15};
} // namespace

BoidArea::BoidArea(Scene& scene, TuningControl& tuning, int quality, const std::string& templateName,
                   const std::string& prefix)
    : m_Scene(scene)
    , m_Tuning(tuning)
    , m_nQuality(quality)
    , m_sTemplateName(templateName)
    , m_sPrefix(prefix.empty() ? std::string() : prefix + ".")
{
    m_Timer.SetTime(0);
    CreateBoids();
    RegisterTuning();
}

float BoidArea::ReadParameter(const std::string& name, float fallback)
{
    return *m_Tuning.GetValuePtrWithDefault(name, fallback);
}

void BoidArea::CreateBoids()
{
    for (int i = 0; i < 3; ++i) {
        m_vAreaPosition[i] = ReadParameter(m_sPrefix + "Boids.AreaPosition." + Axes[i], 0);
        m_vAreaDimension[i] = ReadParameter(m_sPrefix + "Boids.AreaDimension." + Axes[i], 0);
    }
    for (int i = 0; i < 5; ++i)
        ReadParameter("Boids.NumBoids_" + std::to_string(i + 1), DefaultBoidCounts[i]);
    int count = 0;
    if (m_nQuality >= 0 && m_nQuality <= 4) {
        const float value =
            ReadParameter("Boids.NumBoids_" + std::to_string(m_nQuality + 1), DefaultBoidCounts[m_nQuality]);
        count = value < 0 ? 0 : int(value);
    }

    GeomObject* pattern = m_Scene.FindGeomObject(m_sTemplateName);
    m_fWingWaveSpeedMin = std::max(ReadParameter("Boids.WingWaveSpeed.Min", 4), 0.0f);
    m_fWingWaveSpeedMax = ReadParameter("Boids.WingWaveSpeed.Max", 5);
    if (m_fWingWaveSpeedMin > m_fWingWaveSpeedMax)
        m_fWingWaveSpeedMax = m_fWingWaveSpeedMin + 0.01f;

    if (!pattern) {
        LogPrintf(&MainLog, "Error while generating boids. no bat instance with name '%s'.\n", m_sTemplateName.c_str());
    } else {
        int k = 1;
        for (int i = 0; i < count; ++i) {
            char suffix[32];
            std::snprintf(suffix, sizeof(suffix), "_clone%02i", k);
            while (m_Scene.FindObject(m_sTemplateName + suffix, Object::TYPE_OBJECT))
                std::snprintf(suffix, sizeof(suffix), "_clone%02i", ++k);
            ++k;
            GeomObject* clone = pattern->Clone(suffix, &m_Scene, nullptr, false, true, true);
            if (!clone)
                continue;
            clone->SetVisible(true, true);
            GeomObject* geometry = m_Scene.FindGeomObject(clone->m_sName);
            Object* object = m_Scene.FindObject(clone->m_sName, Object::TYPE_OBJECT);
            if (geometry && object) {
                auto boid = std::make_unique<Boid>(*this, geometry, object);
                for (int axis = 0; axis < 3; ++axis)
                    boid->m_vPosition[axis] = RandomRange(m_vAreaPosition[axis] - m_vAreaDimension[axis] / 2,
                                                          m_vAreaPosition[axis] + m_vAreaDimension[axis] / 2);
                m_Boids.push_back(std::move(boid));
                m_bMeasure = true;
            }
            clone->StartMeshAnimation(0, unsigned(pattern->m_fFrameDuration * 30000), 0,
                                      RandomRange(m_fWingWaveSpeedMin, m_fWingWaveSpeedMax), -1, false);
            if (geometry && object) {
                const float hy = RandomSigned();
                const float hx = RandomSigned();
                D3DXVECTOR3 heading(hx, hy, 0.1f);
                D3DXVec3Normalize(&m_Boids.back()->m_vHeading, &heading);
            }
        }
    }
    if (pattern)
        pattern->SetVisible(false, true);
}

void BoidArea::RegisterTuning()
{
    // A step size and a step count of 0 would stall the flock: give them their
    // defaults when the parameter file lacks them.
    m_Tuning.GetValuePtrWithDefault("Boids.MaxUpdateDelta", 0.1f);
    m_Tuning.GetValuePtrWithDefault("Boids.MaxUpdates", 5);

    const std::weak_ptr<const void> alive = m_pLifetime;
    const auto bind1 = [this, alive](const std::string& name, auto setter) {
        m_Tuning.Register(name, [this, alive, setter](float v) {
            if (!alive.expired())
                setter(v);
        });
    };
    const auto bindToAll = [this, bind1](const std::string& name, float Boid::*field) {
        bind1("Boids.SetToAll." + name, [this, field](float v) { SetToAll(field, v); });
    };
    const auto bind3 = [this, alive](const std::string& prefix, auto setter) {
        m_Tuning.Register3(prefix + "x", prefix + "y", prefix + "z", [alive, setter](float x, float y, float z) {
            if (!alive.expired())
                setter(x, y, z);
        });
    };

    bind1("Boids.SetUsageSmoothedUpdate", [this](float v) { SetUsageSmoothedUpdate(v); });
    bind1("Boids.MaxUpdateDelta", [this](float v) { SetMaxUpdateDelta(v); });
    bind1("Boids.MaxUpdates", [this](float v) { SetMaxUpdates(v); });
    bindToAll("CenterOfMassFactor", &Boid::m_fCenterOfMassFactor);
    bindToAll("FlockSpeedFactor", &Boid::m_fFlockSpeedFactor);
    bindToAll("CollisionFactor", &Boid::m_fCollisionFactor);
    bindToAll("CollisionCheckRadius", &Boid::m_fCollisionCheckRadius);
    bindToAll("AreaDimensionsFactor", &Boid::m_fAreaDimensionsFactor);
    bindToAll("FlockDirectionFactor", &Boid::m_fFlockDirectionFactor);
    bindToAll("FlockDirectionCheckRadius", &Boid::m_fFlockDirectionCheckRadius);
    bindToAll("ZAxizMovementFactor", &Boid::m_fZAxizMovementFactor);
    bindToAll("ObstacleCheckDistance", &Boid::m_fObstacleCheckDistance);
    bindToAll("ObstacleCorrectionFactor", &Boid::m_fObstacleCorrectionFactor);
    bindToAll("Speed", &Boid::m_fSpeed);
    bindToAll("Scale", &Boid::m_fScale);
    bind3(m_sPrefix + "Boids.AreaPosition.", [this](float x, float y, float z) { SetAreaPosition(x, y, z); });
    bind3(m_sPrefix + "Boids.AreaDimension.", [this](float x, float y, float z) { SetAreaDimension(x, y, z); });
    bind3("Boids.Noise.Scale.", [this](float x, float y, float z) { SetNoiseAmplitude(x, y, z); });
    bind3("Boids.Noise.Frequency.", [this](float x, float y, float z) { SetNoiseFrequency(x, y, z); });
    for (auto& boid : m_Boids)
        boid->m_bNoise = true;
    m_Tuning.Register2("Boids.WingWaveSpeed.Min", "Boids.WingWaveSpeed.Max",
                       [this, alive](float minimum, float maximum) {
                           if (!alive.expired())
                               SetWingWaveSpeed(minimum, maximum);
                       });
    m_Tuning.Register2("Boids.Roll.Strength", "Boids.Roll.MaxAngle", [this, alive](float strength, float angle) {
        if (!alive.expired())
            SetRoll(strength, angle);
    });
}

void BoidArea::SetMaxUpdateDelta(float value)
{
    m_fMaxUpdateDelta = value;
    m_bMeasure = true;
}

void BoidArea::SetMaxUpdates(float value)
{
    const int count = int(value);
    m_nMaxUpdates = count <= 0 ? 1 : count;
}

void BoidArea::SetToAll(float Boid::*field, float value)
{
    for (auto& boid : m_Boids)
        (*boid).*field = value;
}

void BoidArea::SetNoiseAmplitude(float x, float y, float z)
{
    for (auto& boid : m_Boids)
        boid->m_vNoiseAmplitude = D3DXVECTOR3(x, y, z);
}

void BoidArea::SetNoiseFrequency(float x, float y, float z)
{
    for (auto& boid : m_Boids)
        boid->m_vNoiseFrequency = D3DXVECTOR3(x, y, z);
}

void BoidArea::SetWingWaveSpeed(float minimum, float maximum)
{
    m_fWingWaveSpeedMin = minimum;
    m_fWingWaveSpeedMax = maximum;
    for (auto& boid : m_Boids)
        boid->m_pGeomObject->m_MeshAnimation.Clock.SetSpeed(RandomRange(minimum, maximum));
}

void BoidArea::SetRoll(float strength, float maxAngle)
{
    for (auto& boid : m_Boids) {
        boid->m_fRollStrength = strength;
        boid->m_fRollMaxAngle = maxAngle;
    }
}

bool BoidArea::IsInside(const D3DXVECTOR3& p) const
{
    for (int i = 0; i < 3; ++i) {
        const float half = m_vAreaDimension[i] * 0.5f;
        if (!(m_vAreaPosition[i] - half < p[i] && p[i] < m_vAreaPosition[i] + half))
            return false;
    }
    return true;
}

void BoidArea::Update(float delta)
{
    if (!m_Boids.empty()) {
        D3DXVECTOR3 sum(0, 0, 0);
        for (const auto& boid : m_Boids)
            sum += boid->m_vPosition;
        m_vCenterOfMass = sum * (1.0f / float(m_Boids.size()));
    }
    for (auto& boid : m_Boids)
        boid->Update(delta);
}

void BoidArea::DrawBoundingBox()
{
    CDebugInfo* debug = CDebugInfo::GetInstance();
    const D3DXVECTOR3 half = m_vAreaDimension * 0.5f;
    const D3DXVECTOR3 lo = m_vAreaPosition - half, hi = m_vAreaPosition + half;
    const D3DXCOLOR white(1, 1, 1, 1);
    const auto corner = [&](int i) {
        return D3DXVECTOR3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    };
    // Each edge joins two corners that differ in one axis bit.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit))
                debug->AddLine(corner(i), corner(i | bit), white);
}
