#include "ObjectExtras.h"

#include "Scene/ObjectModifier.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ObjectModifier* FindModifier(const Object& object, const char* typeName, unsigned count)
{
    for (ObjectModifier* modifier : object.m_Modifiers) {
        if (std::strcmp(modifier->GetTypeName(), typeName) != 0)
            continue;
        if (count == 0)
            return modifier;
        --count;
    }
    return nullptr;
}

namespace {

float DistanceTo(const D3DXMATRIX& matrix, float x, float y, float z)
{
    const float dx = x - matrix._41, dy = y - matrix._42, dz = z - matrix._43;
    const float squared = dx * dx + dy * dy + dz * dz;
    return squared == 0.0f ? 0.0f : std::sqrt(squared);
}

} // namespace

float DistanceToWorldPosition(const Object& object, float x, float y, float z)
{
    return DistanceTo(object.m_mWorld, x, y, z);
}

float DistanceToLocalPosition(const Object& object, float x, float y, float z)
{
    return DistanceTo(object.m_mLocal, x, y, z);
}

void ResetAnimation(Object& object, bool recursive, bool toFirstKey)
{
    if (object.GetKeyFrameCount() >= 2) {
        if (toFirstKey) {
            object.SetLocalMatrix(object.m_pKeyFrames->front());
            if (object.m_bStatic)
                object.MakeDynamic();
        }
        object.m_Animation.bPlaying = false;
    }
    if (recursive)
        for (Object* child : object.m_Children)
            ResetAnimation(*child, true, toFirstKey);
}

float GetAnimationTime(Object& object)
{
    const Object::AnimationRecord& animation = object.m_Animation;
    if (!animation.bPlaying || animation.fDuration <= 0.0f)
        return 0.0f;
    return float((std::fmod(object.m_Animation.Clock.GetTime(), double(animation.fDuration)) + animation.fStartTime) *
                 1000.0);
}

void AddTimedCallback(Object& object, float time, const Object::EventCallback& callback, DWORD value)
{
    object.m_AnimationEvents.push_back({time, callback, value});
}

void DetachKeyFrames(Object& object)
{
    object.m_pKeyFrames = std::make_shared<const std::vector<D3DXMATRIX>>(*object.m_pKeyFrames);
    object.m_pKeyTimes = std::make_shared<const std::vector<float>>(*object.m_pKeyTimes);
}

void AddKeyFrame(Object& object, unsigned timeMs, const D3DXMATRIX& matrix)
{
    auto frames = std::make_shared<std::vector<D3DXMATRIX>>(*object.m_pKeyFrames);
    auto times = std::make_shared<std::vector<float>>(*object.m_pKeyTimes);
    frames->push_back(matrix);
    times->push_back(float(timeMs) * 0.001f);
    object.m_pKeyFrames = std::move(frames);
    object.m_pKeyTimes = std::move(times);
}

void SetKeyFramesReversed(Object& object, bool reversed)
{
    if (object.m_bKeyFramesReversed == reversed)
        return;
    auto frames = std::make_shared<std::vector<D3DXMATRIX>>(*object.m_pKeyFrames);
    auto times = std::make_shared<std::vector<float>>(*object.m_pKeyTimes);
    const float last = times->empty() ? 0.0f : times->back();
    std::reverse(frames->begin(), frames->end());
    std::reverse(times->begin(), times->end());
    for (float& time : *times)
        time = last - time;
    object.m_pKeyFrames = std::move(frames);
    object.m_pKeyTimes = std::move(times);
    object.m_bKeyFramesReversed = reversed;
}

void MatrixLerp(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* out)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out->m[row][column] = a.m[row][column] * (1.0f - t) + b.m[row][column] * t;
}

void PrintMatrix(CLog* log, const D3DXMATRIX& matrix)
{
    for (int row = 0; row < 4; ++row)
        LogPrintf(log, "%f %f %f %f\n", matrix.m[row][0], matrix.m[row][1], matrix.m[row][2], matrix.m[row][3]);
}

bool IntersectSegmentPlane(D3DXVECTOR3* out, const D3DXVECTOR3& start, const D3DXVECTOR3& end, const D3DXPLANE& plane)
{
    const D3DXVECTOR3 normal(plane.a, plane.b, plane.c);
    const D3DXVECTOR3 direction = end - start;
    const float l = D3DXVec3Dot(&direction, &normal);
    if (std::fabs(l) <= 1.1920929e-7f)
        return false;
    const float f = (D3DXVec3Dot(&normal, &end) + plane.d) / l;
    if (f < 0.0f || f > 1.0f)
        return false;
    *out = end - direction * f;
    return true;
}
