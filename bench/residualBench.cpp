// Benchmark of the DAE residual: time per residual evaluation and per band
// Jacobian formed by difference quotients the way IDA's internal band
// Jacobian does (columns grouped by min(mupper + mlower + 1, neq), one
// residual evaluation per group), and per point-local Jacobian (jacobian.h)
// in residual evaluations (into band storage and into the block-tridiagonal
// storage runs give it, timed in turns with the residual), with heap
// allocations counted during the
// residual loop (expected: none); the entries of the difference-quotient
// Jacobian outside the block-tridiagonal pattern; and the factorisation and
// solve times of the linear solvers on it side by side
// (linearSolverBench.h), and of the block solver on 1, 2 and 4 threads; one
// profile block of "output.dat" formatted as appendFormat once did (snprintf
// twice per field), through appendFormat's one pass and as the writer does
// (appendScientific); each case on 30, 60 and 120 points. Then the block
// and KLU solvers (and the band one where it fits in memory) on test
// matrices with the kinetics sparsity of the mechanisms, the large benchmark
// mechanisms included. Prints tables; not a test. One core but for the
// threads rows: the dense blocks run through Eigen, single-threaded.
//
//   residualBench [CASE_DIR]   (default: the bundled example, examples/heptane-droplet,
//                               and the gri30 state bench/cases/gri30-droplet)
//
// The case directory holds input.dat (and initialCondition.dat when the case
// starts from a table); the mechanism it names is taken from the case
// directory or from the mechanisms folder. The state is the case's initial
// condition. The run configuration
// writes its output files into a scratch directory, removed at the end.
#include "chem/IdealGasMix.h"
#include "solver/UserData.h"
#include "solver/features.h"
#include "solver/residue/initialCondition.h"
#include "solver/blockTridiagonal.h"
#include "solver/residue/jacobian.h"
#include "solver/residue/layout.h"
#include "solver/residue/profileOutput.h"
#include "solver/residue/residual.h"
#include "solver/residue/tableFile.h"
#include "bench/heapCounter.h"
#include "bench/linearSolverBench.h"

