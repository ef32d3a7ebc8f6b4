// Side-by-side timings of the integrator's linear solvers on one Jacobian:
// the row-equilibrated band LU (rowScaledBand.h), the block LU
// (blockTridiagonal.h) and SUNDIALS' KLU (AMD ordering) on the Jacobian's
// nonzero entries, each with the worst row residual of its solution;
// block-tridiagonal matrices with the sparsity of a mechanism's kinetics; and
// the block solver's dense kernels against LAPACK's; the block solver on 1,
// 2 and 4 threads side by side. Used by residualBench
// only; nothing here is a test.
#pragma once

#include "chem/IdealGasMix.h"
#include "solver/blockTridiagonal.h"
#include "solver/rowScaledBand.h"

#include <Eigen/Dense>
#include <nvector/nvector_openmp.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>

extern "C" {
// LAPACK and BLAS as the system provides them (liblapack.so.3, libblas.so.3).
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
// Present when that is OpenBLAS, which would otherwise use every core.
void openblas_set_num_threads(int) __attribute__((weak));
}

namespace linearSolverBench {

// Calls prepare() untimed and then body() timed, until half a second of
// body() has passed (at least once). Returns microseconds per call.
template <class Prepare, class Body>
double microsecondsPerCall(Prepare&& prepare, Body&& body)
{
    using Clock = std::chrono::steady_clock;
    double total = 0.0;
    long calls = 0;
    while (calls == 0 || total < 0.5e6) {
        prepare();
        const auto start = Clock::now();
        body();
        total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        ++calls;
    }
    return total / double(calls);
}

struct SolverFiguresTag {
    bool measured = false;
    double factor = 0.0;      // us per factorisation (KLU: the refactorisation the integrator repeats)
    double firstFactor = 0.0; // the first setup (KLU: ordering, symbolic analysis and factorisation), us
    double solve = 0.0;       // us per solve
    double rowResidual = 0.0; // max_i |(A x - b)_i| / (max_j |A_ij| max|x|)
};

// The worst row residual of x for the block matrix A.
inline double worstRowResidual(SUNMatrix A, N_Vector x, N_Vector b)
{
    BlockTridiagonalTag* c = blockTridiagonalContent(A);
    const sunindextype n = c->blockSize;
    N_Vector ax = N_VClone(x);
    SUNMatMatvec(A, x, ax);
    const double* axs = N_VGetArrayPointer(ax);
    const double* bs = N_VGetArrayPointer(b);
    const double xMax = N_VMaxNorm(x);
    std::vector<double> rowMax(static_cast<size_t>(c->blocks * n), 0.0);
    for (sunindextype i = 0; i < c->blocks; ++i) {
        for (sunindextype j = std::max<sunindextype>(0, i - 1); j <= std::min(c->blocks - 1, i + 1); ++j) {
            const double* block = blockOf(c, i, j);
            for (sunindextype e = 0; e < n * n; ++e) {
                double& m = rowMax[static_cast<size_t>(i * n + e % n)];
                m = std::max(m, std::fabs(block[e]));
            }
        }
    }
    double worst = 0.0;
    for (size_t r = 0; r < rowMax.size(); ++r) {
        worst = std::max(worst, std::fabs(axs[r] - bs[r]) / (rowMax[r] * xMax));
    }
    N_VDestroy(ax);
    return worst;
}

// Times the setup and solve of `solver` on `matrix`, refilled by `refill`
// before each setup (the band and block LUs factor in place): the first
// setup after initialisation on its own, then the repeated ones; the residual
// is that of the block matrix `reference`.
template <class Refill>
SolverFiguresTag timeSolver(SUNLinearSolver solver, SUNMatrix matrix, Refill&& refill,
                            SUNMatrix reference, N_Vector b)
{
    SolverFiguresTag f;
    N_Vector x = N_VClone(b);
    SUNLinSolInitialize(solver);
    refill();
    const auto start = std::chrono::steady_clock::now();
    SUNLinSolSetup(solver, matrix);
    f.firstFactor = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    f.factor = microsecondsPerCall(refill, [&] { SUNLinSolSetup(solver, matrix); });
    f.solve = microsecondsPerCall([] {}, [&] { SUNLinSolSolve(solver, matrix, x, b, 0.0); });
    f.rowResidual = worstRowResidual(reference, x, b);
    f.measured = true;
    N_VDestroy(x);
    return f;
}

// Band matrix of the integrator's shape (half-bandwidths 2 blockSize)
// holding the block matrix's entries.
inline SUNMatrix bandFromBlocks(SUNMatrix blocks, SUNContext ctx)
{
    BlockTridiagonalTag* c = blockTridiagonalContent(blocks);
    const sunindextype n = c->blockSize, neq = c->blocks * n;
    const sunindextype half = std::min(2 * n, neq - 1);
    SUNMatrix band = SUNBandMatrixStorage(neq, half, half, 2 * half, ctx);
    for (sunindextype i = 0; i < c->blocks; ++i) {
        for (sunindextype j = std::max<sunindextype>(0, i - 1); j <= std::min(c->blocks - 1, i + 1); ++j) {
            const double* block = blockOf(c, i, j);
            for (sunindextype col = 0; col < n; ++col) {
                for (sunindextype row = 0; row < n; ++row) {
                    SM_ELEMENT_B(band, i * n + row, j * n + col) = block[col * n + row];
                }
            }
        }
    }
    return band;
}

// Compressed-column matrix of the nonzero entries of the block matrix.
inline SUNMatrix sparseFromBlocks(SUNMatrix blocks, SUNContext ctx)
{
    BlockTridiagonalTag* c = blockTridiagonalContent(blocks);
    const sunindextype n = c->blockSize, neq = c->blocks * n;
    auto forEachEntry = [&](auto&& visit) {
        for (sunindextype j = 0; j < c->blocks; ++j) {
            for (sunindextype col = 0; col < n; ++col) {
                visit(-1, -1.0, j * n + col); // column start
                for (sunindextype i = std::max<sunindextype>(0, j - 1); i <= std::min(c->blocks - 1, j + 1); ++i) {
                    const double* block = blockOf(c, i, j) + col * n;
                    for (sunindextype row = 0; row < n; ++row) {
                        if (block[row] != 0.0) visit(i * n + row, block[row], j * n + col);
                    }
                }
            }
        }
    };
    sunindextype nonzeros = 0;
    forEachEntry([&](sunindextype row, double, sunindextype) { nonzeros += row >= 0 ? 1 : 0; });
    SUNMatrix sparse = SUNSparseMatrix(neq, neq, nonzeros, CSC_MAT, ctx);
    sunindextype* starts = SUNSparseMatrix_IndexPointers(sparse);
    sunindextype* rows = SUNSparseMatrix_IndexValues(sparse);
    double* values = SUNSparseMatrix_Data(sparse);
    sunindextype k = 0;
    forEachEntry([&](sunindextype row, double value, sunindextype column) {
        if (row < 0) {
            starts[column] = k;
            return;
        }
        rows[k] = row;
        values[k++] = value;
    });
    starts[neq] = k;
    return sparse;
}

struct ComparisonTag {
    SolverFiguresTag band, block, klu;
    size_t nonzeros = 0;
};

// Every solver on the block matrix `reference` with right-hand side b; the
// band solver only when `withBand`.
inline ComparisonTag compareSolvers(SUNMatrix reference, N_Vector b, bool withBand, SUNContext ctx)
{
    ComparisonTag out;
    BlockTridiagonalTag* c = blockTridiagonalContent(reference);
    SUNMatrix blocks = newBlockTridiagonalMatrix(c->blocks, c->blockSize, ctx);
    SUNLinearSolver blockSolver = newBlockTridiagonalSolver(blocks, 1, ctx);
    out.block = timeSolver(blockSolver, blocks, [&] { SUNMatCopy(reference, blocks); }, reference, b);
    SUNLinSolFree(blockSolver);
    SUNMatDestroy(blocks);

    if (withBand) {
        SUNMatrix original = bandFromBlocks(reference, ctx);
        SUNMatrix band = SUNMatClone(original);
        SUNLinearSolver bandSolver = newRowScaledBandSolver(b, band, ctx);
        out.band = timeSolver(bandSolver, band, [&] { SUNMatCopy(original, band); }, reference, b);
        SUNLinSolFree(bandSolver);
        SUNMatDestroy(band);
        SUNMatDestroy(original);
    }

    // KLU factors into its own storage: the matrix needs no refill. Its
    // first setup orders, analyses and factors; later ones refactor on the
    // same pivot order (re-pivoting only when the condition estimate drops).
    SUNMatrix sparse = sparseFromBlocks(reference, ctx);
    out.nonzeros = static_cast<size_t>(SUNSparseMatrix_NNZ(sparse));
    SUNLinearSolver klu = SUNLinSol_KLU(b, sparse, ctx);
    // AMD: on these matrices with full temperature and position rows it
    // fills in far less than SUNDIALS' preset COLAMD (1268 species without
    // third bodies: a refactorisation in 1/100 of the time).
    SUNLinSol_KLUSetOrdering(klu, 0);
    out.klu = timeSolver(klu, sparse, [] {}, reference, b);
    SUNLinSolFree(klu);
    SUNMatDestroy(sparse);
    return out;
}

struct ThreadFiguresTag {
    int threads = 1;
    size_t parts = 1;                    // of the partitioned form; 2: the two-ended form
    double factor = 1e300, solve = 1e300; // us, best over the rounds
};

// The block solver's setup and solve on each of `threads`, timed in turns
// over at least `rounds` rounds and a second of setups: in each round and
// for each thread count, one untimed setup and solve (a team that follows
// a smaller one starts its threads again), then one timed setup and the
// best of five timed solves. The best of each over the rounds: the machine
// may be shared.
inline std::vector<ThreadFiguresTag> timeBlockThreads(SUNMatrix reference, N_Vector b,
                                                      const std::vector<int>& threads, int rounds,
                                                      SUNContext ctx)
{
    using Clock = std::chrono::steady_clock;
    const auto microsecondsOf = [](auto&& body) {
        const auto start = Clock::now();
        body();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    BlockTridiagonalTag* c = blockTridiagonalContent(reference);
    SUNMatrix blocks = newBlockTridiagonalMatrix(c->blocks, c->blockSize, ctx);
    N_Vector x = N_VClone(b);
    std::vector<SUNLinearSolver> solvers;
    std::vector<ThreadFiguresTag> out;
    for (int t : threads) {
        solvers.push_back(newBlockTridiagonalSolver(blocks, t, ctx));
        SUNLinSolInitialize(solvers.back());
        ThreadFiguresTag f;
        f.threads = t;
        const size_t separators = blockSolverSeparators(c->blocks, t).size();
        f.parts = separators == 1 ? 2 : separators + 1;
        out.push_back(f);
    }
    double spent = 0.0;
    for (int round = 0; round < rounds || spent < 1e6; ++round) {
        for (size_t k = 0; k < solvers.size(); ++k) {
            SUNLinearSolver S = solvers[k];
            SUNMatCopy(reference, blocks);
            SUNLinSolSetup(S, blocks);
            SUNLinSolSolve(S, blocks, x, b, 0.0);
            SUNMatCopy(reference, blocks);
            const double factor = microsecondsOf([&] { SUNLinSolSetup(S, blocks); });
            out[k].factor = std::min(out[k].factor, factor);
            spent += factor;
            for (int repeat = 0; repeat < 5; ++repeat) {
                out[k].solve = std::min(out[k].solve, microsecondsOf([&] { SUNLinSolSolve(S, blocks, x, b, 0.0); }));
            }
        }
    }
    for (SUNLinearSolver S : solvers) SUNLinSolFree(S);
    N_VDestroy(x);
    SUNMatDestroy(blocks);
    return out;
}

inline void printThreadRows(const std::vector<ThreadFiguresTag>& figures)
{
    std::printf("%-34s", "block solver on threads");
    for (const ThreadFiguresTag& f : figures) std::printf(" %8d thr", f.threads);
    std::printf("    (parts:");
    for (const ThreadFiguresTag& f : figures) std::printf(" %zu", f.parts);
    std::printf(")\n");
    const auto row = [&](const char* label, double ThreadFiguresTag::*field) {
        std::printf("%-34s", label);
        for (const ThreadFiguresTag& f : figures) std::printf(" %9.1f us", f.*field);
        std::printf("    speed-up over %d thread:", figures.front().threads);
        for (size_t k = 1; k < figures.size(); ++k) {
            std::printf(" %.2f", figures.front().*field / figures[k].*field);
        }
        std::printf("\n");
    };
    row("  factor", &ThreadFiguresTag::factor);
    row("  solve", &ThreadFiguresTag::solve);
}

inline void printHeader()
{
    std::printf("%-34s %11s %11s %11s %8s %8s %11s %8s %8s  %s\n", "", "band", "block", "KLU",
                "band/", "KLU/", "KLU first", "", "", "row residual");
    std::printf("%-34s %11s %11s %11s %8s %8s %11s %8s %8s  %s\n", "", "us", "us", "us", "block",
                "block", "factor us", "", "", "band / block / KLU");
}

inline void printRows(const std::string& label, const ComparisonTag& c, sunindextype blocks)
{
    auto cell = [](const SolverFiguresTag& f, double v) {
        char text[32];
        if (f.measured) std::snprintf(text, sizeof text, "%11.1f", v);
        else std::snprintf(text, sizeof text, "%11s", "-");
        return std::string(text);
    };
    auto ratio = [](const SolverFiguresTag& f, double v, double block) {
        char text[32];
        if (f.measured) std::snprintf(text, sizeof text, "%8.2f", v / block);
        else std::snprintf(text, sizeof text, "%8s", "-");
        return std::string(text);
    };
    std::printf("%-34s %s %s %s %s %s %11.1f %17s  %.1e / %.1e / %.1e\n", (label + " factor").c_str(),
                cell(c.band, c.band.factor).c_str(), cell(c.block, c.block.factor).c_str(),
                cell(c.klu, c.klu.factor).c_str(), ratio(c.band, c.band.factor, c.block.factor).c_str(),
                ratio(c.klu, c.klu.factor, c.block.factor).c_str(), c.klu.firstFactor, "",
                c.band.rowResidual, c.block.rowResidual, c.klu.rowResidual);
    std::printf("%-34s %s %s %s %s %s\n", (label + " solve").c_str(), cell(c.band, c.band.solve).c_str(),
                cell(c.block, c.block.solve).c_str(), cell(c.klu, c.klu.solve).c_str(),
                ratio(c.band, c.band.solve, c.block.solve).c_str(),
                ratio(c.klu, c.klu.solve, c.block.solve).c_str());
    std::printf("%-34s %s %s %s   (per point; KLU on %zu nonzeros, %.0f per point)\n",
                (label + " factor per point").c_str(), cell(c.band, c.band.factor / double(blocks)).c_str(),
                cell(c.block, c.block.factor / double(blocks)).c_str(),
                cell(c.klu, c.klu.factor / double(blocks)).c_str(), c.nonzeros,
                double(c.nonzeros) / double(blocks));
}

// Which net production rates read which species: rates at 1500 K with every
// species present, the density held, one mass fraction raised at a time; a
// rate that does not read it comes out bit for bit the same. Third bodies
// and falloff make every species a reader's column. nsp x nsp, row-major.
inline std::vector<char> kineticsPattern(chem::IdealGasMix& gas)
{
    const size_t nsp = gas.nSpecies();
    std::vector<double> x(nsp, 1.0 / double(nsp)), y(nsp), base(nsp), rates(nsp);
    gas.setState_TPX(1500.0, 101325.0, x.data());
    gas.getMassFractions(y.data());
    gas.getNetProductionRates(base.data());
    std::vector<char> pattern(nsp * nsp, 0);
    for (size_t j = 0; j < nsp; ++j) {
        const double saved = y[j];
        y[j] *= 1.0 + 1e-6;
        gas.setMassFractions_NoNorm(y.data());
        gas.getNetProductionRates(rates.data());
        for (size_t k = 0; k < nsp; ++k) pattern[k * nsp + j] = rates[k] != base[k] || k == j;
        y[j] = saved;
    }
    return pattern;
}

// The same without the third-body and falloff concentrations: each
// reaction's species read its reactants (by their orders) and, when it is
// reversible, its products.
inline std::vector<char> stoichiometricPattern(const chem::IdealGasMix& gas)
{
    const size_t nsp = gas.nSpecies();
    std::vector<char> pattern(nsp * nsp, 0);
    for (size_t k = 0; k < nsp; ++k) pattern[k * nsp + k] = 1;
    for (const chem::ReactionData& r : gas.mechanism().reactions) {
        std::vector<int> readers, read;
        for (const auto& [k, nu] : r.reactants) readers.push_back(k);
        for (const auto& [k, nu] : r.products) readers.push_back(k);
        for (const auto& [k, order] : r.orders) read.push_back(k);
        if (r.reversible) {
            for (const auto& [k, nu] : r.products) read.push_back(k);
        }
        for (int k : readers) {
            for (int j : read) pattern[size_t(k) * nsp + size_t(j)] = 1;
        }
    }
    return pattern;
}

inline double patternDensity(const std::vector<char>& pattern)
{
    double filled = 0.0;
    for (char p : pattern) filled += p != 0 ? 1.0 : 0.0;
    return filled / double(pattern.size());
}

// A block-tridiagonal matrix laid out as the model's (position, temperature,
// nsp mass fractions, pressure, mass flow per point) with the couplings an
// analytic Jacobian with frozen transport coefficients has: in the point's
// own block the kinetics pattern among the species, the temperature row and
// column and the position row full, every species row on position,
// pressure and mass flow; towards each neighbour the same species, the
// temperature and the position, the temperature row on every species, and
// the position, pressure and mass-flow chains (the density's dependence on
// every mass fraction at fixed pressure, which fills the species rows of an
// exact Jacobian, is left out). `kinetics`: nsp x nsp, row-major. Random entries in (-1, 1),
// each diagonal entry raised to dominate its row.
inline SUNMatrix kineticsPatternMatrix(const std::vector<char>& kinetics, sunindextype nsp,
                                       sunindextype points, SUNContext ctx)
{
    const sunindextype n = nsp + 4, iR = 0, iT = 1, iY = 2, iP = nsp + 2, iM = nsp + 3;
    SUNMatrix A = newBlockTridiagonalMatrix(points, n, ctx);
    BlockTridiagonalTag* c = blockTridiagonalContent(A);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    auto species = [&](sunindextype k) { return k >= iY && k < iP; };
    auto own = [&](sunindextype r, sunindextype q) {
        if (r == q || r == iT || r == iR) return true;
        if (!species(r)) return false;
        if (q == iR || q == iT || q == iP || q == iM) return true;
        return species(q) && kinetics[static_cast<size_t>((r - iY) * nsp + (q - iY))] != 0;
    };
    auto neighbour = [&](sunindextype r, sunindextype q, bool left) {
        if (r == iP) return q == iP && !left;
        if (r == iM) return q == iM && left;
        if (r == iR) return left && q != iM; // rho A of the point to the left
        if (r == iT) return q != iP && q != iM;
        return q == r || q == iT || q == iR;
    };
    for (sunindextype i = 0; i < points; ++i) {
        for (sunindextype j = std::max<sunindextype>(0, i - 1); j <= std::min(points - 1, i + 1); ++j) {
            double* block = blockOf(c, i, j);
            for (sunindextype q = 0; q < n; ++q) {
                for (sunindextype r = 0; r < n; ++r) {
                    const bool coupled = i == j ? own(r, q) : neighbour(r, q, j < i);
                    if (coupled) block[q * n + r] = entry(rng) + (i == j && r == q ? 3.0 * double(n) : 0.0);
                }
            }
        }
    }
    return A;
}

// The library that provides dgetrf_.
inline std::string lapackLibrary()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&dgetrf_), &info) == 0 || info.dli_fname == nullptr) return "?";
    char resolved[4096];
    return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

