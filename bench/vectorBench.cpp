// The integrator's vector operations, timed: SUNDIALS' own OpenMP vector
// operations (as Debian builds them) against the program's (solver/
// vectorOps.h), for the operations IDA calls most per step, on vectors of
// the example's length on 30 and 120 points and longer; and what a pass of
// a x + b y costs on one thread and on a parallel region of the threads,
// by length, which sets the length from which the program's operations run
// on the vector's threads. Prints tables; not a test.
//
//   vectorBench [--threads 4] [--repeats 5]
#include "solver/vectorOps.h"

#include <nvector/nvector_openmp.h>
#include <omp.h>
#include <sundials/sundials_context.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds per call of f, the best of `repeats` rounds of `calls` calls
// each, with a short pause of master-only work before every call, as IDA's
// own serial work comes between its vector operations.
double microseconds(int repeats, int calls, const std::function<void()>& f)
{
    double best = 1e300;
    volatile double sink = 0.0;
    for (int r = 0; r < repeats; ++r) {
        double total = 0.0;
        for (int c = 0; c < calls; ++c) {
            for (int i = 0; i < 200; ++i) sink = sink * 0.5 + 1.0;
            const Clock::time_point start = Clock::now();
            f();
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        best = std::min(best, total / calls);
    }
    return 1e6 * best;
}

// Four vectors of length n on `threads` threads, with the library's
// operations (fused ones on, as the solver had them) or the program's.
struct VectorsTag {
    std::vector<N_Vector> v;
    VectorsTag(sunindextype n, int threads, bool program, SUNContext ctx)
    {
        for (int k = 0; k < 4; ++k) {
            N_Vector x = N_VNew_OpenMP(n, threads, ctx);
            if (program) setVectorOps(x);
            else N_VEnableFusedOps_OpenMP(x, SUNTRUE);
            for (sunindextype i = 0; i < n; ++i) N_VGetArrayPointer(x)[i] = 1.0 + 1e-3 * static_cast<double>((i * (k + 3)) % 97);
            v.push_back(x);
        }
    }
    ~VectorsTag()
    {
        for (N_Vector x : v) N_VDestroy_OpenMP(x);
    }
};

struct OperationTag {
    const char* name;
    std::function<void(std::vector<N_Vector>&)> run;
};

std::vector<OperationTag> operations()
{
    return {
        {"linearSum", [](std::vector<N_Vector>& v) { N_VLinearSum(0.3, v[0], 0.7, v[1], v[2]); }},
        {"wrmsNormMask", [](std::vector<N_Vector>& v) {
             if (N_VWrmsNormMask(v[0], v[1], v[3]) < 0.0) std::puts("");
         }},
        {"linearCombination 4", [](std::vector<N_Vector>& v) {
             double c[] = {1.0, -0.5, 0.25, 2.0};
             N_Vector X[] = {v[0], v[1], v[2], v[3]};
             N_VLinearCombination(4, c, X, v[2]);
         }},
        {"scaleAddMulti 3", [](std::vector<N_Vector>& v) {
             double a[] = {1.0, -0.5, 0.25};
             N_Vector Y[] = {v[1], v[2], v[3]};
             N_VScaleAddMulti(3, a, v[0], Y, Y);
         }},
    };
}

// Microseconds of z = a x + b y over n doubles on one thread and in a
// parallel region of `threads`.
void passTable(int threads, int repeats)
{
    std::printf("\na x + b y over n doubles, a plain loop (us per pass; best of %d rounds)\n", repeats);
    std::printf("%9s %10s %10s %8s\n", "n", "1 thread", "threads", "ratio");
    for (long n : {1350L, 5400L, 10000L, 20000L, 40000L, 100000L}) {
        std::vector<double> x(static_cast<size_t>(n), 1.0), y(static_cast<size_t>(n), 2.0),
            z(static_cast<size_t>(n));
        const auto pass = [&](int t) {
#pragma omp parallel for num_threads(t) schedule(static) if (t > 1)
            for (long i = 0; i < n; ++i) z[static_cast<size_t>(i)] = 0.3 * x[static_cast<size_t>(i)] + 0.7 * y[static_cast<size_t>(i)];
        };
        const double one = microseconds(repeats, 2000, [&] { pass(1); });
        const double many = microseconds(repeats, 2000, [&] { pass(threads); });
        std::printf("%9ld %10.2f %10.2f %7.2fx\n", n, one, many, one / many);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 4, repeats = 5;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--threads") == 0) threads = std::max(2, std::atoi(argv[a + 1]));
        if (std::strcmp(argv[a], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[a + 1]));
    }
    SUNContext ctx = nullptr;
    if (SUNContext_Create(nullptr, &ctx) != 0) return 1;
    std::printf("vector operations, us per call (best of %d rounds); library = SUNDIALS' OpenMP vector, "
                "program = vectorOps (threaded from %ld elements)\n",
                repeats, static_cast<long>(threadedVectorLength));
    std::printf("%-20s %7s %10s %10s %8s %10s %10s %8s\n", "operation", "n", "library 1", "program 1", "ratio",
                "library T", "program T", "ratio");
    for (sunindextype n : {sunindextype{1350}, sunindextype{5400}, sunindextype{21600}, sunindextype{100000}}) {
        VectorsTag lib1(n, 1, false, ctx), ours1(n, 1, true, ctx), libT(n, threads, false, ctx),
            oursT(n, threads, true, ctx);
        for (const OperationTag& op : operations()) {
            const double a = microseconds(repeats, 1000, [&] { op.run(lib1.v); });
            const double b = microseconds(repeats, 1000, [&] { op.run(ours1.v); });
            const double c = microseconds(repeats, 1000, [&] { op.run(libT.v); });
            const double d = microseconds(repeats, 1000, [&] { op.run(oursT.v); });
            std::printf("%-20s %7ld %10.2f %10.2f %7.2fx %10.2f %10.2f %7.2fx\n", op.name, static_cast<long>(n), a,
                        b, a / b, c, d, c / d);
        }
    }
    std::printf("(T: vectors of %d threads)\n", threads);
    passTable(threads, repeats);
    SUNContext_Free(&ctx);
    return 0;
}