#include <nvector/nvector_openmp.h>
#include <sundials/sundials_context.h>
#include <sunmatrix/sunmatrix_band.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string valueOf(const fs::path& input, const std::string& key)
{
    std::ifstream in(input);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// Copies input.dat, its mechanism and its starting table (when there is one)
// into a fresh scratch directory and makes it the working directory.
fs::path enterScratch(const fs::path& caseDir)
{
    std::string pattern = (fs::temp_directory_path() / "residualBench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path scratch = pattern;
    fs::copy_file(caseDir / "input.dat", scratch / "input.dat");
    if (fs::exists(caseDir / "initialCondition.dat")) {
        fs::copy_file(caseDir / "initialCondition.dat", scratch / "initialCondition.dat");
    }
    const std::string mechanism = valueOf(caseDir / "input.dat", "chemistryFile");
    const fs::path local = caseDir / mechanism;
    const fs::path shared = fs::path(PSIFLAME_MECH_DIR) / mechanism;
    fs::copy_file(fs::exists(local) ? local : shared, scratch / fs::path(mechanism).filename());
    fs::current_path(scratch);
    return scratch;
}

// Sets basePts in the scratch copy of input.dat.
void setBasePoints(size_t points)
{
    std::ifstream in("input.dat");
    std::string text, line;
    while (std::getline(in, line)) {
        text += (line.rfind("basePts=", 0) == 0 ? "basePts=" + std::to_string(points) : line) + "\n";
    }
    in.close();
    std::ofstream("input.dat") << text;
}

// Sends standard output to /dev/null while it lives (the run configuration
// echoes every key and the release confirms every step).
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, 1);
        close(sink);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

struct Timing {
    double microseconds;
    long allocationsPerCall;
};

template <class F>
Timing timeCalls(long n, F&& call)
{
    call(); // warm caches outside the count
    const long before = heapAllocations;
    const auto start = Clock::now();
    for (long i = 0; i < n; ++i) call();
    const auto stop = Clock::now();
    return {std::chrono::duration<double, std::micro>(stop - start).count() / double(n),
            (heapAllocations - before) / n};
}

// Absolute tolerance of unknown n from the record's settings.
double absoluteTolerance(const UserDataTag* d, size_t n)
{
    const size_t o = n % d->nvar;
    if (o == d->indexR) return d->radiusTolerance;
    if (o == d->indexT) return d->temperatureTolerance;
    if (o == d->indexP) return d->pressureTolerance;
    if (o == d->indexMdot) return d->MdotTolerance;
    return o == offsetY + d->kBath ? d->bathGasTolerance : d->massFractionTolerance;
}

// One band Jacobian dF/dy + cj dF/dy' by grouped difference quotients, as
// IDA's band DQ routine forms it: columns j, j + width, ... perturbed
// together, one residual evaluation per group. Returns the evaluations made.
long bandJacobian(UserDataTag* d, std::vector<double>& y, std::vector<double>& ydot,
                  const std::vector<double>& res0, std::vector<double>& res, SUNMatrix J, double cj)
{
    const sunindextype neq = static_cast<sunindextype>(d->neq);
    const sunindextype mu = SM_UBAND_B(J), ml = SM_LBAND_B(J);
    const sunindextype width = std::min(mu + ml + 1, neq);
    const double srur = std::sqrt(2.220446049250313e-16);
    std::vector<double> inc(d->neq), ySaved = y, ydotSaved = ydot;
    long evaluations = 0;
    for (sunindextype group = 0; group < width; group++) {
        for (sunindextype j = group; j < neq; j += width) {
            const double ewtInv = d->relativeTolerance * std::abs(y[j]) + absoluteTolerance(d, j);
            inc[j] = std::max(srur * std::abs(y[j]), ewtInv);
            y[j] += inc[j];
            ydot[j] += cj * inc[j];
        }
        residueArrays(0.0, y.data(), ydot.data(), res.data(), d);
        evaluations++;
        for (sunindextype j = group; j < neq; j += width) {
            y[j] = ySaved[j];
            ydot[j] = ydotSaved[j];
            double* column = SM_COLUMN_B(J, j);
            const sunindextype first = std::max<sunindextype>(0, j - mu);
            const sunindextype last = std::min(j + ml, neq - 1);
            for (sunindextype i = first; i <= last; i++) {
                SM_COLUMN_ELEMENT_B(column, i, j) = (res[i] - res0[i]) / inc[j];
            }
        }
    }
    return evaluations;
}

// The band Jacobian at (y, ydot), its entries outside the block pattern and
// the linear solvers on it side by side, right-hand side -F.
void linearSolverRows(const char* label, UserDataTag* d, std::vector<double>& y,
                      std::vector<double>& ydot, SUNMatrix J, bool withThreads, SUNContext ctx)
{
    std::vector<double> res0(d->neq), res(d->neq);
    residueArrays(0.0, y.data(), ydot.data(), res0.data(), d);
    bandJacobian(d, y, ydot, res0, res, J, 1.0e6);
    const auto nvar = static_cast<sunindextype>(d->nvar);
    const sunindextype half = SM_UBAND_B(J);
    const EntriesOutsideBlocksTag outside = bandEntriesOutsideBlocks(J, nvar);
    sunindextype widest = 0;
    for (sunindextype j = 0; j < static_cast<sunindextype>(d->neq); ++j) {
        for (sunindextype i = std::max<sunindextype>(0, j - half); i <= std::min<sunindextype>(d->neq - 1, j + half); ++i) {
            if (SM_ELEMENT_B(J, i, j) != 0.0) widest = std::max(widest, std::abs(i - j));
        }
    }
    // Couplings beyond the neighbouring points would show up here.
    std::printf("%s: %zu entries outside the block pattern (largest %.1e); widest nonzero %ld "
                "from the diagonal, the blocks reach %ld, the band %ld\n",
                label, outside.count, outside.largest, static_cast<long>(widest),
                static_cast<long>(2 * nvar - 1), static_cast<long>(half));

    SUNMatrix blocks = newBlockTridiagonalMatrix(static_cast<sunindextype>(d->npts), nvar, ctx);
    copyBandIntoBlocks(J, blocks);
    N_Vector rhs = N_VNew_OpenMP(static_cast<sunindextype>(d->neq), 1, ctx);
    for (size_t i = 0; i < d->neq; ++i) N_VGetArrayPointer(rhs)[i] = -res0[i];
    const linearSolverBench::ComparisonTag solvers = linearSolverBench::compareSolvers(blocks, rhs, true, ctx);
    linearSolverBench::printHeader();
    linearSolverBench::printRows("DQ Jacobian", solvers, static_cast<sunindextype>(d->npts));
    if (withThreads) {
        linearSolverBench::printThreadRows(linearSolverBench::timeBlockThreads(blocks, rhs, {1, 2, 4}, 30, ctx));
    }
    N_VDestroy(rhs);
    SUNMatDestroy(blocks);
}

// One field as appendFormat formed it before it took a stack buffer: one
// snprintf to measure, a second to write.
void appendMeasuredTwice(std::string* text, const char* format, double value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    const size_t start = text->size();
    text->resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(text->data() + start, static_cast<size_t>(length) + 1, format, value);
    text->resize(start + static_cast<size_t>(length));
}

// The same field through today's appendFormat: one pass into its buffer.
void appendFormattedOnce(std::string* text, const char* format, double value)
{
    appendFormat(text, format, value);
}

// A profile block of "output.dat" the way the writer formed it through
// printf formats, each field appended by `appendField`.
void formatBlockByPrintf(std::string* text, double t, const double* values, const UserDataTag* d,
                         void (*appendField)(std::string*, const char*, double))
{
    const double* psi = profilePositions(d);
    for (size_t i = 0; i < d->npts; ++i) {
        const double spacing = d->npts < 2 ? 0.0 : i == 0 ? psi[1] - psi[0] : psi[i] - psi[i - 1];
        appendField(text, "%15.9e\t", psi[i]);
        appendField(text, "%15.9e\t", t);
        appendField(text, i == 0 ? "%15.9e\t" : "%15.6e\t", spacing);
        const double* block = values + i * d->nvar;
        for (size_t j = 0; j + 1 < d->nvar; ++j) appendField(text, "%15.9e\t", block[j]);
        appendField(text, "%15.9e\n", block[d->nvar - 1]);
    }
    *text += "\n";
}

// The block of the state y formed three ways, in turns, best of 15 rounds
// of 20 blocks each; the bytes must agree.
void profileFormattingRow(const UserDataTag* d, const std::vector<double>& y)
{
    const double t = 1.234567891e-3;
    std::string twice, once, fast;
    formatBlockByPrintf(&twice, t, y.data(), d, appendMeasuredTwice);
    formatBlockByPrintf(&once, t, y.data(), d, appendFormattedOnce);
    formatSpaceTimeBlock(&fast, t, y.data(), d);
    double bestTwice = 1e300, bestOnce = 1e300, bestFast = 1e300;
    for (int round = 0; round < 15; ++round) {
        bestTwice = std::min(bestTwice, timeCalls(20, [&] {
            twice.clear();
            formatBlockByPrintf(&twice, t, y.data(), d, appendMeasuredTwice);
        }).microseconds);
        bestOnce = std::min(bestOnce, timeCalls(20, [&] {
            once.clear();
            formatBlockByPrintf(&once, t, y.data(), d, appendFormattedOnce);
        }).microseconds);
        bestFast = std::min(bestFast, timeCalls(20, [&] {
            fast.clear();
            formatSpaceTimeBlock(&fast, t, y.data(), d);
        }).microseconds);
    }
    const bool same = fast == twice && once == twice;
    std::printf("%-36s %12.1f us  per block, snprintf twice per field (%zu points x %zu fields, "
                "%zu bytes, %s)\n",
                "profile block formatting", bestTwice, d->npts, d->nvar + 3, fast.size(),
                same ? "the same bytes all three ways" : "BYTES DIFFER");
    std::printf("%-36s %12.1f us  (%.1f x) appendFormat, one pass\n", "", bestOnce,
                bestTwice / bestOnce);
    std::printf("%-36s %12.1f us  (%.1f x) appendScientific, as the writer does\n", "", bestFast,
                bestTwice / bestFast);
}

int benchCase(const fs::path& caseDir)
{
    FILE* input = std::fopen("input.dat", "r");
    if (input == nullptr) return 1;
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    UserDataTag* d = nullptr;
    N_Vector id = nullptr, y0 = nullptr, ydot0 = nullptr;
    int status = -1;
    {
        QuietStdout quiet;
        d = allocateUserData(input, &psiflameFeatures);
        if (d != nullptr) {
            id = N_VNew_OpenMP(static_cast<sunindextype>(d->neq), 1, ctx);
            y0 = N_VClone(id);
            ydot0 = N_VClone(id);
            N_VConst(0.0, y0);
            N_VConst(0.0, ydot0);
            setAlgebraicVariables(&id, d);
            if (checkModelSetup(d) == 0) status = setInitialCondition(&y0, &ydot0, d);
        }
    }
    std::fclose(input);
    if (d == nullptr || status != 0) {
        std::fprintf(stderr, "residualBench: cannot set up %s\n", caseDir.c_str());
        return 1;
    }

    // The case's initial state, as the integrator first sees it.
    std::vector<double> y(N_VGetArrayPointer(y0), N_VGetArrayPointer(y0) + d->neq);
    std::vector<double> ydot(d->neq, 0.0), res0(d->neq), res(d->neq);
    if (residueArrays(0.0, y.data(), ydot.data(), res0.data(), d) != 0) return 1;

    const long calls = 200;
    const Timing residual = timeCalls(calls, [&] { residueArrays(0.0, y.data(), ydot.data(), res0.data(), d); });

    const sunindextype half = static_cast<sunindextype>(2 * d->nvar);
    SUNMatrix J = SUNBandMatrix(static_cast<sunindextype>(d->neq), half, half, ctx);
    long evaluations = 0;
    const long jacobians = 3;
    const Timing jacobian = timeCalls(jacobians, [&] {
        evaluations = bandJacobian(d, y, ydot, res0, res, J, 1.0e6);
    });

    std::printf("case %s: %s, %zu species, %zu points, neq %zu, half-bandwidths %ld\n",
                caseDir.filename().c_str(), valueOf("input.dat", "chemistryFile").c_str(), d->nsp,
                d->npts, d->neq, static_cast<long>(half));
    std::printf("%-36s %12.1f us  (%ld heap allocations per call)\n", "residual evaluation",
                residual.microseconds, residual.allocationsPerCall);
    std::printf("%-36s %12.1f us  per point\n", "", residual.microseconds / double(d->npts));
    std::printf("%-36s %12.1f ms  (%ld residual evaluations per Jacobian)\n",
                "band Jacobian by difference quotients", jacobian.microseconds / 1000.0, evaluations);

    // The point-local Jacobian (jacobian.h) at the same state, into band
    // storage and into the block-tridiagonal storage the runs give it (each
    // zeroed first, as the integrator does), in residual evaluations: the
    // three timed in turns, seven rounds, the best round of each.
    SUNMatrix local = SUNBandMatrix(static_cast<sunindextype>(d->neq), half, half, ctx);
    SUNMatrix blocks = newBlockTridiagonalMatrix(static_cast<sunindextype>(d->npts),
                                                 static_cast<sunindextype>(d->nvar), ctx);
    double bestResidual = 1e300, bestBand = 1e300, bestBlocks = 1e300;
    for (int round = 0; round < 7; ++round) {
        bestResidual = std::min(bestResidual, timeCalls(20, [&] {
            residueArrays(0.0, y.data(), ydot.data(), res0.data(), d);
        }).microseconds);
        bestBand = std::min(bestBand, timeCalls(jacobians, [&] {
            SUNMatZero(local);
            jacobianArrays(0.0, 1.0e6, y.data(), ydot.data(), d, local);
        }).microseconds);
        bestBlocks = std::min(bestBlocks, timeCalls(jacobians, [&] {
            SUNMatZero(blocks);
            jacobianArrays(0.0, 1.0e6, y.data(), ydot.data(), d, blocks);
        }).microseconds);
    }
    std::printf("%-36s %12.1f ms  (%.1f residual evaluations per Jacobian; residual %.1f us)\n",
                "point-local Jacobian (analytic)", bestBand / 1000.0, bestBand / bestResidual,
                bestResidual);
    std::printf("%-36s %12.1f ms  (%.1f residual evaluations per Jacobian)\n",
                "  the same into block storage", bestBlocks / 1000.0, bestBlocks / bestResidual);
    std::printf("%-36s %12.1f x\n", "speed-up of the Jacobian",
                jacobian.microseconds / bestBand);

    SUNMatDestroy(blocks);
    SUNMatDestroy(local);

    std::printf("%-36s %12s     (%s)\n", "linear solvers, DQ Jacobian at cj 1e6", "", "right-hand side -F");
    linearSolverRows("initial state", d, y, ydot, J, false, ctx);
    // After the first steps every species is present and the blocks fill in.
    for (size_t i = 0; i < d->npts; ++i) {
        double* Y = y.data() + i * d->nvar + d->indexY;
        for (size_t k = 0; k < d->nsp; ++k) {
            if (k == d->kBath) continue;
            Y[k] += 1e-8;
            Y[d->kBath] -= 1e-8;
        }
    }
    // A block of "output.dat" with every species present, as in the run's
    // blocks (a zero field is cheap for printf).
    profileFormattingRow(d, y);
    linearSolverRows("every species >= 1e-8", d, y, ydot, J, true, ctx);
    std::printf("\n");

    SUNMatDestroy(J);
    N_VDestroy(id);
    N_VDestroy(y0);
    N_VDestroy(ydot0);
    SUNContext_Free(&ctx);
    {
        QuietStdout quiet;
        freeUserData(d);
    }
    return 0;
}

// The block, KLU and (while its storage stays below some 100 MB) band
// solvers on test matrices with the kinetics sparsity of each mechanism,
// with and without the third-body couplings; then the dense kernels of the
// block solver against LAPACK's on blocks of each size.
void benchKineticsPatterns()
{
    struct MechanismTag {
        const char* file;
        const char* phase;
        sunindextype points;
    };
    const MechanismTag mechanisms[] = {{"heptane-skeletal.yaml", "", 30},
                                       {"gri30.yaml", "", 30},
                                       {"benchmark/nDodecane_Reitz.yaml", "nDodecane_IG", 30},
                                       {"benchmark/n-hexane-NUIG-2015.yaml", "", 3}};
    std::printf("test matrices with the kinetics pattern (frozen transport; see linearSolverBench.h)\n");
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    std::vector<int> blockSizes;
    for (const MechanismTag& m : mechanisms) {
        chem::IdealGasMix gas(std::string(PSIFLAME_MECH_DIR) + "/" + m.file, m.phase);
        const auto nsp = static_cast<sunindextype>(gas.nSpecies());
        const sunindextype n = nsp + 4;
        blockSizes.push_back(static_cast<int>(n));
        const struct {
            const char* label;
            std::vector<char> pattern;
        } variants[] = {{"kinetics", linearSolverBench::kineticsPattern(gas)},
                        {"no third bodies", linearSolverBench::stoichiometricPattern(gas)}};
        N_Vector b = N_VNew_OpenMP(m.points * n, 1, ctx);
        for (sunindextype i = 0; i < m.points * n; ++i) N_VGetArrayPointer(b)[i] = 1.0 / (1.0 + double(i % 7));
        const double bandMegabytes = 8e-6 * double(m.points * n) * double(6 * std::min(2 * n, m.points * n - 1) + 1);
        for (const auto& v : variants) {
            std::printf("%s: %ld species, %ld points, nvar %ld; %s: %.0f%% of the species block filled\n",
                        m.file, static_cast<long>(nsp), static_cast<long>(m.points), static_cast<long>(n),
                        v.label, 100.0 * linearSolverBench::patternDensity(v.pattern));
            SUNMatrix A = linearSolverBench::kineticsPatternMatrix(v.pattern, nsp, m.points, ctx);
            const linearSolverBench::ComparisonTag c =
                linearSolverBench::compareSolvers(A, b, bandMegabytes < 100.0, ctx);
            linearSolverBench::printHeader();
            linearSolverBench::printRows(v.label, c, m.points);
            std::printf("\n");
            SUNMatDestroy(A);
        }
        N_VDestroy(b);
    }
    SUNContext_Free(&ctx);

    std::printf("dense kernels, one block elimination step (product, LU, nvar right-hand sides), one thread\n");
    std::printf("LAPACK: %s\n", linearSolverBench::lapackLibrary().c_str());
    std::printf("%8s %12s %12s %14s\n", "nvar", "Eigen us", "LAPACK us", "LAPACK/Eigen");
    for (int n : blockSizes) {
        const linearSolverBench::KernelTimesTag t = linearSolverBench::eliminationStep(n);
        std::printf("%8d %12.1f %12.1f %14.2f\n", n, t.eigen, t.lapack, t.lapack / t.eigen);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> cases;
    if (argc > 1) {
        cases.push_back(fs::absolute(argv[1]));
    } else {
        cases = {PSIFLAME_EXAMPLE_DIR "/heptane-droplet", PSIFLAME_BENCH_CASE_DIR "/gri30-droplet"};
    }
    const fs::path previous = fs::current_path();
    for (const fs::path& caseDir : cases) {
        for (size_t points : {30, 60, 120}) {
            const fs::path scratch = enterScratch(caseDir);
            if (scratch.empty()) return 1;
            setBasePoints(points);
            const int status = benchCase(caseDir);
            fs::current_path(previous);
            fs::remove_all(scratch);
            if (status != 0) return status;
        }
    }
    benchKineticsPatterns();
    return 0;
}
