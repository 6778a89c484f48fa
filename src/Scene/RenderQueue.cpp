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
    // With thousands of parts, what a part draws from has left the cache
    // since the last frame; a draw takes long enough for the next part's
    // data to arrive meanwhile. The part after that is fetched first, as the
    // next part's prefetch reads it.
    const size_t count = queue.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 2 < count)
            __builtin_prefetch(queue[i + 2]);
        if (i + 1 < count)
            queue[i + 1]->Prefetch();
        queue[i]->Render();
    }
}
