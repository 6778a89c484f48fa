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
    const size_t count = queue.size();
    // The keys read little of each part: the parts a few places on are
    // fetched meanwhile.
    for (size_t i = 0; i < count; ++i) {
        if (i + 4 < count)
            __builtin_prefetch(queue[i + 4]);
        queue[i]->UpdateSortKey();
    }
    std::sort(queue.begin(), queue.end(), RenderQueueCompare);
    // With thousands of parts, what a part draws from has left the cache
    // since the last frame; a draw takes long enough for the next part's
    // data to arrive meanwhile. The parts a few places on are fetched first,
    // as their own prefetch reads them.
    for (size_t i = 0; i < count; ++i) {
        if (i + 4 < count)
            __builtin_prefetch(queue[i + 4]);
        if (i + 1 < count)
            queue[i + 1]->Prefetch();
        queue[i]->Render();
    }
}
