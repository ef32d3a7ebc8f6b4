// Tests of the block-tridiagonal matrix and its block solver: random
// well-conditioned systems (plain and with rows scaled over 24 orders of
// magnitude) against the known solution and the row-equilibrated band solver,
// the same on 3 to 8 threads cut into parts (their layout, against a dense
// LU and one thread; singular blocks in each kind of part), the badly scaled droplet-surface system, the bundled example's Jacobian by
// difference quotients (couplings only between neighbours, and both solvers
// on it), the check of entries outside the block pattern and the band copy,
// singular factorisations, and an integration through IDA with a Jacobian
// routine against the exact solution of a linear system.
#include "solver/blockTridiagonal.h"

#include "solver/UserData.h"
#include "solver/features.h"
#include "solver/rowScaledBand.h"
#include "solver/residue/initialCondition.h"
#include "solver/residue/layout.h"
#include "solver/residue/residual.h"
#include "solver/solution.h"
#include "solverTestSupport.h"

#include <ida/ida.h>
#include <nvector/nvector_openmp.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A dense square matrix, row-major, for building systems and checking them.
struct Dense {
    size_t n = 0;
    std::vector<double> a;
    explicit Dense(size_t size) : n(size), a(size * size, 0.0) {}
    double& operator()(size_t i, size_t j) { return a[i * n + j]; }
    double operator()(size_t i, size_t j) const { return a[i * n + j]; }
};

std::vector<double> times(const Dense& A, const std::vector<double>& x)
{
    std::vector<double> b(A.n, 0.0);
    for (size_t i = 0; i < A.n; ++i) {
        for (size_t j = 0; j < A.n; ++j) b[i] += A(i, j) * x[j];
    }
    return b;
}

// Largest |(A x - b)_i| relative to row i's own scale, max_j |A_ij| max|x|.
double worstRowResidual(const Dense& A, const std::vector<double>& x, const std::vector<double>& b)
{
    double xMax = 0.0;
    for (double v : x) xMax = std::max(xMax, std::fabs(v));
    double worst = 0.0;
    for (size_t i = 0; i < A.n; ++i) {
        double sum = -b[i], rowMax = 0.0;
        for (size_t j = 0; j < A.n; ++j) {
            sum += A(i, j) * x[j];
            rowMax = std::max(rowMax, std::fabs(A(i, j)));
        }
        worst = std::max(worst, std::fabs(sum) / (rowMax * xMax));
    }
    return worst;
}

double largestDifference(const std::vector<double>& x, const std::vector<double>& y)
{
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(x[i] - y[i]));
    return worst;
}

// The two solvers under comparison, both sized for `blocks` points of
// blockSize unknowns; the band as the integrator sets it up (half-bandwidths
// 2 blockSize, capped at neq - 1); the block solver on `threads` threads.
class SolverPair {
public:
    SolverPair(sunindextype blocks, sunindextype blockSize, int threads = 1)
        : n_(blocks * blockSize), blockSize_(blockSize)
    {
        SUNContext_Create(nullptr, &ctx_);
        work_ = N_VNew_OpenMP(n_, 1, ctx_);
        rhs_ = N_VClone(work_);
        blockMatrix_ = newBlockTridiagonalMatrix(blocks, blockSize, ctx_);
        blockSolver_ = newBlockTridiagonalSolver(blockMatrix_, threads, ctx_);
        const sunindextype half = std::min(2 * blockSize, n_ - 1);
        band_ = SUNBandMatrixStorage(n_, half, half, 2 * half, ctx_);
        bandSolver_ = newRowScaledBandSolver(work_, band_, ctx_);
    }
    ~SolverPair()
    {
        SUNLinSolFree(bandSolver_);
        SUNMatDestroy(band_);
        SUNLinSolFree(blockSolver_);
        SUNMatDestroy(blockMatrix_);
        N_VDestroy(rhs_);
        N_VDestroy(work_);
        SUNContext_Free(&ctx_);
    }
    SolverPair(const SolverPair&) = delete;
    SolverPair& operator=(const SolverPair&) = delete;

    // Puts A's entries of the block pattern into the block matrix.
    void fillBlocks(const Dense& A)
    {
        BlockTridiagonalTag* c = blockTridiagonalContent(blockMatrix_);
        SUNMatZero(blockMatrix_);
        for (size_t i = 0; i < A.n; ++i) {
            for (size_t j = 0; j < A.n; ++j) {
                double* block = blockOf(c, i / blockSize_, j / blockSize_);
                if (block != nullptr) block[(j % blockSize_) * blockSize_ + i % blockSize_] = A(i, j);
            }
        }
    }

    // Factors A (its block pattern) and solves A x = b with the block solver.
    std::vector<double> blockSolve(const Dense& A, const std::vector<double>& b)
    {
        fillBlocks(A);
        return solve(blockSolver_, blockMatrix_, b);
    }

    std::vector<double> bandSolve(const Dense& A, const std::vector<double>& b)
    {
        const auto n = static_cast<sunindextype>(A.n);
        const sunindextype half = SUNBandMatrix_UpperBandwidth(band_);
        SUNMatZero(band_);
        for (sunindextype j = 0; j < n; ++j) {
            for (sunindextype i = std::max<sunindextype>(0, j - half); i <= std::min(n - 1, j + half); ++i) {
                SM_ELEMENT_B(band_, i, j) = A(i, j);
            }
        }
        return solve(bandSolver_, band_, b);
    }

