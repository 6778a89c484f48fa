#include "CloudOrder.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/StringsFile.h"

const char* const CloudOrder::ListName = "Clouds_Render_Order.txt";

void CloudOrder::Setup(Scene& scene)
{
    std::vector<std::string> names;
    DXUtil::LoadStringsFile(ListName, names);
    Setup(scene, names);
}

void CloudOrder::Setup(Scene& scene, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        GeomObject* cloud = scene.FindGeomObject(name);
        if (!cloud)
            continue;
        RenderQueueAdd(m_Queue, cloud);
        RenderQueueRemove(scene.m_RenderQueue, cloud);
    }
}

void CloudOrder::Render()
{
    for (RenderQueueObjectPart* part : m_Queue)
        part->Render();
}
