#include "Scene/ObjectList.h"

#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/StringsFile.h"

#include <regex>

CObjectList::CObjectList(Scene* scene)
    : m_pScene(scene)
{
}

void CObjectList::Load(const std::string& fileName)
{
    DXUtil::LoadStringsFile(fileName, m_Patterns);
    if (m_Handler)
        Update();
}

void CObjectList::SetHandler(Handler handler)
{
    m_Handler = std::move(handler);
    Update();
}

void CObjectList::Update()
{
    if (!m_pScene)
        return;
    for (const std::string& pattern : m_Patterns) {
        std::vector<GeomObject*> found;
        try {
            found = m_pScene->FindObjects(pattern);
        } catch (const std::regex_error&) {
            LogPrintf(&MainLog, "Error: object list pattern \"%s\" is not a valid expression\n", pattern.c_str());
            continue;
        }
        for (GeomObject* object : found) {
            if (!object || m_Objects.count(object))
                continue;
            if (m_Handler && m_Handler(object))
                m_Objects.insert(object);
        }
    }
}
