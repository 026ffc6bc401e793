// Runs the registered benchmarks and prints, for each pair (ours, reference), the ratio of their
// real times per iteration against its limit. With repetitions, each side counts its best run: the
// machine's other work only ever adds time.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace benchratio {

// Leaves the processor's caches without the work's data, as a window's painting between two of a
// user's searches does. A pair whose work takes a few milliseconds calls it, untimed, before each
// run of either side, so both start from the same state.
inline void coolProcessorCaches()
{
    static std::vector<char> other(64 << 20);
    for (size_t i = 0; i < other.size(); i += 64)
        other[i] = char(other[i] + 1);
    benchmark::DoNotOptimize(other.data());
    benchmark::ClobberMemory();
}

struct Pair {
    std::string name;
    std::string ours;
    std::string reference;
    double limit;
};

class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            ran.insert(r.run_name.function_name);
            if (!r.run_name.args.empty())
                ran.insert(r.run_name.function_name + "/" + r.run_name.args);
            if (r.error_occurred) {
                failed.push_back(r.benchmark_name() + ": " + r.error_message);
                continue;
            }
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0)
                continue;
            keep(r.run_name.function_name, r.GetAdjustedRealTime());
            // A benchmark with arguments is also found by "name/arguments".
            if (!r.run_name.args.empty())
                keep(r.run_name.function_name + "/" + r.run_name.args, r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> ran;  // every benchmark that ran, failed ones too
    std::vector<std::string> failed;

private:
    void keep(const std::string &name, double t)
    {
        auto it = times.find(name);
        times[name] = it == times.end() ? t : std::min(it->second, t);
    }
};

// The --benchmark_filter of the command line; empty without one.
inline std::string filterOf(int argc, char **argv)
{
    const std::string flag = "--benchmark_filter=";
    std::string filter;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(flag, 0) == 0)
            filter = std::string(argv[i]).substr(flag.size());
    return filter;
}

// Whether the filter selects a benchmark of that name, as far as a plain pattern tells (the filter
// sees the name followed by "/" and its settings).
inline bool selected(const std::string &filter, const std::string &name)
{
    if (filter.empty() || filter == "." || filter == "all")
        return true;
    try {
        const std::regex re(filter);
        return std::regex_search(name, re) || std::regex_search(name + "/", re);
    } catch (const std::regex_error &) {
        return true;
    }
}

// Returns 1 when a ratio is over its limit, a benchmark failed, or a pair names a benchmark that
// did not run although the filter selects it (a renamed benchmark must not drop its check).
inline int runAndReport(int argc, char **argv, const std::vector<Pair> &pairs)
{
    const std::string filter = filterOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    std::fflush(stdout);
    int status = 0;
    for (const std::string &f : recorder.failed) {
        std::printf("FAILED %s\n", f.c_str());
        status = 1;
    }
    for (const Pair &p : pairs) {
        bool missing = false;
        for (const std::string &name : {p.ours, p.reference})
            if (selected(filter, name) && !recorder.ran.count(name)) {
                std::printf("FAILED ratio %s: no benchmark named %s ran\n", p.name.c_str(), name.c_str());
                missing = true;
            }
        if (missing) {
            status = 1;
            continue;
        }
        // A pair left out by --benchmark_filter, or with a failed side, has nothing to compare.
        if (!recorder.times.count(p.ours) || !recorder.times.count(p.reference) || recorder.times[p.reference] <= 0)
            continue;
        const double ratio = recorder.times[p.ours] / recorder.times[p.reference];
        std::printf("ratio %s: %.2f (limit %.2f)%s\n", p.name.c_str(), ratio, p.limit,
                    ratio > p.limit ? "  OVER LIMIT" : "");
        if (ratio > p.limit)
            status = 1;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace benchratio
