/*
 * Connects rows of the tuning panel to the debug settings they change. The callbacks capture
 * nothing, so they stay valid after this function returns.
 */
#include "DebugParameters.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/MaterialEffect.h"
#include "Scene/Mesh.h"
#include "Utils/TuningControl/TuningControl.h"

#include <cstdint>

void BindDebugParameters(TuningControl& tuning)
{
    tuning.Register3("Debug.Console.x", "Debug.Console.y", "Debug.Console.LineHeight",
                     [](float x, float y, float lineHeight) {
                         // The panel gives floats; the casts drop the fraction, so 12.9 becomes
                         // 12.
                         CDebugInfo::GetInstance()->SetConsole(int32_t(x), int32_t(y), int32_t(lineHeight));
                     });
    tuning.Register("Debug.VectorsLength", [](float length) { SetDebugVectorsLength(length); });
    tuning.Register("Debug.TimerSpeed", [](float) {});
    tuning.GetValuePtrWithDefault("MultipassDepthBias", -0.00001f);
    tuning.Register("MultipassDepthBias", [](float bias) { MaterialEffect::MultipassDepthBias = bias; });
}
