// Reading hives of every shape: the time should grow with the size of the file,
// not with its square, whether it holds many values in one key, many subkeys of
// one key or keys nested deep; and a hive read through the registry calls is
// parsed once per change of its file, not once per call.
#include "RegistryText.h"

#include <winerror.h>
#include <winreg.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace win32::registry;

namespace {

const char kRoot[] = "HKEY_CURRENT_USER";

std::string ManyValues(long count)
{
    Hive hive;
    hive.CreateKey("Software\\Tarnwick");
    Key* key = hive.FindKey("Software\\Tarnwick");
    for (long i = 0; i < count; ++i)
        Hive::SetValue(key, {"Value" + std::to_string(i), 1, {'3', ':', ' ', 'x'}});
    return FormatHive(hive, kRoot, "0000000000000000");
}

std::string ManySubkeys(long count)
{
    Hive hive;
    for (long i = 0; i < count; ++i)
        hive.CreateKey("Software\\Tarnwick\\Key" + std::to_string(i));
    return FormatHive(hive, kRoot, "0000000000000000");
}

// Each key one level below the last, written deepest first so that no parent
// exists before its child.
std::string DeepKeys(long depth)
{
    std::string text = "REGEDIT4\n";
    std::string path = std::string(kRoot);
    std::string lines;
    for (long i = 0; i < depth; ++i) {
        path += "\\k";
        lines = "\n[" + path + "]\n" + lines;
    }
    return text + lines;
}

void Parse(benchmark::State& state, const std::string& text)
{
    std::string error;
    for (auto _ : state) {
        Hive read;
        if (!ParseHive(text, kRoot, &read, &error))
            state.SkipWithError(error.c_str());
    }
    state.SetComplexityN(static_cast<long>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void ParseManyValues(benchmark::State& state) { Parse(state, ManyValues(state.range(0))); }
BENCHMARK(ParseManyValues)->RangeMultiplier(10)->Range(10, 40000)->Complexity();

void ParseManySubkeys(benchmark::State& state) { Parse(state, ManySubkeys(state.range(0))); }
BENCHMARK(ParseManySubkeys)->RangeMultiplier(10)->Range(10, 40000)->Complexity();

void ParseDeepKeys(benchmark::State& state) { Parse(state, DeepKeys(state.range(0))); }
BENCHMARK(ParseDeepKeys)->RangeMultiplier(2)->Range(16, 512)->Complexity();

// Every value of a hive of about 1 MB without the writer's change line, read one by
// one through the registry calls, as the settings are at start.
void QueryEveryValueOfUnframedHive(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "registry-bench";
    std::filesystem::create_directories(folder);
    setenv("QUELLMOOR_REGISTRY_DIR", folder.c_str(), 1);
    std::string text = ManyValues(state.range(0));
    // Unframed: no change line under the header and no end line.
    text.erase(text.find("; change"), text.find('\n', text.find("; change")) - text.find("; change") + 1);
    text.erase(text.rfind("; end"));
    std::ofstream(folder / "user.reg", std::ios::binary) << text;
    // Written a while ago, as a settings file is when the program starts.
    std::filesystem::last_write_time(folder / "user.reg",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
    for (auto _ : state) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tarnwick", 0, KEY_READ, &key) != ERROR_SUCCESS) {
            state.SkipWithError("the key cannot be opened");
            break;
        }
        for (long i = 0; i < state.range(0); ++i) {
            DWORD size = 0;
            RegQueryValueExA(key, ("Value" + std::to_string(i)).c_str(), nullptr, nullptr, nullptr, &size);
        }
        RegCloseKey(key);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(QueryEveryValueOfUnframedHive)->Arg(1000)->Arg(36000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
