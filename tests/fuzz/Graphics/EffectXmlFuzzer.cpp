// Random effect descriptions through the loader and the meta-effect header
// reader: whatever the text, no crash and no leak.
#include "Engine/Effect.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/EffectXmlLoader.h"
#include "RecordingDevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRecordingDevice device;
    CDeviceStateManager::Instance()->SetDevice(&device);
    const char* text = reinterpret_cast<const char*>(data);

    Effect effect;
    EffectXmlLoader loader;
    loader.LoadEffectXml(text, size, &effect);
    for (Technique& technique : effect.GetTechniques())
        for (Pass& pass : technique.GetPasses())
            pass.Apply();

    Effect meta;
    meta.LoadMetaEffect(text, size);
    device.ClearCalls();
    return 0;
}
