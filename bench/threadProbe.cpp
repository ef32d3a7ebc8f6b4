// What the machine charges for OpenMP threads, measured the way a run uses
// them: the speed-up of a compute-bound loop, the cost of a parallel region
// entered back to back, and the cost of one entered after the master has
// worked alone for a while (the integrator's vector operations and error
// tests run between the residual's regions), and the cost of one entered
// after a region of a smaller team (the OpenMP runtime then ends the surplus
// threads of its pool and starts new ones). Prints a table; not a test.
//
//   threadProbe [--threads 1,2,4] [--repeats 5]
//
// A speed-up of the loop well below the thread count, or regions after a
// pause far dearer than back to back (idle threads put to sleep and woken
// again), bound what the solver's threads can gain on this machine.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Independent arithmetic per iteration and no memory traffic: the speed-up
// the cores alone allow.
double computeLoop(int threads, long iterations)
{
    double sum = 0.0;
#pragma omp parallel for num_threads(threads) reduction(+ : sum) schedule(static)
    for (long i = 0; i < iterations; ++i) sum += std::sqrt(static_cast<double>(i) + 0.5);
    return sum;
}

// The master alone for `seconds`, as between two residual evaluations.
double serialWork(double seconds)
{
    const Clock::time_point start = Clock::now();
    double x = 1.0;
    while (secondsSince(start) < seconds) {
        for (int i = 0; i < 64; ++i) x = std::sqrt(x + 1.0);
    }
    return x;
}

// Microseconds per parallel region of `threads` threads that each scale a
// 1,350-double slice (a quarter of the 120-point example's unknowns), with
// `pause` seconds of master-only work before every region, or a region of
// `smallerTeam` threads when it is positive (neither counted).
double regionMicroseconds(int threads, double pause, int smallerTeam, int regions,
                          std::vector<double>& v)
{
    double total = 0.0, sink = 0.0;
    for (int r = 0; r < regions; ++r) {
        if (pause > 0.0) sink += serialWork(pause);
        if (smallerTeam > 0) {
#pragma omp parallel num_threads(smallerTeam)
            sink += 0.0;
        }
        const Clock::time_point start = Clock::now();
#pragma omp parallel for num_threads(threads) schedule(static)
        for (size_t i = 0; i < v.size(); ++i) v[i] = v[i] * 0.999999 + 1e-9;
        total += secondsSince(start);
    }
    if (sink < 0.0) std::puts(""); // keeps the pause loop from being dropped
    return 1e6 * total / regions;
}

std::vector<int> parseList(const char* text)
{
    std::vector<int> values;
    std::string s(text);
    size_t start = 0;
    while (start < s.size()) {
        const size_t comma = s.find(',', start);
        values.push_back(std::atoi(s.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> threads{1, 2, 4};
    int repeats = 5;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--threads") == 0) threads = parseList(argv[a + 1]);
        if (std::strcmp(argv[a], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[a + 1]));
    }
    const long iterations = 100000000L;
    std::vector<double> v(5400, 1.0);
    const double pauses[] = {0.0, 1e-4, 1e-3};
    std::printf("OpenMP threads on this machine (%d processors); best of %d rounds\n",
                omp_get_num_procs(), repeats);
    std::printf("%7s %10s %8s %14s %14s %14s %14s\n", "threads", "loop s", "speed-up",
                "region us", "after 0.1 ms", "after 1 ms", "after 2 thr.");
    double serial = 0.0;
    for (int n : threads) {
        double loop = 1e300, region[3] = {1e300, 1e300, 1e300}, afterSmaller = 0.0;
        for (int r = 0; r < repeats; ++r) {
            const Clock::time_point start = Clock::now();
            if (computeLoop(n, iterations) < 0.0) std::puts("");
            loop = std::min(loop, secondsSince(start));
            for (int p = 0; p < 3; ++p) {
                const int regions = pauses[p] > 5e-4 ? 200 : 2000;
                region[p] = std::min(region[p], regionMicroseconds(n, pauses[p], 0, regions, v));
            }
            if (n > 2) {
                const double us = regionMicroseconds(n, 0.0, 2, 200, v);
                afterSmaller = r == 0 ? us : std::min(afterSmaller, us);
            }
        }
        if (serial == 0.0) serial = loop;
        std::printf("%7d %10.3f %7.2fx %14.2f %14.2f %14.2f", n, loop, serial / loop, region[0],
                    region[1], region[2]);
        if (n > 2) std::printf(" %14.2f", afterSmaller);
        std::printf("\n");
    }
    return 0;
}
