// Key-frame animation of an object's local transform: the keys are resampled
// onto a fixed time grid, so each step finds its key pair with one table
// access, and the local transform is blended element by element.
#include "Scene/Object.h"

#include "Scene/Scene.pb.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Bounds the frame index table (about nine hours at 30 frames a second), so a
// corrupt time line cannot ask for gigabytes.
constexpr int64_t kMaxFrameIndexEntries = 1 << 20;

D3DXMATRIX ToMatrix(const ScenePack::Matrix& matrix)
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m[i] = i < matrix.values_size() ? matrix.values(i) : 0.0f;
    return m;
}

D3DXMATRIX Blend(const D3DXMATRIX& a, const D3DXMATRIX& b, float s) { return a * (1.0f - s) + b * s; }

} // namespace

void Object::BuildKeyFrames(const ScenePack::ObjectProperties& properties)
{
    // Frames whose time does not follow the previous kept frame are left out,
    // so that the spacing below is never zero or negative.
    std::vector<const ScenePack::MatrixFrame*> frames;
    for (const ScenePack::MatrixFrame& frame : properties.matrixframe()) {
        if (!frames.empty() && frame.time() <= frames.back()->time()) {
            LogPrintf(&MainLog, "Object %s: key frame at %d ms does not follow %d ms, left out\n", m_sName.c_str(),
                      frame.time(), frames.back()->time());
            continue;
        }
        frames.push_back(&frame);
    }
    if (frames.empty())
        return;

    auto keyFrames = std::make_shared<std::vector<D3DXMATRIX>>();
    auto keyTimes = std::make_shared<std::vector<float>>();
    keyFrames->push_back(ToMatrix(frames[0]->matrix()));
    keyTimes->push_back(0.0f);
    m_mLocal = keyFrames->front();
    m_pKeyFrames = keyFrames;
    m_pKeyTimes = keyTimes;
    if (frames.size() < 2)
        return;

    int64_t smallest = INT64_MAX;
    for (size_t i = 1; i < frames.size(); ++i)
        smallest = std::min<int64_t>(smallest, int64_t(frames[i]->time()) - frames[i - 1]->time());
    // Packs sample at 30 frames a second, so 33 or 34 ms apart means a third of 100 ms.
    float spacing = std::llabs(smallest - 33) <= 1 ? 33.33333f : float(smallest);
    std::vector<int64_t> steps(frames.size(), 0);
    int64_t entries = 1;
    for (size_t i = 1; i < frames.size(); ++i) {
        steps[i] = std::llround(float(int64_t(frames[i]->time()) - frames[i - 1]->time()) * (1.0f / spacing));
        entries += steps[i];
    }
    if (entries > kMaxFrameIndexEntries) {
        LogPrintf(&MainLog, "Object %s: key frames span %lld steps, animation left out\n", m_sName.c_str(),
                  static_cast<long long>(entries));
        return;
    }

    if (smallest == 33)
        m_fTimeStep = spacing;
    else
        m_fTimeStep = entries > 1 ? float(static_cast<uint32_t>(m_nAnimTimeEnd)) / float(entries - 1) : 0.0f;
    // An animation end of 0 (or one far too small) would give no usable step;
    // the frame spacing keeps the table lookup finite.
    if (!(m_fTimeStep >= 1e-3f))
        m_fTimeStep = spacing;

    m_FrameIndex.assign(static_cast<size_t>(entries), 0);
    size_t position = 1;
    float time = m_fTimeStep;
    for (size_t i = 1; i < frames.size(); ++i) {
        for (int64_t j = 0; j + 1 < steps[i]; ++j) {
            m_FrameIndex[position++] = int(i - 1);
            time += m_fTimeStep;
        }
        m_FrameIndex[position++] = int(i);
        keyFrames->push_back(ToMatrix(frames[i]->matrix()));
        keyTimes->push_back(std::round(time) * 0.001f);
        time += m_fTimeStep;
    }
}

void Object::StartAnimation(unsigned from, unsigned to, float speed, int loops, bool recursive, bool returnToStart,
                            float offset)
{
    AnimationRecord& a = m_Animation;
    if (m_pKeyFrames->size() >= 2 && from != to) {
        float duration = to > from ? (to - from) * 0.001f : m_pKeyTimes->back() - (from - to) * 0.001f;
        // Going backwards past the first key leaves nothing to play; a zero
        // duration would divide by zero in every step.
        if (duration > 0.0f) {
            a.nLoops = loops;
            a.fStartTime = from * 0.001f;
            a.fDuration = duration;
            a.Clock.SetSpeed(speed);
            a.bPlaying = true;
            a.Clock.SetTime(offset * 0.001f);
            a.bReturnToStart = returnToStart;
            m_fPrevEventTime = a.fStartTime;
            a.bBlend = false;
            a.fBlendDuration = 0.0f;
        } else {
            LogPrintf(&MainLog, "Object %s: animation from %u to %u ms has no length, not started\n", m_sName.c_str(),
                      from, to);
        }
    }
    if (recursive) {
        for (Object* child : m_Children) {
            if (child->m_Animation.bStartWithParent)
                child->StartAnimation(from, to, speed, loops, recursive, returnToStart, offset);
        }
    }
    if (m_bStatic)
        MakeDynamic();
}