struct KernelTimesTag {
    double eigen = 0.0, lapack = 0.0; // us per elimination step
};

// One point of the block elimination on n x n blocks, D = B - A X, LU of D
// with partial pivoting, X = D^-1 C, with Eigen as the block solver does it
// and with LAPACK's dgemm, dgetrf and dgetrs; one thread each.
inline KernelTimesTag eliminationStep(int n)
{
    if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Eigen::MatrixXd A(n, n), B(n, n), C(n, n), X(n, n), D(n, n);
    for (Eigen::MatrixXd* m : {&A, &B, &C, &X}) {
        for (Eigen::Index e = 0; e < m->size(); ++e) m->data()[e] = entry(rng) / n;
    }
    B.diagonal().array() += 3.0;
    KernelTimesTag t;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
    Eigen::MatrixXd right = C;
    t.eigen = microsecondsPerCall([&] { D = B; right = C; }, [&] {
        D.noalias() -= A * X;
        lu.compute(D);
        right = lu.permutationP() * right;
        lu.matrixLU().triangularView<Eigen::UnitLower>().solveInPlace(right);
        lu.matrixLU().triangularView<Eigen::Upper>().solveInPlace(right);
    });
    std::vector<int> pivots(static_cast<size_t>(n));
    const double one = 1.0, minusOne = -1.0;
    int info = 0;
    t.lapack = microsecondsPerCall([&] { D = B; right = C; }, [&] {
        dgemm_("N", "N", &n, &n, &n, &minusOne, A.data(), &n, X.data(), &n, &one, D.data(), &n);
        dgetrf_(&n, &n, D.data(), &n, pivots.data(), &info);
        dgetrs_("N", &n, &n, D.data(), &n, pivots.data(), right.data(), &n, &info);
    });
    return t;
}

} // namespace linearSolverBench