    SUNMatrix blockMatrix() const { return blockMatrix_; }
    SUNLinearSolver blockSolver() const { return blockSolver_; }

private:
    std::vector<double> solve(SUNLinearSolver S, SUNMatrix M, const std::vector<double>& b)
    {
        std::copy(b.begin(), b.end(), N_VGetArrayPointer(rhs_));
        EXPECT_EQ(SUNLinSolInitialize(S), SUNLS_SUCCESS);
        EXPECT_EQ(SUNLinSolSetup(S, M), SUNLS_SUCCESS);
        EXPECT_EQ(SUNLinSolSolve(S, M, work_, rhs_, 0.0), SUNLS_SUCCESS);
        const double* x = N_VGetArrayPointer(work_);
        return std::vector<double>(x, x + n_);
    }

    sunindextype n_, blockSize_;
    SUNContext ctx_ = nullptr;
    N_Vector work_ = nullptr, rhs_ = nullptr;
    SUNMatrix blockMatrix_ = nullptr, band_ = nullptr;
    SUNLinearSolver blockSolver_ = nullptr, bandSolver_ = nullptr;
};

struct RandomCase {
    sunindextype blocks, blockSize;
    int rowDecades; // rows scaled by 10^k, k drawn from [-rowDecades, rowDecades]
};

std::ostream& operator<<(std::ostream& out, const RandomCase& c)
{
    return out << c.blocks << " blocks of " << c.blockSize << ", rows over 1e+-" << c.rowDecades;
}

// Random entries in (-1, 1) on the block pattern, each diagonal entry raised
// by 4 blockSize: every row dominates its diagonal by at least blockSize
// (row scaling keeps that), so the systems are well conditioned.
Dense randomBlockTridiagonal(const RandomCase& c, std::mt19937& rng)
{
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::uniform_int_distribution<int> decade(-c.rowDecades, c.rowDecades);
    const auto size = static_cast<size_t>(c.blockSize);
    Dense A(static_cast<size_t>(c.blocks) * size);
    for (size_t i = 0; i < A.n; ++i) {
        const double rowScale = std::pow(10.0, decade(rng));
        for (size_t j = 0; j < A.n; ++j) {
            const auto distance = static_cast<long>(i / size) - static_cast<long>(j / size);
            if (std::labs(distance) > 1) continue;
            A(i, j) = rowScale * (entry(rng) + (i == j ? 4.0 * double(size) : 0.0));
        }
    }
    return A;
}

class RandomSystems : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomSystems, BlockSolverMatchesTheKnownSolutionAndTheBandSolver)
{
    const RandomCase c = GetParam();
    std::mt19937 rng(7);
    const Dense A = randomBlockTridiagonal(c, rng);
    std::vector<double> xTrue(A.n);
    for (size_t j = 0; j < A.n; ++j) xTrue[j] = 1.0 / (3.0 + double(j));
    const std::vector<double> b = times(A, xTrue);

