#include "Scene/AnimationController.h"

#include "Scene/GeomObject.h"
#include "Utils/Log.h"

namespace {

unsigned Milliseconds(float seconds) { return seconds <= 0.0f ? 0u : unsigned(seconds * 1000.0f + 0.5f); }

} // namespace

int AnimationController::Find(const std::string& name) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].name == name)
            return int(i);
    }
    return -1;
}

void AnimationController::Add(const std::string& name, Object* object, float start, float end, Kind kind)
{
    Entry entry{name, object, start, end, 1.0f, kind};
    int index = Find(name);
    if (index >= 0)
        m_Entries[index] = entry;
    else
        m_Entries.push_back(entry);
}

bool AnimationController::Start(const std::string& name, int loops, bool recursive, bool returnToStart)
{
    const int index = Find(name);
    if (index < 0) {
        LogPrintf(&MainLog, "Error at function AnimationController::Start no animation with given name \"%s\".\n",
                  name.c_str());
        return false;
    }
    const Entry& e = m_Entries[index];
    Object* object = e.object;
    const unsigned from = e.start == OWN_START ? unsigned(object->m_nAnimTimeStart) : Milliseconds(e.start);
    const unsigned to = e.end == OWN_END ? unsigned(object->m_nAnimTimeEnd) : Milliseconds(e.end);
    if (e.kind == MESH) {
        if (auto* geom = dynamic_cast<GeomObject*>(object))
            geom->StartMeshAnimation(from, to, 0, e.speed, loops, returnToStart);
    } else {
        object->StartAnimation(from, to, e.speed, loops, recursive, returnToStart, 0.0f);
    }
    m_nCurrent = index;
    return true;
}

bool AnimationController::Stop(const std::string& name)
{
    const int index = Find(name);
    if (index < 0) {
        LogPrintf(&MainLog, "Error at function AnimationController::Stop no animation with given name \"%s\".\n",
                  name.c_str());
        return false;
    }
    Object* object = m_Entries[index].object;
    object->m_Animation.bPlaying = false;
    if (auto* geom = dynamic_cast<GeomObject*>(object))
        geom->m_MeshAnimation.bPlaying = false;
    if (m_nCurrent == index)
        m_nCurrent = -1;
    return true;
}

bool AnimationController::IsStarted(const std::string& name, bool* known) const
{
    const int index = Find(name);
    *known = index >= 0;
    if (index < 0) {
        LogPrintf(&MainLog,
                  "ERROR: At function AnimationController::IsAnimationStarted trying to get status of unknown "
                  "animation \"%s\".\n",
                  name.c_str());
        return false;
    }
    if (index != m_nCurrent)
        return false;
    const Entry& e = m_Entries[index];
    if (e.kind == MESH) {
        auto* geom = dynamic_cast<GeomObject*>(e.object);
        return geom && geom->m_MeshAnimation.bPlaying;
    }
    return e.object->IsAnimationStarted(false);
}

bool AnimationController::SetSpeed(const std::string& name, float speed)
{
    const int index = Find(name);
    if (index < 0) {
        LogPrintf(&MainLog,
                  "Error at function AnimationController::SetAnimationSpeed no animation with given name \"%s\".\n",
                  name.c_str());
        return false;
    }
    m_Entries[index].speed = speed;
    if (index == m_nCurrent) {
        if (m_Entries[index].kind == MESH) {
            if (auto* geom = dynamic_cast<GeomObject*>(m_Entries[index].object))
                geom->m_MeshAnimation.Clock.SetSpeed(speed);
        } else {
            m_Entries[index].object->SetAnimationSpeed(speed);
        }
    }
    return true;
}
