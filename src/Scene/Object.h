// The node of the scene graph: a name, a parent and ordered children, a local
// and a world transform (row vectors, world = local * parent world, z up), a
// key-frame animation of the local transform, billboard behaviour, per-frame
// modifiers and JSON metadata. The scene owns every object; an object owns
// neither its children nor its modifiers.
#pragma once

#include "Utils/LocalTimer.h"

#include <d3dx9math.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack {
class ObjectProperties;
}
class Camera;
class ObjectModifier;

// Splits a transform: scale = the lengths of the upper 3x3 columns on the
// diagonal, rotation = those columns normalised, translation = the fourth row.
void DecomposeMatrix(const D3DXMATRIX& m, D3DXMATRIX* scale, D3DXMATRIX* rotation, D3DXMATRIX* translation);

class alignas(16) Object {
public:
    enum { TYPE_GEOMOBJECT = 0, TYPE_LIGHT = 1, TYPE_CAMERA = 2, TYPE_OBJECT = 3 };

    using EventCallback = std::function<void(DWORD value, Object* object, float time)>;
    struct AnimationEvent {
        float fTime; // seconds
        EventCallback Callback;
        DWORD dwValue;
    };
    struct FrameCallback {
        int nKeyFrame;
        std::function<void()> Callback;
    };
    struct MatrixFrameRecord {
        float fTime; // seconds
        D3DXMATRIX Matrix;
    };

    // Key-frame playback state.
    struct AnimationRecord {
        D3DXMATRIX mBlendStart;
        bool bPlaying = false;
        int nLoops = 0; // -1 plays without end
        float fDuration = 0.0f;
        float fStartTime = 0.0f;
        bool bReturnToStart = false;
        float fLastClock = 0.0f;
        CLocalTimer Clock; // on the process clock
        bool bStartWithParent = true;
        bool bBlend = false;
        float fBlendDuration = 0.0f;

        AnimationRecord() { D3DXMatrixIdentity(&mBlendStart); }
    };

    explicit Object(const ScenePack::ObjectProperties& properties);
    explicit Object(const std::string& name);
    // Copy under a new name, attached to the source's parent; shares the key
    // frames, has no children and no modifiers.
    Object(const Object& source, const std::string& name);
    Object(const Object&) = default;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    virtual int GetType() const { return TYPE_OBJECT; }
    virtual bool HasGeometry() const { return false; }
    virtual bool IsTransparent() const { return false; }
    virtual void UpdateTransform(const D3DXMATRIX& parentWorld);
    virtual void UpdateMeshAnimation() { }
    virtual bool IsVisible() const { return true; }
    virtual const D3DXVECTOR3* GetPosition() const;
    virtual const D3DXVECTOR3* GetLocalPosition() const;
    virtual void MakeDynamic();
    virtual bool SetDebugDraw(bool draw);
    virtual bool GetDebugDraw() const { return m_bDebugDraw; }

    void AddChild(Object* child);
    void RemoveChild(Object* child);
    void SetLocalMatrix(const D3DXMATRIX& matrix);
    // The per-frame step of this object's subtree.
    void Update();

    // Key-frame animation. from and to are milliseconds of the pack's time
    // line, offset the milliseconds at which the animation clock starts.
    void StartAnimation(unsigned from, unsigned to, float speed, int loops, bool recursive, bool returnToStart,
                        float offset);
    bool IsAnimationStarted(bool recursive) const;
    void SetAnimationSpeed(float speed);
    void SetStartAnimationFromParent(bool startWithParent, bool recursive);
    float GetAnimationProgress();
    // One process-wide record, overwritten by every call.
    const MatrixFrameRecord* GetMatrixFrame(unsigned index) const;
    // Blends from the given matrix to the key after the start position over
    // duration seconds, then plays on from the start position.
    void StartBlend(const D3DXMATRIX& from, float duration);
    size_t GetKeyFrameCount() const { return m_pKeyFrames->size(); }

    // The camera that billboards turn towards; the scene publishes it each frame.
    static Camera* BillboardCamera;

    D3DXMATRIX m_mLocal;
    D3DXMATRIX m_mWorld;
    AnimationRecord m_Animation;
    std::vector<Object*> m_Children;
    bool m_bStatic = false;
    std::string m_sName;
    std::vector<ObjectModifier*> m_Modifiers;
    std::vector<ObjectModifier*> m_PendingModifiers;
    Object* m_pParent = nullptr;
    std::string m_sParentName;
    int m_nAnimTimeStart = 0;
    int m_nAnimTimeEnd = 0; // read as unsigned
    std::shared_ptr<const std::vector<D3DXMATRIX>> m_pKeyFrames;
    std::shared_ptr<const std::vector<float>> m_pKeyTimes; // seconds
    bool m_bKeyFramesReversed = false;
    float m_fTimeStep = 0.0f; // milliseconds between frame index entries
    std::vector<int> m_FrameIndex; // key frame at or before each time step
    std::vector<FrameCallback> m_FrameCallbacks;
    bool m_bHasChildren = false;
    bool m_bBillboard = false;
    bool m_bCameraFacing = false;
    bool m_bUprightPlane = false;
    float m_fFrameDuration = 0.0f; // seconds; 1/30 for pack objects
    float m_fPrevEventTime = 0.0f;
    std::vector<AnimationEvent> m_AnimationEvents;
    bool m_bDebugDraw = false;
    nlohmann::json m_Metadata;

protected:
    // Calls each event within [start, start + duration] that the position
    // passed since previous (also across a wrap), then moves previous on.
    void FireEvents(const std::vector<AnimationEvent>& events, float start, float duration, float* previous,
                    float position);

private:
    void BuildKeyFrames(const ScenePack::ObjectProperties& properties);
    void StepAnimation();
    void TurnTowardsCamera(Camera* camera);
};