    SolverPair solvers(c.blocks, c.blockSize);
    const std::vector<double> x = solvers.blockSolve(A, b);
    const std::vector<double> xBand = solvers.bandSolve(A, b);
    // Condition number below 10 after the equilibration (diagonal dominance
    // by blockSize against row sums of at most 7 blockSize), and partial
    // pivoting is backward stable: the error stays within a few eps of
    // max|x| = 1/3.
    EXPECT_LT(largestDifference(x, xTrue), 1e-15);
    EXPECT_LT(largestDifference(x, xBand), 1e-15);
    // Each row to some ten eps of its own size, whatever its scale; without
    // the equilibration the rows scaled by 1e-12 keep only the round-off of
    // those scaled by 1e12.
    EXPECT_LT(worstRowResidual(A, x, b), 2e-15);
    // Two threads (also when four are offered to a grid too short to cut
    // into parts) take the two ends of the same elimination: the same
    // operations in the same order, so the same bits. Cut into parts, the
    // solution is as close to the known one (see PartitionedSystems).
    for (int threads : {2, 4}) {
        SolverPair more(c.blocks, c.blockSize, threads);
        const std::vector<double> xMore = more.blockSolve(A, b);
        if (blockSolverSeparators(c.blocks, threads).size() == 1) {
            EXPECT_EQ(xMore, x) << threads << " threads";
        } else {
            EXPECT_LT(largestDifference(xMore, xTrue), 1e-15) << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomSystems,
                         testing::Values(RandomCase{1, 1, 0}, RandomCase{1, 6, 0},
                                         RandomCase{2, 3, 0}, RandomCase{7, 5, 0},
                                         RandomCase{30, 45, 0}, RandomCase{7, 5, 12},
                                         RandomCase{30, 45, 12}));

// ---------------------------------------------------------------------------
// The partitioned form (three threads or more).

// Parts of the layout for `threads`: their first and one-past-last blocks.
std::vector<std::pair<sunindextype, sunindextype>> partsOf(sunindextype blocks, int threads)
{
    const std::vector<sunindextype> separators = blockSolverSeparators(blocks, threads);
    std::vector<std::pair<sunindextype, sunindextype>> parts;
    sunindextype first = 0;
    for (sunindextype s : separators) {
        parts.emplace_back(first, s);
        first = s + 1;
    }
    parts.emplace_back(first, blocks);
    return parts;
}

TEST(BlockSolverLayout, PartsKeepTwoBlocksAndTheEndPartsAreTheLongest)
{
    for (int threads : {3, 4, 5, 8}) {
        // Every part needs two blocks: P parts and P - 1 separators need
        // 3 P - 1 blocks, and one fewer block gives fewer parts.
        const auto smallest = static_cast<sunindextype>(3 * threads - 1);
        EXPECT_EQ(partsOf(smallest, threads).size(), size_t(threads)) << threads << " threads";
        EXPECT_LT(partsOf(smallest - 1, threads).size(), size_t(threads)) << threads << " threads";
        for (sunindextype blocks = 1; blocks <= 130; ++blocks) {
            const auto parts = partsOf(blocks, threads);
            if (parts.size() <= 2) {
                // The two-ended form: its meeting block in the middle.
                EXPECT_EQ(blockSolverSeparators(blocks, threads), std::vector<sunindextype>{blocks / 2});
                EXPECT_LT(blocks, smallest) << threads << " threads";
                continue;
            }
            EXPECT_LE(parts.size(), size_t(threads));
            const sunindextype top = parts.front().second - parts.front().first;
            const sunindextype bottom = parts.back().second - parts.back().first;
            EXPECT_TRUE(bottom == top || bottom == top + 1) << blocks << " blocks, " << threads << " threads";
            for (size_t p = 1; p + 1 < parts.size(); ++p) {
                const sunindextype length = parts[p].second - parts[p].first;
                EXPECT_GE(length, 2) << blocks << " blocks, " << threads << " threads, part " << p;
                EXPECT_LE(length, top) << blocks << " blocks, " << threads << " threads, part " << p;
            }
        }
    }
    // The example's 120 points on four threads: interior parts some 2.5
    // times shorter than the end parts, which they match in arithmetic.
    const auto parts = partsOf(120, 4);
    ASSERT_EQ(parts.size(), 4u);
    const double ratio = double(parts[0].second - parts[0].first) / double(parts[1].second - parts[1].first);
    EXPECT_GT(ratio, 2.0);
    EXPECT_LT(ratio, 3.0);
}

struct PartitionedCase {
    int threads;
    sunindextype blocks, blockSize;
    int rowDecades; // as in RandomCase
};

std::ostream& operator<<(std::ostream& out, const PartitionedCase& c)
{
    return out << c.threads << " threads, " << c.blocks << " blocks of " << c.blockSize << ", rows over 1e+-"
               << c.rowDecades;
}

class PartitionedSystems : public testing::TestWithParam<PartitionedCase> {};

TEST_P(PartitionedSystems, MatchDenseLUAndOneThread)
{
    const PartitionedCase c = GetParam();
    ASSERT_EQ(partsOf(c.blocks, c.threads).size(), size_t(c.threads)); // the case is cut into its parts
    std::mt19937 rng(13);
    const Dense A = randomBlockTridiagonal({c.blocks, c.blockSize, c.rowDecades}, rng);
    std::vector<double> xTrue(A.n);
    for (size_t j = 0; j < A.n; ++j) xTrue[j] = 1.0 / (3.0 + double(j));
    const std::vector<double> b = times(A, xTrue);

    // The reference: Eigen's dense LU with partial pivoting of the rows
    // scaled by powers of two (exact), largest entry of each in [1, 2).
    const auto n = static_cast<Eigen::Index>(A.n);
    Eigen::MatrixXd dense(n, n);
    Eigen::VectorXd rhs(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        double rowMax = 0.0;
        for (Eigen::Index j = 0; j < n; ++j) rowMax = std::max(rowMax, std::fabs(A(i, j)));
        int exponent = 0;
        std::frexp(rowMax, &exponent);
        const double scale = std::ldexp(1.0, 1 - exponent);
        for (Eigen::Index j = 0; j < n; ++j) dense(i, j) = scale * A(i, j);
        rhs[i] = scale * b[i];
    }
    const Eigen::VectorXd xDense = dense.partialPivLu().solve(rhs);

    SolverPair parts(c.blocks, c.blockSize, c.threads);
    const std::vector<double> x = parts.blockSolve(A, b);
    SolverPair one(c.blocks, c.blockSize, 1);
    const std::vector<double> xOne = one.blockSolve(A, b);
    // As in RandomSystems: condition below 10 after the equilibration and
    // a backward-stable elimination (the partitioned one is the block LU of
    // the blocks reordered, separators last, each pivot block pivoted), so
    // each solution lies within a few eps of max|x| = 1/3 of the true one,
    // and two of them within the sum of two such errors.
    EXPECT_LT(largestDifference(x, xTrue), 1e-15);
    EXPECT_LT(largestDifference(x, std::vector<double>(xDense.data(), xDense.data() + n)), 2e-15);
    EXPECT_LT(largestDifference(x, xOne), 2e-15);
    EXPECT_LT(worstRowResidual(A, x, b), 2e-15); // each row to some ten eps of its own size
    // The operations depend on the parts, not on the threads running them:
    // more threads than parts give the same bits.
    SolverPair more(c.blocks, c.blockSize, c.threads + 1);
    if (partsOf(c.blocks, c.threads + 1).size() == size_t(c.threads)) {
        EXPECT_EQ(more.blockSolve(A, b), x);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartitionedSystems,
    testing::Values(PartitionedCase{3, 8, 5, 0}, PartitionedCase{3, 8, 5, 12}, PartitionedCase{3, 19, 4, 12},
                    PartitionedCase{3, 40, 6, 0}, PartitionedCase{4, 11, 5, 0}, PartitionedCase{4, 11, 5, 12},
                    PartitionedCase{4, 25, 3, 12}, PartitionedCase{4, 40, 6, 12}, PartitionedCase{5, 14, 5, 12},
                    PartitionedCase{5, 40, 4, 0}, PartitionedCase{8, 23, 5, 0}, PartitionedCase{8, 23, 5, 12},
                    PartitionedCase{8, 40, 6, 12}, PartitionedCase{4, 20, 45, 12}));

// The droplet-surface rows of the residual are mass flows per steradian
// (coefficients near 1e-9) next to rows with coefficients of 1e12 and more;
// row 0 couples its two unknowns as the surface mass-fraction rows do. A
// block LU without row scaling pivots on row 1 and leaves row 0 with an
// error of 1e-4 of its scale.
TEST(BlockSolver, HoldsEveryRowOfABadlyScaledSurfaceSystem)
{
    const sunindextype blocks = 6, blockSize = 7;
    Dense A(blocks * blockSize);
    for (size_t i = 0; i < A.n; ++i) A(i, i) = 1.0;
    A(0, 0) = 6.5e-9; // surface row: Y_0 mdot + A j(Y_0, Y_1)
    A(0, 1) = -5.1e-9;
    A(1, 0) = 1.0; // neighbour row with a large coefficient
    A(1, 1) = 1e12;
    A(2, 1) = 3.0;
    A(9, 2) = 1e8; // a row of point 1 on point 0
    std::vector<double> xTrue(A.n);
    for (size_t j = 0; j < A.n; ++j) xTrue[j] = 1.0 / (3.0 + double(j));
    const std::vector<double> b = times(A, xTrue);

    SolverPair solvers(blocks, blockSize);
    const std::vector<double> x = solvers.blockSolve(A, b);
    EXPECT_LT(worstRowResidual(A, x, b), 1e-15); // round-off of each row's own size
    EXPECT_NEAR(x[0], 1.0 / 3.0, 1e-15);          // condition of the 2x2 surface part near 5
}

// ---------------------------------------------------------------------------
// The bundled example on a few points: its first state with a Stefan flow
// and nonzero rates set everywhere, so that every coupling of the residual
// is active, and its Jacobian dF/dy + cj dF/dy' by one-sided difference
// quotients, one column at a time over the whole residual: a row that does
// not read the perturbed unknown comes out exactly zero.
class ExampleJacobian : public TempDirTest {
protected:
    static constexpr size_t points = 8;
    static constexpr double cj = 1e6; // 1/s, a step of some microseconds

    void SetUp() override
    {
        TempDirTest::SetUp();
        const std::filesystem::path example = PSIFLAME_EXAMPLE_DIR "/heptane-droplet";
        std::ifstream in(example / "input.dat");
        std::ofstream out("input.dat");
        std::string line;
        while (std::getline(in, line)) {
            out << (line.rfind("basePts=", 0) == 0 ? "basePts=" + std::to_string(points) : line) << "\n";
        }
        out.close();
        for (const char* file : {"initialCondition.dat", "heptane-skeletal.yaml"}) {
            std::filesystem::copy_file(example / file, file);
        }
        ASSERT_EQ(SUNContext_Create(nullptr, &ctx_), 0);
        FILE* input = std::fopen("input.dat", "r");
        ASSERT_NE(input, nullptr);
        startCapture();
        data_ = allocateUserData(input, &psiflameFeatures);
        std::fclose(input);
        int status = -1;
        if (data_ != nullptr) {
            id_ = N_VNew_OpenMP(static_cast<sunindextype>(data_->neq), 1, ctx_);
            y_ = N_VClone(id_);
            ydot_ = N_VClone(id_);
            N_VConst(0.0, y_);
            N_VConst(0.0, ydot_);
            setAlgebraicVariables(&id_, data_);
            if (checkModelSetup(data_) == 0) status = setInitialCondition(&y_, &ydot_, data_);
        }
        endCapture();
        ASSERT_NE(data_, nullptr);
        ASSERT_EQ(status, 0);
        const size_t nvar = data_->nvar;
        double* y = N_VGetArrayPointer(y_);
        double* ydot = N_VGetArrayPointer(ydot_);
        for (size_t i = 0; i < points; ++i) {
            y[i * nvar + data_->indexMdot] = 2e-9; // kg/s, the order of the Stefan flow
            for (size_t k = 0; k < nvar; ++k) ydot[i * nvar + k] = 1e-3 * (1.0 + double(k % 3));
        }
        state_.assign(y, y + data_->neq);
        rates_.assign(ydot, ydot + data_->neq);
        residual_.resize(data_->neq);
        ASSERT_EQ(residueArrays(0.0, state_.data(), rates_.data(), residual_.data(), data_), 0);
        jacobian_ = columnDifferenceQuotients();
    }

    void TearDown() override
    {
        for (N_Vector* v : {&id_, &y_, &ydot_}) {
            if (*v != nullptr) N_VDestroy(*v);
        }
        if (ctx_ != nullptr) SUNContext_Free(&ctx_);
        startCapture();
        freeUserData(data_);
        endCapture();
        TempDirTest::TearDown();
    }

    // Column j from perturbing y_j by h and y'_j by cj h, as IDA's difference
    // quotients do, with h = sqrt(eps) |y_j| or the error-weight scale.
    Dense columnDifferenceQuotients()
    {
        std::vector<double> atol(data_->neq);
        fillTolerances(data_, configuredTolerances(data_), atol.data());
        const double root = std::sqrt(std::numeric_limits<double>::epsilon());
        Dense J(data_->neq);
        std::vector<double> y = state_, ydot = rates_, perturbed(data_->neq);
        for (size_t j = 0; j < data_->neq; ++j) {
            const double h = std::max(root * std::fabs(y[j]),
                                      data_->relativeTolerance * std::fabs(y[j]) + atol[j]);
            y[j] += h;
            ydot[j] += cj * h;
            EXPECT_EQ(residueArrays(0.0, y.data(), ydot.data(), perturbed.data(), data_), 0);
            y[j] = state_[j];
            ydot[j] = rates_[j];
            for (size_t i = 0; i < data_->neq; ++i) J(i, j) = (perturbed[i] - residual_[i]) / h;
        }
        return J;
    }

    SUNContext ctx_ = nullptr;
    UserDataTag* data_ = nullptr;
    N_Vector id_ = nullptr, y_ = nullptr, ydot_ = nullptr;
    std::vector<double> state_, rates_, residual_;
    Dense jacobian_{0};
};

TEST_F(ExampleJacobian, EveryPointCouplesOnlyToItsNeighbours)
{
    const size_t nvar = data_->nvar;
    size_t outside = 0, neighbour = 0, widest = 0;
    for (size_t i = 0; i < jacobian_.n; ++i) {
        for (size_t j = 0; j < jacobian_.n; ++j) {
            if (jacobian_(i, j) == 0.0) continue;
            const size_t distance = i > j ? i - j : j - i;
            widest = std::max(widest, distance);
            const size_t blockDistance = i / nvar > j / nvar ? i / nvar - j / nvar : j / nvar - i / nvar;
            if (blockDistance > 1) ++outside;
            if (blockDistance == 1) ++neighbour;
        }
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(neighbour, 0u); // the neighbour blocks are needed: not block-diagonal
    // Within a half-bandwidth of 2 nvar - 1, one below the integrator's band.
    EXPECT_LT(widest, 2 * nvar);
}

TEST_F(ExampleJacobian, BlockAndBandSolversGiveTheSameNewtonCorrection)
{
    std::vector<double> b(residual_.size());
    for (size_t i = 0; i < b.size(); ++i) b[i] = -residual_[i];
    SolverPair solvers(static_cast<sunindextype>(points), static_cast<sunindextype>(data_->nvar));
    const std::vector<double> x = solvers.blockSolve(jacobian_, b);
    const std::vector<double> xBand = solvers.bandSolve(jacobian_, b);

    // Backward error of each row within some four eps of its own size: the
    // rows span some twenty decades (droplet surface 1e-9, positions 1e13).
    EXPECT_LT(worstRowResidual(jacobian_, x, b), 1e-15);
    EXPECT_LT(worstRowResidual(jacobian_, xBand, b), 1e-15);
    // The corrections agree in the integrator's error weights
    // 1/(rtol |y| + atol), the norm its Newton test reads, far below its
    // convergence threshold of order 0.1 (the two round-offs, amplified by
    // the matrix's condition, differ by some 1e-8 of a weight).
    std::vector<double> atol(data_->neq);
    fillTolerances(data_, configuredTolerances(data_), atol.data());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double weight = 1.0 / (data_->relativeTolerance * std::fabs(state_[i]) + atol[i]);
        worst = std::max(worst, weight * std::fabs(x[i] - xBand[i]));
    }
    EXPECT_LT(worst, 1e-7);
}

// ---------------------------------------------------------------------------
// The pattern check and the band copy.

class BandMatrix : public testing::Test {
protected:
    static constexpr sunindextype blocks = 4, blockSize = 3, n = blocks * blockSize;
    void SetUp() override
    {
        ASSERT_EQ(SUNContext_Create(nullptr, &ctx_), 0);
        band_ = SUNBandMatrix(n, 2 * blockSize, 2 * blockSize, ctx_);
        blocks_ = newBlockTridiagonalMatrix(blocks, blockSize, ctx_);
        ASSERT_NE(band_, nullptr);
        ASSERT_NE(blocks_, nullptr);
    }
    void TearDown() override
    {
        SUNMatDestroy(blocks_);
        SUNMatDestroy(band_);
        SUNContext_Free(&ctx_);
    }
    // Every band entry of the block pattern, each value distinct.
    void fillPattern()
    {
        SUNMatZero(band_);
        for (sunindextype j = 0; j < n; ++j) {
            for (sunindextype i = std::max<sunindextype>(0, j - 2 * blockSize);
                 i <= std::min(n - 1, j + 2 * blockSize); ++i) {
                if (std::abs(i / blockSize - j / blockSize) <= 1) SM_ELEMENT_B(band_, i, j) = 1.0 + i + 0.01 * j;
            }
        }
    }
    SUNContext ctx_ = nullptr;
    SUNMatrix band_ = nullptr, blocks_ = nullptr;
};

TEST_F(BandMatrix, EntriesOutsideTheBlocksAreFoundWithTheLargest)
{
    fillPattern();
    // The pattern's farthest corners, 2 blockSize - 1 from the diagonal, are inside.
    EXPECT_EQ(SM_ELEMENT_B(band_, 0, 2 * blockSize - 1), 1.0 + 0.01 * (2 * blockSize - 1));
    EntriesOutsideBlocksTag none = bandEntriesOutsideBlocks(band_, blockSize);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.row, -1);
    EXPECT_EQ(none.column, -1);

    // Points 0 and 2 are not neighbours: one entry above, two below the diagonal.
    SM_ELEMENT_B(band_, 0, 2 * blockSize) = 1e-30;
    SM_ELEMENT_B(band_, 2 * blockSize, 1) = -3.0;
    SM_ELEMENT_B(band_, 3 * blockSize + 1, blockSize + 2) = 2.0;
    const EntriesOutsideBlocksTag found = bandEntriesOutsideBlocks(band_, blockSize);
    EXPECT_EQ(found.count, 3u);
    EXPECT_EQ(found.largest, 3.0);
    EXPECT_EQ(found.row, 2 * blockSize);
    EXPECT_EQ(found.column, 1);
}

TEST_F(BandMatrix, CopyKeepsThePatternAsTheProductShows)
{
    fillPattern();
    SM_ELEMENT_B(band_, 0, 2 * blockSize) = 5.0; // outside: dropped by the copy
    copyBandIntoBlocks(band_, blocks_);
    SM_ELEMENT_B(band_, 0, 2 * blockSize) = 0.0;

    N_Vector x = N_VNew_OpenMP(n, 1, ctx_);
    N_Vector fromBand = N_VClone(x), fromBlocks = N_VClone(x);
    for (sunindextype j = 0; j < n; ++j) N_VGetArrayPointer(x)[j] = 1.0 / (1.0 + j);
    ASSERT_EQ(SUNMatMatvec(band_, x, fromBand), SUNMAT_SUCCESS);
    ASSERT_EQ(SUNMatMatvec(blocks_, x, fromBlocks), SUNMAT_SUCCESS);
    for (sunindextype i = 0; i < n; ++i) {
        // Same products of the same entries, summed in another order.
        EXPECT_NEAR(N_VGetArrayPointer(fromBlocks)[i], N_VGetArrayPointer(fromBand)[i],
                    1e-14 * std::fabs(N_VGetArrayPointer(fromBand)[i]))
            << "row " << i;
    }
    for (N_Vector v : {x, fromBand, fromBlocks}) N_VDestroy(v);
}

// ---------------------------------------------------------------------------
// Factorisations that cannot succeed report the column and are recoverable.

struct SingularCase {
    const char* what;
    sunindextype row;    // the row made zero, or the entry made not finite
    double value;        // 0: zero row; otherwise the value put on the diagonal
    sunindextype column; // expected last flag: the failing column, 1-based
};

class SingularBlocks : public testing::TestWithParam<SingularCase> {};

TEST_P(SingularBlocks, SetupFailsRecoverablyAtTheColumn)
{
    const SingularCase c = GetParam();
    const sunindextype blocks = 3, blockSize = 4;
    std::mt19937 rng(3);
    Dense A = randomBlockTridiagonal({blocks, blockSize, 0}, rng);
    if (c.value == 0.0) {
        for (size_t j = 0; j < A.n; ++j) A(c.row, j) = 0.0;
    } else {
        A(c.row, c.row) = c.value;
    }
    // The flag names the same column whichever threads run the two ends.
    for (int threads : {1, 4}) {
        SolverPair solvers(blocks, blockSize, threads);
        solvers.fillBlocks(A);
        const int flag = SUNLinSolSetup(solvers.blockSolver(), solvers.blockMatrix());
        EXPECT_EQ(flag, SUNLS_LUFACT_FAIL) << threads << " threads";
        EXPECT_GT(flag, 0); // recoverable: the integrator retries with a smaller step
        EXPECT_EQ(SUNLinSolLastFlag(solvers.blockSolver()), c.column) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingularBlocks,
    testing::Values(SingularCase{"zero last row of point 1", 7, 0.0, 8},
                    SingularCase{"zero last row of point 2", 11, 0.0, 12},
                    SingularCase{"not a number on the first diagonal", 0, std::nan(""), 1}),
    [](const testing::TestParamInfo<SingularCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The same on four threads, cut into four parts: a zero row in an end
// part, an interior part or a separator, and in two places at once.
enum class Where { top, interior, separator, bottom };

struct PlaceTag {
    Where where;
    sunindextype index; // blocks from the grid's end (top, bottom), from the part's start, or the separator
};

struct PartitionedSingularCase {
    const char* what;
    std::vector<PlaceTag> zeroRows; // the last row of each of these blocks made zero
    PlaceTag failing;               // the block whose last column the flag names
};

class PartitionedSingularBlocks : public testing::TestWithParam<PartitionedSingularCase> {};

TEST_P(PartitionedSingularBlocks, SetupFailsAtTheFirstPartsColumn)
{
    const PartitionedSingularCase c = GetParam();
    const sunindextype blocks = 20, blockSize = 4;
    const int threads = 4;
    const std::vector<sunindextype> separators = blockSolverSeparators(blocks, threads);
    ASSERT_EQ(separators.size(), 3u);
    const auto blockOfPlace = [&](PlaceTag p) {
        switch (p.where) {
        case Where::top: return p.index;
        case Where::interior: return separators[0] + 1 + p.index;
        case Where::separator: return separators[size_t(p.index)];
        case Where::bottom: return blocks - 1 - p.index;
        }
        return sunindextype(-1);
    };
    std::mt19937 rng(3);
    Dense A = randomBlockTridiagonal({blocks, blockSize, 0}, rng);
    for (PlaceTag p : c.zeroRows) {
        const auto row = static_cast<size_t>((blockOfPlace(p) + 1) * blockSize - 1);
        for (size_t j = 0; j < A.n; ++j) A(row, j) = 0.0;
    }
    SolverPair solvers(blocks, blockSize, threads);
    solvers.fillBlocks(A);
    const int flag = SUNLinSolSetup(solvers.blockSolver(), solvers.blockMatrix());
    EXPECT_EQ(flag, SUNLS_LUFACT_FAIL);
    // A zero row leaves the pivot block's last pivot zero: partial pivoting
    // takes every other row first.
    EXPECT_EQ(SUNLinSolLastFlag(solvers.blockSolver()), (blockOfPlace(c.failing) + 1) * blockSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionedSingularBlocks,
    testing::Values(
        PartitionedSingularCase{"top part", {{Where::top, 2}}, {Where::top, 2}},
        PartitionedSingularCase{"bottom part next to its separator", {{Where::bottom, 6}}, {Where::bottom, 6}},
        PartitionedSingularCase{"first block of an interior part", {{Where::interior, 0}}, {Where::interior, 0}},
        PartitionedSingularCase{"last block of an interior part", {{Where::interior, 1}}, {Where::interior, 1}},
        PartitionedSingularCase{"middle separator", {{Where::separator, 1}}, {Where::separator, 1}},
        PartitionedSingularCase{"last separator", {{Where::separator, 2}}, {Where::separator, 2}},
        // The bottom part runs upwards: its first failure is the lowest.
        PartitionedSingularCase{"bottom part twice", {{Where::bottom, 4}, {Where::bottom, 1}}, {Where::bottom, 1}},
        // Parts in grid order, the separators after every part.
        PartitionedSingularCase{"interior part before the bottom part",
                                {{Where::bottom, 0}, {Where::interior, 1}}, {Where::interior, 1}},
        PartitionedSingularCase{"separator and bottom part",
                                {{Where::separator, 0}, {Where::bottom, 3}}, {Where::bottom, 3}}),
    [](const testing::TestParamInfo<PartitionedSingularCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---------------------------------------------------------------------------
// Through the integrator: y' + K y = 0 with K symmetric positive definite
// and block-tridiagonal, its Jacobian cj I + K from a Jacobian routine.

struct LinearSystemTag {
    Eigen::MatrixXd K;
    sunindextype blockSize;
};

int linearResidual(sunrealtype, N_Vector y, N_Vector ydot, N_Vector res, void* user)
{
    const auto* s = static_cast<LinearSystemTag*>(user);
    const auto n = static_cast<Eigen::Index>(N_VGetLength(y));
    Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(res), n) =
        Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(ydot), n) +
        s->K * Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(y), n);
    return 0;
}

int linearJacobian(sunrealtype, sunrealtype cj, N_Vector, N_Vector, N_Vector, SUNMatrix J,
                   void* user, N_Vector, N_Vector, N_Vector)
{
    const auto* s = static_cast<LinearSystemTag*>(user);
    BlockTridiagonalTag* c = blockTridiagonalContent(J);
    const sunindextype m = s->blockSize;
    for (Eigen::Index i = 0; i < s->K.rows(); ++i) {
        for (Eigen::Index j = 0; j < s->K.cols(); ++j) {
            double* block = blockOf(c, i / m, j / m);
            if (block != nullptr) block[(j % m) * m + i % m] += s->K(i, j) + (i == j ? cj : 0.0);
        }
    }
    return 0;
}

// A run of the linear system to tEnd on one linear-solver set-up.
struct LinearRunTag {
    Eigen::VectorXd y;
    long steps = 0, jacobians = 0, convergenceFailures = 0;
};

template <class Attach>
LinearRunTag integrateLinearSystem(LinearSystemTag& system, const Eigen::VectorXd& y0, double tEnd,
                                   Attach&& attach)
{
    LinearRunTag run;
    const auto n = static_cast<sunindextype>(y0.size());
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    N_Vector y = N_VNew_OpenMP(n, 1, ctx), ydot = N_VClone(y);
    Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(y), n) = y0;
    Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(ydot), n) = -system.K * y0;
    void* mem = IDACreate(ctx);
    EXPECT_EQ(IDAInit(mem, linearResidual, 0.0, y, ydot), IDA_SUCCESS);
    EXPECT_EQ(IDASStolerances(mem, 1e-8, 1e-10), IDA_SUCCESS);
    EXPECT_EQ(IDASetUserData(mem, &system), IDA_SUCCESS);
    SUNMatrix J = nullptr;
    SUNLinearSolver LS = nullptr;
    EXPECT_EQ(attach(mem, y, ctx, &J, &LS), 0);
    double t = 0.0;
    EXPECT_EQ(IDASolve(mem, tEnd, &t, y, ydot, IDA_NORMAL), IDA_SUCCESS);
    IDAGetNumSteps(mem, &run.steps);
    IDAGetNumJacEvals(mem, &run.jacobians);
    IDAGetNumNonlinSolvConvFails(mem, &run.convergenceFailures);
    run.y = Eigen::Map<Eigen::VectorXd>(N_VGetArrayPointer(y), n);
    IDAFree(&mem);
    SUNLinSolFree(LS);
    SUNMatDestroy(J);
    N_VDestroy(ydot);
    N_VDestroy(y);
    SUNContext_Free(&ctx);
    return run;
}

TEST(BlockSolverInIntegrator, LinearSystemFollowsItsExactSolution)
{
    const sunindextype blocks = 6, blockSize = 3, n = blocks * blockSize;
    LinearSystemTag system{Eigen::MatrixXd::Zero(n, n), blockSize};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (Eigen::Index i = 0; i < n; ++i) {
        // Rates from about 20 to 1e4 per unit time: a stiff system.
        system.K(i, i) = 3.0 * blockSize + std::pow(10.0, 1.0 + 3.0 * double(i) / double(n - 1));
    }
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < i; ++j) {
            // Within a point: entries of order 1; the same unknown of the
            // neighbouring point: a strong exchange, 0.4 of the slower rate
            // (each row still dominates its diagonal: positive definite).
            const Eigen::Index distance = i - j;
            double k = 0.0;
            if (distance < blockSize && i / blockSize == j / blockSize) k = entry(rng);
            if (distance == blockSize) k = -0.4 * std::min(system.K(i, i), system.K(j, j));
            system.K(i, j) = system.K(j, i) = k;
        }
    }
    // Start on the three slowest modes: the steps follow them (cj near 1e3)
    // while the fastest rates reach 1e4, so the coupling blocks weigh in
    // every Newton iteration.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> modes(system.K);
    const Eigen::VectorXd y0 = modes.eigenvectors().leftCols(3).rowwise().sum();
    const double tEnd = 0.05;
    const Eigen::VectorXd exact = modes.eigenvectors() *
                                  (-modes.eigenvalues() * tEnd).array().exp().matrix().asDiagonal() *
                                  modes.eigenvectors().transpose() * y0;

    const LinearRunTag blockRun = integrateLinearSystem(
        system, y0, tEnd, [&](void* mem, N_Vector, SUNContext ctx, SUNMatrix* J, SUNLinearSolver* LS) {
            const int flag = attachBlockTridiagonalSolver(mem, blocks, blockSize, linearJacobian, 1, ctx, J, LS);
            EXPECT_EQ(SUNMatGetID(*J), SUNMATRIX_CUSTOM);
            return flag;
        });
    // The reference: IDA's own band Jacobian by difference quotients.
    const LinearRunTag bandRun = integrateLinearSystem(
        system, y0, tEnd, [&](void* mem, N_Vector y, SUNContext ctx, SUNMatrix* J, SUNLinearSolver* LS) {
            *J = SUNBandMatrix(n, 2 * blockSize, 2 * blockSize, ctx);
            *LS = SUNLinSol_Band(y, *J, ctx);
            return IDASetLinearSolver(mem, *LS, *J);
        });

    EXPECT_GT(blockRun.jacobians, 0);
    EXPECT_EQ(blockRun.convergenceFailures, 0);
    // The routine's Jacobian equals the difference quotients to some 1e-8,
    // so the integrator takes the same decisions: a Jacobian without the
    // coupling blocks takes some 60% more steps here.
    EXPECT_NEAR(double(blockRun.steps), double(bandRun.steps), 0.05 * double(bandRun.steps));
    // The slowest mode has decayed to some 0.5; BDF keeps the global error
    // within a few times the relative tolerance 1e-8 on this smooth decay.
    EXPECT_LT((blockRun.y - exact).cwiseAbs().maxCoeff(), 3e-8);
    EXPECT_LT((bandRun.y - exact).cwiseAbs().maxCoeff(), 3e-8);
}

} // namespace