void Object::StartBlend(const D3DXMATRIX& from, float duration)
{
    m_Animation.mBlendStart = from;
    m_Animation.bBlend = duration > 0.0f;
    m_Animation.fBlendDuration = duration;
}

bool Object::IsAnimationStarted(bool recursive) const
{
    if (m_Animation.bPlaying)
        return true;
    if (recursive) {
        for (const Object* child : m_Children) {
            if (child->IsAnimationStarted(true))
                return true;
        }
    }
    return false;
}

void Object::SetAnimationSpeed(float speed)
{
    m_Animation.Clock.SetSpeed(speed);
    for (Object* child : m_Children)
        child->SetAnimationSpeed(speed);
}

void Object::SetStartAnimationFromParent(bool startWithParent, bool recursive)
{
    m_Animation.bStartWithParent = startWithParent;
    if (recursive) {
        for (Object* child : m_Children)
            child->SetStartAnimationFromParent(startWithParent, true);
    }
}

float Object::GetAnimationProgress()
{
    AnimationRecord& a = m_Animation;
    float x = a.bPlaying ? float(std::fmod(a.Clock.GetTime(), double(a.fDuration))) + a.fStartTime : 0.0f;
    float q = (x - a.fStartTime) / a.fDuration;
    float progress = std::isnan(q) ? 1.0f : std::min(q, 1.0f);
    return std::max(progress, 0.0f);
}

const Object::MatrixFrameRecord* Object::GetMatrixFrame(unsigned index) const
{
    static MatrixFrameRecord record;
    if (index < m_pKeyFrames->size()) {
        record.fTime = (*m_pKeyTimes)[index];
        record.Matrix = (*m_pKeyFrames)[index];
    } else {
        record.fTime = 0.0f;
        D3DXMatrixIdentity(&record.Matrix);
    }
    return &record;
}

void Object::FireEvents(const std::vector<AnimationEvent>& events, float start, float duration, float* previous,
                        float position)
{
    const float before = *previous;
    for (const AnimationEvent& e : events) {
        if (e.fTime < start || e.fTime > start + duration)
            continue;
        bool passed = position > before && before < e.fTime && e.fTime <= position;
        bool wrapped = before > position && (e.fTime > before || e.fTime <= position);
        if (passed || wrapped || e.fTime == position)
            e.Callback(e.dwValue, this, position);
    }
    *previous = position;
}

void Object::StepAnimation()
{
    AnimationRecord& a = m_Animation;
    if (!a.bPlaying)
        return;
    float t = float(a.Clock.GetTime());
    if (std::fabs(a.fLastClock - t) <= 1e-5f)
        return;
    a.fLastClock = t;

    if (a.bBlend && t > a.fBlendDuration) {
        a.Clock.SetTime(t - a.fBlendDuration);
        a.bBlend = false;
        a.fBlendDuration = 0.0f;
        D3DXMatrixIdentity(&a.mBlendStart);
        t = float(a.Clock.GetTime());
    }

    float local = 0.0f;
    if (!a.bBlend) {
        local = std::fmod(t, a.fDuration);
        if (local < 0.0f)
            local += a.fDuration;
        if (a.nLoops != -1 && std::floor(t / a.fDuration) >= a.nLoops) {
            a.bPlaying = false;
            local = a.bReturnToStart ? 0.0f : a.fDuration;
        }
    }
    float position = local + a.fStartTime;
    FireEvents(m_AnimationEvents, a.fStartTime, a.fDuration, &m_fPrevEventTime, position);

    const std::vector<D3DXMATRIX>& keys = *m_pKeyFrames;
    const std::vector<float>& times = *m_pKeyTimes;
    if (position >= static_cast<uint32_t>(m_nAnimTimeEnd) * 0.001f) {
        m_mLocal = keys.back();
        return;
    }
    // The table covers the pack's time line; positions past it hold the last entry.
    double slot = std::trunc(double(position) / m_fTimeStep * 1000.0);
    size_t entry = static_cast<size_t>(std::clamp(slot, 0.0, double(m_FrameIndex.size() - 1)));
    size_t k = static_cast<size_t>(m_FrameIndex[entry]);
    if (k + 1 >= keys.size()) {
        m_mLocal = keys.back();
    } else if (a.bBlend) {
        double s = std::clamp(a.Clock.GetTime() / a.fBlendDuration, 0.0, 1.0);
        m_mLocal = Blend(a.mBlendStart, keys[k + 1], float(s));
    } else {
        float span = times[k + 1] - times[k];
        float s = span > 0.0f ? (position - times[k]) / span : 0.0f;
        m_mLocal = Blend(keys[k], keys[k + 1], s);
    }
    for (const FrameCallback& callback : m_FrameCallbacks) {
        if (callback.nKeyFrame == int(k))
            callback.Callback();
    }
}
