// The automatic director: keeps the cameras in numbered groups, ends a shot
// when its time is up, picks the next camera so that groups and cameras are
// used evenly (with groups that may not follow others), plays its key-frame
// animation forwards or backwards, and gives the brightness of the moment so
// that shots fade in and out.
#pragma once

#include "Scene/RandomSelector.h"
#include "Utils/LocalTimer.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class Object;
class TuningControl;

struct CameraInfo {
    enum { KIND_FIRST_SET = 1, KIND_CYCLED = 2, KIND_REVERSIBLE = 3 };

    Object* pCamera = nullptr; // not owned
    float fSpeed = 1.0f;
    float fDuration = 0.0f; // seconds at speed 1
    int nGroup = 1; // 1-based
    int nShownCount = 0;
    int nKind = 0;
    bool bBackwards = false; // reversible cameras: the last shot ran backwards
};

class CameraControl {
public:
    using CameraGroup = CRandomSelector<std::shared_ptr<CameraInfo>>;
    using GroupSet = CRandomSelector<std::shared_ptr<CameraGroup>>;

    CameraControl();
    virtual ~CameraControl() = default;
    CameraControl(const CameraControl&) = delete;
    CameraControl& operator=(const CameraControl&) = delete;

    // A camera of group g >= 1 (others are ignored); kind 1 goes to the first
    // group set, every other kind to the second.
    void AddCamera(const CameraInfo& record);
    // A speed of about zero becomes the smallest float step; the shot keeps
    // its relative progress.
    void SetSpeed(float speed);

    virtual GroupSet* GetGroupSet();
    virtual CameraGroup* SelectGroup();
    virtual std::shared_ptr<CameraInfo> SelectCamera();
    virtual void Setup(TuningControl& tuning);
    // The camera object of the current shot after a possible switch; null
    // when there is no camera to show (nothing added, or only empty groups).
    virtual Object* Update();
    // The same with the cameras in the order they were added.
    virtual Object* UpdateSequential();
    // The brightness factor of this moment, 0 to 1.
    virtual float GetFade();

    std::vector<std::shared_ptr<GroupSet>> m_GroupSets;
    std::vector<std::shared_ptr<CameraInfo>> m_Sequence;
    std::map<int, std::set<int>> m_Exclusions; // group index -> groups that may not follow it
    std::shared_ptr<CameraInfo> m_pCurrent;
    CLocalTimer m_ShotClock;
    float m_fShotDuration = 0.0f;
    unsigned m_nShotCount = 0;
    float m_fFadeTime = 1.0f;
    float m_fSpeed = 1.0f;
    int m_nSetCursor = 1;
    int m_nCurrentGroup = -1;
    CRandomSelector<int> m_ForcedGroups;
    int m_nRunCounter = 0; // > 0 forward shots in a row, < 0 backward ones
    int m_nMinConsecutiveForwards = 0;
    int m_nMaxConsecutiveForwards = 3;
    int m_nMinConsecutiveBackwards = 0;
    int m_nMaxConsecutiveBackwards = 2;

protected:
    // The previous shot's animation almost stops, without ending.
    void SlowDownCurrent();
    // Starts the shot's animation in the direction the run rules give.
    void StartShot(CameraInfo& info);
    // Whether a reversible camera's next shot runs forwards.
    bool NextShotForwards(const CameraInfo& info) const;
    // Logs the first of a row of frames without a camera.
    Object* NoCamera();
    float ShotTime() { return float(m_ShotClock.GetTime()); }

    bool m_bReportedNoCamera = false;
    // Expires with the control: the tuning tree may outlive it.
    std::shared_ptr<const void> m_pLifetime = std::make_shared<int>(0);
};
