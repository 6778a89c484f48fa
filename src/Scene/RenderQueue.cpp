#include "Scene/RenderQueue.h"

#include <algorithm>

void RenderQueueAdd(RenderQueue& queue, RenderQueueObject* object)
{
    const unsigned count = object->GetPartCount();
    for (unsigned i = 0; i < count; ++i)
        queue.push_back(object->GetPart(i));
}

void RenderQueueRemove(RenderQueue& queue, RenderQueueObject* object)
{
    const unsigned count = object->GetPartCount();
    for (unsigned i = 0; i < count; ++i) {
        const auto it = std::find(queue.begin(), queue.end(), object->GetPart(i));
        if (it != queue.end())
            queue.erase(it);
    }
}

bool RenderQueueCompare(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b)
{
    if (a->m_nPriority != b->m_nPriority)
        return a->m_nPriority < b->m_nPriority;
    return a->m_fSortKey < b->m_fSortKey;
}

void RenderQueueRun(RenderQueue& queue)
{
    for (RenderQueueObjectPart* part : queue)
        part->UpdateSortKey();
    std::sort(queue.begin(), queue.end(), RenderQueueCompare);
    for (RenderQueueObjectPart* part : queue)
        part->Render();
}
