// Runs the registered benchmarks and prints, for each pair (ours, reference), the ratio of their
// mean real times per iteration against its limit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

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
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
                // A benchmark with arguments is also found by "name/arguments".
                if (!r.run_name.args.empty())
                    times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Returns 1 when a ratio is over its limit.
inline int runAndReport(int argc, char **argv, const std::vector<Pair> &pairs)
{
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    int status = 0;
    for (const Pair &p : pairs) {
        if (!recorder.times.count(p.ours) || !recorder.times.count(p.reference) || recorder.times[p.reference] <= 0)
            continue;
        const double ratio = recorder.times[p.ours] / recorder.times[p.reference];
        std::printf("ratio %s: %.2f (limit %.2f)%s\n", p.name.c_str(), ratio, p.limit,
                    ratio > p.limit ? "  OVER LIMIT" : "");
        if (ratio > p.limit)
            status = 1;
    }
    return status;
}

}  // namespace benchratio
