// The command line with the repetitions of all benchmarks run in a shuffled order: a program and
// its reference take their single runs in turns, so a slow spell of the machine falls on both
// sides instead of on whichever ran through it.
#pragma once

#include <cstring>
#include <vector>

namespace interleaved {

class Args {
public:
    Args(int argc, char **argv) : m_args(argv, argv + argc)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
                return;  // the caller's choice stands
        m_args.push_back(const_cast<char *>(kOn));
    }
    int argc() const { return int(m_args.size()); }
    char **argv() { return m_args.data(); }

private:
    static constexpr const char *kFlag = "--benchmark_enable_random_interleaving";
    static constexpr const char *kOn = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> m_args;
};

}  // namespace interleaved
