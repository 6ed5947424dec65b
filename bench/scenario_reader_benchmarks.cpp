// Reading and running scenarios of `vorn-cae run` with many faces: every check of the record stays
// near linear, so a million faces of one triangle each read in seconds, not hours, and a run
// holds about ten times the scenario's size, not fifty.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "run/scenario_parser.h"
#include "run/scenario_runner.h"

namespace {

/// A scenario of `faces` faces with one triangle each over a strip of nodes, every node with an
/// entry for the face of its triangle, and one set-up.
std::string ManyFacesScenario(int faces) {
    std::string text = R"({"record": {"nodes": [)";
    for (int i = 0; i < faces + 2; ++i) {
        if (i > 0) text += ", ";
        text += "[" + std::to_string(i) + ", " + std::to_string(i % 2) + ", 0]";
    }
    text += R"(], "elements": [)";
    for (int i = 0; i < faces; ++i) {
        if (i > 0) text += ", ";
        text += R"({"face": )" + std::to_string(i + 1) + R"(, "nodes": [)" + std::to_string(i) +
                ", " + std::to_string(i + 1) + ", " + std::to_string(i + 2) +
                R"(], "result": {"thickness": 1.5}})";
    }
    text += R"(], "entries": [)";
    for (int i = 0; i < faces; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i > 0 || j > 0) text += ", ";
            text += R"({"node": )" + std::to_string(i + j) + R"(, "face": )" +
                    std::to_string(i + 1) + R"(, "label": )" + std::to_string(i + j + 1) + "}";
        }
    }
    text += R"(]}, "steps": [{"call": "setup"}]})";
    return text;
}

std::string const& ScenarioText(int faces) {
    static std::map<int, std::string> texts;
    auto found = texts.find(faces);
    if (found == texts.end()) found = texts.emplace(faces, ManyFacesScenario(faces)).first;
    return found->second;
}

/// The process's peak resident memory so far, in bytes (0 where the platform does not tell).
double PeakResidentBytes() {
#if defined(_WIN32)
    return 0.0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return 1024.0 * static_cast<double>(usage.ru_maxrss);
#endif
}

void BM_ReadScenario(benchmark::State& state) {
    int const faces = static_cast<int>(state.range(0));
    std::string const& text = ScenarioText(faces);
    for (auto _ : state) {
        vorn_cli::Scenario scenario;
        std::string error;
        if (!vorn_cli::ParseScenario(text, "bench.json", scenario, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (scenario.record.elements.size() != static_cast<std::size_t>(faces) ||
            scenario.record.entries.size() != 3u * static_cast<std::size_t>(faces)) {
            state.SkipWithError("the scenario read is not the one written");
            return;
        }
        benchmark::DoNotOptimize(scenario);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The peak of the whole process, which grows with the largest scenario read so far: run one
    // size alone (--benchmark_filter=BM_ReadScenario/300000) for its own figure.
    state.counters["peak_per_scenario_byte"] =
        PeakResidentBytes() / static_cast<double>(text.size());
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(faces) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReadScenario)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

/// What `vorn-cae run` does with a scenario: read it from its file (never held whole as text),
/// run it with the plug-in beside this program and write the document, here into a counter of
/// its bytes.
void BM_RunScenario(benchmark::State& state) {
    int const faces = static_cast<int>(state.range(0));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::size_t bytes = 0;
    {
        std::string const text = ManyFacesScenario(faces);
        bytes = text.size();
        std::fwrite(text.data(), 1, text.size(), file.get());
    }
    std::size_t written = 0;
    for (auto _ : state) {
        std::rewind(file.get());
        vorn_cli::Scenario scenario;
        std::string error;
        if (!vorn_cli::ParseScenario(file.get(), bytes, "bench.json", scenario, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        written = 0;
        vorn_cli::JsonTextOut out([&written](std::string_view piece) { written += piece.size(); });
        if (vorn_cli::RunScenario(scenario, "bench.json", vorn_cli::RunOptions{}, out, error) !=
            vorn_cli::RunOutcome::Done) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // As above, the process's peak, which includes what benchmarks run before in the process
    // held: run one size alone for the figure of a run.
    state.counters["peak_per_scenario_byte"] = PeakResidentBytes() / static_cast<double>(bytes);
    state.counters["document_per_scenario_byte"] =
        static_cast<double>(written) / static_cast<double>(bytes);
    state.counters["faces_per_second"] =
        benchmark::Counter(static_cast<double>(faces) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RunScenario)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
