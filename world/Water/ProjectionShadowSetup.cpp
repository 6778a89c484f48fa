#include "ProjectionShadowSetup.h"

#include "ProjectionShadow.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstring>
#include <string>

namespace {
constexpr float kDegrees = 0.017453294f;

void Fill(Scene& scene, CProjectionShadow& shadow, Camera* camera, const std::string& catcherName)
{
    if (camera) {
        shadow.m_pViewerCamera = camera;
        shadow.m_pProjectorCamera = camera;
    } else {
        LogPrintf(&MainLog, "ERROR: Trying to add NULL as camera for projection shadows");
        LogPrintf(&MainLog, "ERROR: Trying to add NULL as proj camera for projection shadows");
    }
    shadow.LoadProjectionTexture("Rotor_shadow_01.png");
    if (GeomObject* catcher = scene.FindGeomObject(catcherName)) {
        catcher->m_DepthBias.bEnabled = true;
        const float bias = -0.00001f;
        std::memcpy(&catcher->m_DepthBias.dwValue, &bias, sizeof(bias));
        RenderQueueRemove(scene.m_RenderQueue, catcher);
        shadow.AddShadowedObject(catcherName);
    }
}
} // namespace

void CProjectionShadowSetup::SetupProjectionShadows(Scene& scene, TuningControl& tuning,
                                                    std::unique_ptr<CProjectionShadow>& first,
                                                    std::unique_ptr<CProjectionShadow>& second)
{
    Camera* firstCamera = scene.FindCamera(kProjectorCameras[0]);
    Camera* secondCamera = scene.FindCamera(kProjectorCameras[1]);
    first = std::make_unique<CProjectionShadow>(&scene);
    second = std::make_unique<CProjectionShadow>(&scene);
    Fill(scene, *first, firstCamera, "Mill_01_shadow_catcher");
    Fill(scene, *second, secondCamera, "Mill_02_shadow_catcher");
    const bool firstValid = first->Validate();
    const bool secondValid = second->Validate();
    if (!firstValid || !secondValid)
        LogPrintf(&MainLog, "Error while validating shadows. One or more shadows are not active. \n");
    ApplyProjectionShadowTuning(tuning, first.get(), second.get());
}

void CProjectionShadowSetup::ApplyProjectionShadowTuning(TuningControl& tuning, CProjectionShadow* first,
                                                         CProjectionShadow* second)
{
    auto value = [&tuning](const char* name) {
        TuningControl::CLeaf* leaf = tuning.GetPath().GetLeaf(name);
        leaf->MarkShownAndUsed();
        return leaf->GetFirstValue().m_fCurrent;
    };
    const float speed1 = value("ProjShadows.Mill01.RotSpeed") * kDegrees;
    const float speed2 = value("ProjShadows.Mill02.RotSpeed") * kDegrees;
    const float initial = value("ProjShadows.Mill01.InitialAngle") * kDegrees;
    const float zAngle = value("ProjShadows.Mill01.ZAngle") * kDegrees;
    const float height = value("ProjShadows.Mill01.ProjHeight");
    const float width = value("ProjShadows.Mill01.ProjWidth");
    for (CProjectionShadow* shadow : {first, second}) {
        if (!shadow)
            continue;
        shadow->m_fRotationSpeed = shadow == first ? speed1 : speed2;
        shadow->m_fInitialAngle = initial;
        shadow->m_fZAngle = zAngle;
        shadow->m_fProjectionHeight = height;
        shadow->m_fProjectionWidth = width;
    }
}
