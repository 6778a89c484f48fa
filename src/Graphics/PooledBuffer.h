// Whether a managed buffer still belongs to the current pool. Buffers kept for
// the life of the process (the rectangle helpers') must be made again once the
// application has deleted the pools and a later pool serves the device.
#pragma once

#include "Graphics/BufferManager.h"

#include <memory>

template <typename Pool, typename Managed>
bool IsInCurrentPool(const std::shared_ptr<Managed>& managed)
{
    if (!managed)
        return false;
    for (const auto& info : Pool::Instance()->GetBufferInfos())
        for (const auto& weak : info->buffers)
            if (!weak.owner_before(managed) && !managed.owner_before(weak))
                return true;
    return false;
}
