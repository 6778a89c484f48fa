// Reading a hive whose key holds many values: the time should grow with the number
// of values, not with its square.
#include "RegistryText.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace win32::registry;

namespace {

void ParseManyValues(benchmark::State& state)
{
    Hive hive;
    hive.CreateKey("Software\\Tarnwick");
    Key* key = hive.FindKey("Software\\Tarnwick");
    for (int i = 0; i < state.range(0); ++i)
        Hive::SetValue(key, {"Value" + std::to_string(i), 1, {'3', ':', ' ', 'x'}});
    const std::string text = FormatHive(hive, "HKEY_CURRENT_USER", "0000000000000000");
    std::string error;
    for (auto _ : state) {
        Hive read;
        benchmark::DoNotOptimize(ParseHive(text, "HKEY_CURRENT_USER", &read, &error));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseManyValues)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

} // namespace

BENCHMARK_MAIN();
