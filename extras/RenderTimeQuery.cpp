#include "RenderTimeQuery.h"

namespace {
std::vector<std::shared_ptr<CQueryRenderTimeEntity>>& Queries()
{
    static std::vector<std::shared_ptr<CQueryRenderTimeEntity>> queries;
    return queries;
}
} // namespace

CQueryRenderTimeEntity::CQueryRenderTimeEntity()
{
    startQueries.reserve(QuerySlots);
    endQueries.reserve(QuerySlots);
    times.reserve(QuerySlots);
    pending.reserve(1);
}

std::shared_ptr<CQueryRenderTimeEntity> CreateRenderTimeQuery(GeomObject&)
{
    Queries().push_back(std::make_shared<CQueryRenderTimeEntity>());
    return Queries().back();
}

const std::vector<std::shared_ptr<CQueryRenderTimeEntity>>& RenderTimeQueries() { return Queries(); }

PointRecord::PointRecord(float x, float y, float z, uint32_t a, uint32_t b, uint32_t c)
    : point(x, y, z)
    , numbers{a, b, c}
{
    while (count < 3 && numbers[count] != NoNumber)
        ++count;
}
