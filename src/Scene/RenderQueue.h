// The scene's ordered list of what it draws in its main pass. Anything
// drawable joins through RenderQueueObject and hands out one part per piece;
// each frame every part updates its sort key, the list is sorted by
// priority then key, and every part draws itself in that order.
#pragma once

#include <vector>

class RenderQueueObjectPart {
public:
    virtual ~RenderQueueObjectPart() = default;
    virtual void Render() = 0;
    virtual void UpdateSortKey() = 0;
    // Asks the cache for what Render will read; called one draw ahead.
    virtual void Prefetch() const { }

    int m_nPriority = 0;
    float m_fSortKey = 0.0f;
};

class RenderQueueObject {
public:
    virtual ~RenderQueueObject() = default;
    virtual unsigned GetPartCount() = 0;
    virtual RenderQueueObjectPart* GetPart(unsigned index) = 0;
};

using RenderQueue = std::vector<RenderQueueObjectPart*>;

// Appends every part of object, in index order.
void RenderQueueAdd(RenderQueue& queue, RenderQueueObject* object);
// Removes the first occurrence of each of object's parts, keeping the order
// of the rest.
void RenderQueueRemove(RenderQueue& queue, RenderQueueObject* object);
// Lower priority first; within a priority, lower sort key first.
bool RenderQueueCompare(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b);
// One frame: every key, the sort, every draw.
void RenderQueueRun(RenderQueue& queue);
