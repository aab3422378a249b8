// Saving and loading a full set against plain JSON-library dump and parse of the same document.
#include <benchmark/benchmark.h>

#include "core/AtomicFile.h"
#include "core/RackController.h"
#include "core/SetFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace vesk::core;
namespace fs = std::filesystem;

namespace
{

// Gives the ids "p0" to "p39" when called with the loop index in fullSet; the string starts as a
// single 'p' and the decimal index is appended.
std::string parameterId(int p)
{
    std::string id(1, 'p');
    id += std::to_string(p);
    return id;
}

// 16 tracks, each with a voice and 4 effects of 40 parameters, and both snapshots.
SetModel fullSet()
{
    SetModel set;
    set.name = "Benchmark set";
    set.projectId = generateUuid();
    // Reads slot.kind to choose the target type, so the caller must set the kind before calling
    // it. The seed makes name, path and parameter values differ from slot to slot.
    const auto fill = [](Slot& slot, int seed)
    {
        slot.name = "Plug-in " + std::to_string(seed);
        slot.targetType = slot.kind == SlotKind::Voice ? TargetType::VstInstrument : TargetType::VstFx;
        slot.identityFormat = "vst3";
        slot.identityPath = "/usr/lib/vst3/Plugin" + std::to_string(seed) + ".vst3";
        // Every slot carries this same reference; it only gives the text a realistic field, and no
        // state file is written for it here.
        slot.stateRef = "voice-0123456789abcdef0123456789abcdef.vststate";
        // Spreads the values over 0.000 to 0.999 in steps of a thousandth: seed 1 with p = 2 gives
        // 131 + 34 = 165, so 0.165.
        for (int p = 0; p < 40; ++p)
            slot.parameters[parameterId(p)] = static_cast<float>((seed * 131 + p * 17) % 1000) / 1000.0f;
    };
    for (int t = 0; t < 16; ++t)
    {
        auto& track = set.rack.track(t);
        track.name = "Track " + std::to_string(t + 1);
        // The voice has to hold a slot before the next line dereferences it.
        track.voice = Slot{};
        fill(*track.voice, t * 5);
        for (int f = 0; f < 4; ++f)
        {
            Slot fx;
            fx.kind = SlotKind::Fx;
            // Five seeds belong to each track, the voice taking the first: track 2 uses 10 for its
            // voice and 11 to 14 for its effects, so no seed repeats across the 80 slots.
            fill(fx, t * 5 + f + 1);
            track.fx.push_back(fx);
        }
    }
    // The capture must come after the loop, since it is taken from the filled rack.
    RackController controller(set.rack, nullptr);
    set.snapshots.hasA = true;
    set.snapshots.a = controller.captureFromModel();
    set.snapshots.hasB = true;
    set.snapshots.b = set.snapshots.a;
    // B mirrors A, so a captured 0.25 becomes 0.75 and the two snapshots hold different numbers to
    // write.
    for (auto& e : set.snapshots.b)
        e.value = 1.0f - e.value;
    set.snapshots.morph = 0.25f;
    return set;
}

// A temporary directory of its own for one benchmark run, deleted with all its contents when the
// object goes out of scope.
struct Folder
{
    fs::path path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "harvo-core-bench-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the mutable buffer, and
        // pattern holds the real directory name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
};

// Reads in binary, so the bytes reach the parser unchanged. A file that can't be opened yields an
// empty string, which the JSON parser rejects with an exception.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// Built once on first use and then shared, so every benchmark works on the same set with the same
// generated project id.
const SetModel& theSet()
{
    static const SetModel set = fullSet();
    return set;
}

const nlohmann::json& theDocument()
{
    // The same document as the library parses it from the file's text.
    static const nlohmann::json document = nlohmann::json::parse(setToText(theSet()));
    return document;
}

const std::string& theText()
{
    static const std::string text = setToText(theSet());
    return text;
}

// Serialising the model to the file's text, against dumping the ready-made document.
void BM_SetToText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(setToText(theSet()));
    // All the benchmarks here count the length of theText() per iteration, which makes their byte
    // rates directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

void BM_PlainDump(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(theDocument().dump(2));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

// The whole save (folders, text, safe replace of project.json) against dumping and writing the same
// document the same safe way.
void BM_SaveSetFolder(benchmark::State& state)
{
    // Created once outside the loop, so from the second iteration on the save replaces an existing
    // project.json.
    Folder folder;
    for (auto _ : state)
        theSet().saveSetFolder(folder.path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

void BM_PlainDumpAndWrite(benchmark::State& state)
{
    Folder folder;
    for (auto _ : state)
    {
        auto text = theDocument().dump(2);
        text.push_back('\n');
        benchmark::DoNotOptimize(writeFileAtomically(folder.path / "project.json", text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

// The whole load (read, parse, migrate, build the model) against reading and parsing the same file.
void BM_LoadSetFolder(benchmark::State& state)
{
    Folder folder;
    // Saved before the loop, so that only loading is timed.
    theSet().saveSetFolder(folder.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(loadSetFolder(folder.path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

void BM_PlainReadAndParse(benchmark::State& state)
{
    Folder folder;
    theSet().saveSetFolder(folder.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(readAll(folder.path / "project.json")));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

// Parses from memory; the gap to BM_PlainReadAndParse is the cost of reading the file.
void BM_PlainParse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(theText()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theText().size()));
}

} // namespace

// Each benchmark of the project's own code is registered next to its plain counterpart, so the
// results print side by side.
BENCHMARK(BM_SetToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSetFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDumpAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSetFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);
