// Records for measuring how long an object takes to draw, and a point with up
// to three numbers attached. Both only hold data: nothing issues queries into
// the records or reads them back.
#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <vector>

class GeomObject;

// One object's render-time queries: the query ids issued at the start and
// the end of its draws with the times read from them (room for 6 each), one
// pending query, and the counters of the frame and of queries issued and read.
struct CQueryRenderTimeEntity {
    static constexpr size_t QuerySlots = 6;
    CQueryRenderTimeEntity();

    std::vector<uint32_t> startQueries;
    std::vector<uint32_t> endQueries;
    std::vector<uint64_t> times;
    std::vector<uint32_t> pending;
    uint32_t frame = 1;
    uint32_t issued = 0;
    uint32_t read = 0;
};

// A new record, kept in the process-wide list for the process's life.
std::shared_ptr<CQueryRenderTimeEntity> CreateRenderTimeQuery(GeomObject& object);
const std::vector<std::shared_ptr<CQueryRenderTimeEntity>>& RenderTimeQueries();

// A point and up to three numbers, where a number of 0xFFFFFFFF ends the list.
struct PointRecord {
    static constexpr uint32_t NoNumber = 0xFFFFFFFFu;
    PointRecord(float x, float y, float z, uint32_t a, uint32_t b, uint32_t c);

    D3DXVECTOR3 point;
    bool flag = false;
    uint32_t numbers[3];
    // The numbers before the first NoNumber.
    uint32_t count = 0;
};
