#include "Scene/CameraControl.h"

#include "Scene/Object.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Leaf.h"
#include "Utils/TuningControl/NodePath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kSlowSpeed = 0.0001f;
constexpr float kInverseRandMax = 3.0518509e-05f;

int Truncate(float value) { return int(value); }

} // namespace

CameraControl::CameraControl()
{
    m_GroupSets.push_back(std::make_shared<GroupSet>());
    m_GroupSets.push_back(std::make_shared<GroupSet>());
}

void CameraControl::AddCamera(const CameraInfo& record)
{
    if (record.nGroup < 1)
        return;
    GroupSet& set = *m_GroupSets[record.nKind == CameraInfo::KIND_FIRST_SET ? 0 : 1];
    while (int(set.m_Items.size()) < record.nGroup)
        set.Append(std::make_shared<CameraGroup>());
    auto info = std::make_shared<CameraInfo>(record);
    set.m_Items[record.nGroup - 1]->Append(info);
    m_Sequence.push_back(info);
}

CameraControl::GroupSet* CameraControl::GetGroupSet()
{
    const int count = int(m_GroupSets.size());
    for (int i = 0; i < count; ++i) {
        GroupSet* set = m_GroupSets[(i + m_nSetCursor) % count].get();
        if (!set->m_Items.empty() && !set->GetCandidates().empty())
            return set;
    }
    return nullptr;
}

CameraControl::CameraGroup* CameraControl::SelectGroup()
{
    GroupSet* set = GetGroupSet();
    if (!set)
        return nullptr;
    set->m_Excluded.clear();
    if (m_nCurrentGroup >= 0) {
        const std::set<int>& excluded = m_Exclusions[m_nCurrentGroup];
        set->m_Excluded.assign(excluded.begin(), excluded.end());
    }
    // A group without cameras (a gap in the group numbers) is never chosen:
    // it has no shot to give.
    for (int i = 0; i < int(set->m_Items.size()); ++i) {
        if (set->m_Items[i]->m_Items.empty() &&
            std::find(set->m_Excluded.begin(), set->m_Excluded.end(), i) == set->m_Excluded.end())
            set->m_Excluded.push_back(i);
    }
    int a;
    if (m_ForcedGroups.m_Items.empty()) {
        if (set->GetCandidates().empty())
            return nullptr;
        a = set->Pick();
    } else {
        int index = m_ForcedGroups.Pick();
        a = index >= 0 && index < int(m_ForcedGroups.m_Items.size()) ? m_ForcedGroups.m_Items[index] : 0;
        m_ForcedGroups.Clear();
        if (a < 0 || a >= int(set->m_Items.size()))
            return nullptr;
        ++set->m_UseCounts[a];
    }
    if (a < 0 || a >= int(set->m_Items.size()))
        return nullptr;
    m_nCurrentGroup = a;
    return set->m_Items[a].get();
}

std::shared_ptr<CameraInfo> CameraControl::SelectCamera()
{
    CameraGroup* group = SelectGroup();
    if (!group)
        return nullptr;
    ++m_nSetCursor;
    if (group->m_Items.empty())
        return nullptr;
    int index = group->Pick();
    std::shared_ptr<CameraInfo> info = group->m_Items[index];
    ++info->nShownCount;
    return info;
}

void CameraControl::SlowDownCurrent()
{
    if (m_pCurrent && m_pCurrent->pCamera && m_pCurrent->pCamera->IsAnimationStarted(true))
        m_pCurrent->pCamera->SetAnimationSpeed(kSlowSpeed);
}

Object* CameraControl::NoCamera()
{
    if (!m_bReportedNoCamera)
        LogPrintf(&MainLog, "Error: camera control has no camera to show\n");
    m_bReportedNoCamera = true;
    m_pCurrent.reset();
    m_fShotDuration = 0.0f;
    return nullptr;
}

bool CameraControl::NextShotForwards(const CameraInfo& info) const
{
    const int n = m_nRunCounter;
    bool x;
    if (info.bBackwards)
        x = n < 0 ? -n < m_nMinConsecutiveBackwards : n >= m_nMaxConsecutiveForwards;
    else
        x = n < 0 ? -n >= m_nMaxConsecutiveBackwards : n < m_nMinConsecutiveForwards;
    return info.bBackwards ? !x : x;
}

void CameraControl::StartShot(CameraInfo& info)
{
    Object* camera = info.pCamera;
    const unsigned from = unsigned(camera->m_nAnimTimeStart), to = unsigned(camera->m_nAnimTimeEnd);
    const float s = float(from), e = float(to);
    const float speed = m_fSpeed * info.fSpeed;
    if (info.nKind == CameraInfo::KIND_REVERSIBLE) {
        bool forwards = NextShotForwards(info);
        if (forwards) {
            m_nRunCounter = m_nRunCounter <= 0 ? 1 : m_nRunCounter + 1;
            camera->StartAnimation(from, to, speed, 1, true, false, s);
        } else {
            m_nRunCounter = m_nRunCounter >= 1 ? -1 : m_nRunCounter - 1;
            camera->StartAnimation(from, to, -speed, 1, true, false, s - 0.1f);
        }
        info.bBackwards = !forwards;
        return;
    }
    m_nRunCounter = m_nRunCounter <= 0 ? 1 : m_nRunCounter + 1;
    if (info.nKind == CameraInfo::KIND_CYCLED) {
        if (camera->IsAnimationStarted(true))
            camera->SetAnimationSpeed(speed);
        else
            camera->StartAnimation(from, to, speed, -1, true, false, s + (e - s) * float(rand()) * kInverseRandMax);
    } else {
        camera->StartAnimation(from, to, speed, 1, true, false, 0.0f);
    }
}

