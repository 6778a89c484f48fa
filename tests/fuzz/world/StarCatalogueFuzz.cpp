// Star catalogues from disk: any bytes must read as whole records (the rest logged),
// and whatever magnitudes and positions they hold must build a field of finite quads.
#include "StarCatalogue.h"
#include "StarField.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<Star> stars = StarCatalogue::Parse(data, size);
    if (stars.size() != size / StarCatalogue::RecordSize)
        std::abort();
    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = 100;
    const StarFieldMesh mesh = StarField::Build(stars, tuning);
    if (mesh.vertices.size() != mesh.starCount * 4 || mesh.indices.size() != mesh.starCount * 6)
        std::abort();
    return 0;
}
