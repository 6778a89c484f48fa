#include "Scene/Light.h"

#include "Scene/Scene.pb.h"
#include "Scene/SceneDeviceState.h"

namespace {

D3DCOLORVALUE ToColor(const ScenePack::Color& c) { return {c.r(), c.g(), c.b(), c.a()}; }

} // namespace

Light::Light(const ScenePack::Light& light)
    : Object(light.object())
    , m_pDeviceState(GetSceneDeviceState())
{
    m_Light.Diffuse = ToColor(light.diffuse());
    m_Light.Specular = ToColor(light.specular());
    m_Light.Ambient = ToColor(light.ambient());
    switch (light.type()) {
    case ScenePack::Light::SPOT:
        m_Light.Falloff = light.falloff();
        m_Light.Theta = light.theta();
        m_Light.Phi = light.phi();
        [[fallthrough]];
    case ScenePack::Light::POINT:
        m_Light.Type = light.type() == ScenePack::Light::SPOT ? D3DLIGHT_SPOT : D3DLIGHT_POINT;
        m_Light.Range = m_fLoadedRange = light.range();
        m_Light.Attenuation0 = light.attenconst();
        m_Light.Attenuation1 = light.attenlinear();
        m_Light.Attenuation2 = light.attenquad();
        break;
    case ScenePack::Light::DIRECTIONAL:
        m_Light.Type = D3DLIGHT_DIRECTIONAL;
        break;
    }
    m_ExcludedObjects.assign(light.excludedobject().begin(), light.excludedobject().end());
}

void Light::UpdateTransform(const D3DXMATRIX& parentWorld)
{
    if (!m_bEnabled)
        return;
    Object::UpdateTransform(parentWorld);
    m_Light.Position = *GetPosition();
    m_Light.Direction = D3DVECTOR{-m_mWorld._31, -m_mWorld._32, -m_mWorld._33};
}