Object* CameraControl::Update()
{
    if (ShotTime() < m_fShotDuration)
        return m_pCurrent ? m_pCurrent->pCamera : nullptr;
    SlowDownCurrent();
    ++m_nShotCount;
    m_ShotClock.SetTime(0.0f);
    m_pCurrent = SelectCamera();
    if (!m_pCurrent || !m_pCurrent->pCamera)
        return NoCamera();
    m_bReportedNoCamera = false;
    m_fShotDuration = m_pCurrent->fDuration / std::fabs(m_fSpeed);
    StartShot(*m_pCurrent);
    return m_pCurrent->pCamera;
}

Object* CameraControl::UpdateSequential()
{
    if (ShotTime() < m_fShotDuration)
        return m_pCurrent ? m_pCurrent->pCamera : nullptr;
    if (m_Sequence.empty())
        return NoCamera();
    SlowDownCurrent();
    m_pCurrent = m_Sequence[m_nShotCount % m_Sequence.size()];
    ++m_pCurrent->nShownCount;
    ++m_nShotCount;
    m_ShotClock.SetTime(0.0f);
    m_fShotDuration = m_pCurrent->fDuration / std::fabs(m_fSpeed);
    Object* camera = m_pCurrent->pCamera;
    if (!camera)
        return NoCamera();
    m_bReportedNoCamera = false;
    camera->StartAnimation(unsigned(camera->m_nAnimTimeStart), unsigned(camera->m_nAnimTimeEnd),
                           m_fSpeed * m_pCurrent->fSpeed, 1, true, false, 0.0f);
    return camera;
}

float CameraControl::GetFade()
{
    const float T = m_fFadeTime;
    if (T < kEpsilon)
        return 1.0f;
    const float t = ShotTime(), D = m_fShotDuration;
    float x = 1.0f;
    if (t <= T)
        x = t / T;
    else if (t > D - T)
        x = (D - t) / T;
    x = std::clamp(x, 0.0f, 1.0f);
    return (std::sin(x * D3DX_PI - D3DX_PI / 2) + 1.0f) / 2.0f;
}

void CameraControl::SetSpeed(float s)
{
    if (std::fabs(s) < kEpsilon)
        s = kEpsilon;
    const float r = m_fShotDuration > 0.0f ? ShotTime() / m_fShotDuration : 1.0f;
    m_fSpeed = s;
    if (m_pCurrent) {
        m_fShotDuration = m_pCurrent->fDuration / std::fabs(s);
        if (Object* camera = m_pCurrent->pCamera) {
            float speed = m_pCurrent->fSpeed * s;
            if (!(camera->m_Animation.Clock.GetSpeed() > 0.0))
                speed = -speed;
            camera->SetAnimationSpeed(speed);
        }
    }
    m_ShotClock.SetTime(r * m_fShotDuration);
}

void CameraControl::Setup(TuningControl& tuning)
{
    TuningControl::CLeaf* initial = tuning.GetPath().GetLeaf("CameraSelector.InitialCameraGroup");
    initial->MarkShownAndUsed();
    const int n = Truncate(initial->GetFirstValue().m_fCurrent);
    if (n >= 1 && n <= int(m_GroupSets[1]->m_Items.size())) {
        m_ForcedGroups.Clear();
        m_ForcedGroups.Add(n - 1);
    }
    tuning.GetValuePtrWithDefault("CameraSelector.MaxConsecutiveForwards", 3.0f);
    tuning.GetValuePtrWithDefault("CameraSelector.MaxConsecutiveBackwards", 2.0f);
    tuning.Register4("CameraSelector.MinConsecutiveForwards", "CameraSelector.MaxConsecutiveForwards",
                     "CameraSelector.MinConsecutiveBackwards", "CameraSelector.MaxConsecutiveBackwards",
                     [this, alive = std::weak_ptr<const void>(m_pLifetime)](float p, float q, float r, float s) {
                         if (alive.expired())
                             return;
                         m_nMinConsecutiveForwards = std::max(0, Truncate(p));
                         m_nMaxConsecutiveForwards = std::max(Truncate(q), m_nMinConsecutiveForwards);
                         m_nMinConsecutiveBackwards = std::max(0, Truncate(r));
                         m_nMaxConsecutiveBackwards = std::max(Truncate(s), m_nMinConsecutiveBackwards);
                     });
}
