#include "StarrySkySetup.h"

#include "SkyDome.h"
#include "StarrySky.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl/TuningControl.h"

void StarrySkySetup::Setup(CStarrySky& sky, TuningControl& tuning, Scene& scene)
{
    // At 0 the sky follows the clock; any other value runs it ahead at that speed.
    tuning.GetValuePtrWithDefault("StarrySky.SpeedUpFactor", 0.0f);
    tuning.Register("StarrySky.SpeedUpFactor", [](float speed) { GetSkyTimer()->SetSpeed(speed); });
    sky.SetupTuning(&tuning);
    sky.Create(&scene);
    // The moon brightens the sky behind it instead of covering it. Unfogged: the
    // distance fog would turn its black surround into fog colour, added to the sky.
    if (GeomObject* moon = scene.FindGeomObject("Moon_01")) {
        moon->m_SrcBlend = {true, D3DBLEND_ONE};
        moon->m_DestBlend = {true, D3DBLEND_INVSRCCOLOR};
        moon->m_FogEnable = {true, FALSE};
    }
}
