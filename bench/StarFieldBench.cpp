// Reading the star catalogue the build generated and building the star field of all
// stars to magnitude 7 (the shipped tuning's limit).
#include "StarCatalogue.h"
#include "StarField.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace {
std::vector<uint8_t> CatalogueBytes()
{
    std::ifstream in(QUELLMOOR_STARS_BIN, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ParseCatalogue(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = CatalogueBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(StarCatalogue::Parse(bytes.data(), bytes.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (bytes.size() / StarCatalogue::RecordSize)));
}
BENCHMARK(ParseCatalogue)->Unit(benchmark::kMillisecond);

void BuildStarField(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = CatalogueBytes();
    const std::vector<Star> stars = StarCatalogue::Parse(bytes.data(), bytes.size());
    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = 7.0f;
    tuning.minVisibleScale = 0.5f;
    tuning.maxVisibleScale = 2.0f;
    tuning.alphaBegin = 0.2f;
    tuning.alphaEnd = 0.8f;
    size_t count = 0;
    for (auto _ : state) {
        const StarFieldMesh mesh = StarField::Build(stars, tuning);
        count = mesh.starCount;
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["stars"] = static_cast<double>(count);
}
BENCHMARK(BuildStarField)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
