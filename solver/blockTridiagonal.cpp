// Block-tridiagonal matrix and row-equilibrated block LU (see
// blockTridiagonal.h). Each grid point's rows couple only to its own unknowns
// and to those of its two neighbours, so the Jacobian is block-tridiagonal
// and the block LU (block Thomas algorithm) factors it with dense blocks,
// each pivot block D_i by LU with partial pivoting, in about 5 blockSize^3
// operations per point, where the band LU of half-bandwidth 2 blockSize
// needs some 16.
// The rows are equilibrated first as the band solver does (rowScaledBand.cpp):
// the droplet-surface rows are some twenty orders of magnitude smaller than
// the position and transient rows, and pivots must be chosen among rows of
// comparable size. On two threads the elimination runs from both ends of
// the grid towards the middle (setupTwoEnded), shared with no extra work;
// on more, the grid is cut into parts eliminated side by side
// (setupPartitioned), whose interior parts pay for their independence with
// some 2.7 times the arithmetic per block. The dense kernels are Eigen's,
// single-threaded on each thread:
// residualBench finds them as fast as single-threaded OpenBLAS on the
// example's blocks (1.1 to 1.5 times slower on 57 to 104 unknowns) and three
// to four times faster than the reference LAPACK, and they need no BLAS
// thread pool that would compete with the residual's OpenMP threads.
#include "blockTridiagonal.h"

#include "solver/rowScaledBand.h"
#include "solver/solution.h"

#include <sunmatrix/sunmatrix_band.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Block = Eigen::Map<Eigen::MatrixXd>;
using Segment = Eigen::Map<Eigen::VectorXd>;

BlockTridiagonalTag* contentOf(SUNMatrix A)
{
    return static_cast<BlockTridiagonalTag*>(A->content);
}

sunindextype blockEntries(const BlockTridiagonalTag* c)
{
    return c->blockSize * c->blockSize;
}

Block blockAt(std::vector<double>& blocks, const BlockTridiagonalTag* c, sunindextype i)
{
    return Block(blocks.data() + i * blockEntries(c), c->blockSize, c->blockSize);
}

// ---------------------------------------------------------------------------
// Matrix operations called by SUNDIALS.

SUNMatrix_ID matrixId(SUNMatrix)
{
    return SUNMATRIX_CUSTOM;
}

SUNMatrix cloneMatrix(SUNMatrix A)
{
    const BlockTridiagonalTag* c = contentOf(A);
    return newBlockTridiagonalMatrix(c->blocks, c->blockSize, A->sunctx, c->threads);
}

void destroyMatrix(SUNMatrix A)
{
    if (A == nullptr) return;
    delete contentOf(A);
    A->content = nullptr;
    SUNMatFreeEmpty(A);
}

// IDA zeroes the matrix before every Jacobian: 48 KB per point of the
// example (5.8 MB on 120 points), which one thread writes at the speed of
// its own memory traffic while the others wait, so each thread clears a
// share of the points.
int zeroMatrix(SUNMatrix A)
{
    BlockTridiagonalTag* c = contentOf(A);
    const sunindextype entries = blockEntries(c);
#pragma omp parallel for num_threads(c->threads) schedule(static) if (c->threads > 1)
    for (sunindextype i = 0; i < c->blocks; ++i) {
        for (std::vector<double>* part : {&c->lower, &c->diagonal, &c->upper}) {
            std::fill_n(part->data() + i * entries, entries, 0.0);
        }
    }
    return SUNMAT_SUCCESS;
}

bool sameShape(const BlockTridiagonalTag* a, const BlockTridiagonalTag* b)
{
    return a->blocks == b->blocks && a->blockSize == b->blockSize;
}

int copyMatrix(SUNMatrix A, SUNMatrix B)
{
    if (SUNMatGetID(B) != SUNMATRIX_CUSTOM || !sameShape(contentOf(A), contentOf(B)))
        return SUNMAT_ILL_INPUT;
    *contentOf(B) = *contentOf(A);
    return SUNMAT_SUCCESS;
}

// y = A x.
int multiplyVector(SUNMatrix A, N_Vector x, N_Vector y)
{
    BlockTridiagonalTag* c = contentOf(A);
    const sunindextype n = c->blockSize;
    if (N_VGetLength(x) != c->blocks * n || N_VGetLength(y) != c->blocks * n)
        return SUNMAT_ILL_INPUT;
    double* xs = N_VGetArrayPointer(x);
    double* ys = N_VGetArrayPointer(y);
    for (sunindextype i = 0; i < c->blocks; ++i) {
        Segment out(ys + i * n, n);
        out.noalias() = blockAt(c->diagonal, c, i) * Segment(xs + i * n, n);
        if (i > 0) out.noalias() += blockAt(c->lower, c, i) * Segment(xs + (i - 1) * n, n);
        if (i + 1 < c->blocks) out.noalias() += blockAt(c->upper, c, i) * Segment(xs + (i + 1) * n, n);
    }
    return SUNMAT_SUCCESS;
}

int matrixSpace(SUNMatrix A, long* realWords, long* integerWords)
{
    const BlockTridiagonalTag* c = contentOf(A);
    *realWords = static_cast<long>(3 * c->blocks * blockEntries(c));
    *integerWords = 2;
    return SUNMAT_SUCCESS;
}

// ---------------------------------------------------------------------------
// Linear-solver operations called by SUNDIALS.

struct BlockSolverTag {
    // LU of each pivot block D_i; a separator's slot holds that of its block
    // of the reduced system (partitioned form).
    std::vector<Eigen::PartialPivLU<Eigen::MatrixXd>> pivoted;
    std::vector<double> rowScale; // one power of two per row, from the last setup
    // From blockSolverSeparators: the meeting block of the two-ended form, or
    // the blocks between the parts of the partitioned form.
    std::vector<sunindextype> separators;
    // The partitioned form only (see setupPartitioned):
    std::vector<double> rowFill;      // Q_i of each block of an interior part
    BlockTridiagonalTag reduced;      // the separators' system, then its factors
    std::vector<double> fromRight;    // per separator: what the part to its right takes off its block
    std::vector<double> rhsFromRight; // per separator: the same for its right-hand side, per solve
    std::vector<sunindextype> partFlags; // per part: its first unusable pivot's column, 1-based, or 0
    sunindextype lastFlag = 0;
    int threads = 1; // the team of every parallel region: the run's thread count
};

BlockSolverTag* solverOf(SUNLinearSolver S)
{
    return static_cast<BlockSolverTag*>(S->content);
}

SUNLinearSolver_Type solverType(SUNLinearSolver)
{
    return SUNLINEARSOLVER_DIRECT;
}

SUNLinearSolver_ID solverId(SUNLinearSolver)
{
    return SUNLINEARSOLVER_CUSTOM;
}

int initialize(SUNLinearSolver S)
{
    solverOf(S)->lastFlag = 0;
    return SUNLS_SUCCESS;
}

// Partition of the blocks for three threads or more (see the partitioned
// form below): the cost of an interior part's block over an end part's one,
// by which the interior parts are shorter, and the fewest blocks of a part.
// The arithmetic says 2.7; the extra work is products and triangular solves,
// faster per operation than the block LUs, and on the example's 45 unknowns
// the interior parts of 120 points on four threads took as long as the end
// parts, each timed on its thread, with 2.5.
constexpr double interiorBlockCost = 2.5;
constexpr sunindextype smallestPart = 2;

bool partitioned(const BlockSolverTag* s)
{
    return s->separators.size() > 1;
}

// Runs top() and bottom() on two threads when `threads` allows, else one
// after the other. Neither reads what the other writes. The team has the
// run's full thread count, the others idle: a smaller team makes the OpenMP
// runtime end the surplus threads of its pool and start them again at the
// residual's next region, twice per integrator step (some 800 thread starts
// in a 3 ms run of the example on 4 threads, each with cold caches).
template <class Top, class Bottom>
void onBothEnds(int threads, Top&& top, Bottom&& bottom)
{
    if (threads < 2) {
        top();
        bottom();
        return;
    }
#pragma omp parallel sections num_threads(threads)
    {
#pragma omp section
        top();
#pragma omp section
        bottom();
    }
}

// Scales the rows of blocks first ... last - 1 in place by the power of two of
// each row's largest entry over the three blocks of its point, into `scale`;
// a zero or non-finite row keeps 1.
void equilibrateRows(BlockTridiagonalTag* c, std::vector<double>& scale, sunindextype first,
                     sunindextype last)
{
    const sunindextype n = c->blockSize;
    for (sunindextype i = first; i < last; ++i) {
        double* rowMax = scale.data() + i * n;
        std::fill(rowMax, rowMax + n, 0.0);
        for (std::vector<double>* part : {&c->lower, &c->diagonal, &c->upper}) {
            const double* block = part->data() + i * blockEntries(c);
            for (sunindextype col = 0; col < n; ++col) {
                for (sunindextype row = 0; row < n; ++row) {
                    rowMax[row] = std::max(rowMax[row], std::fabs(block[col * n + row]));
                }
            }
        }
        for (sunindextype row = 0; row < n; ++row) rowMax[row] = rowEquilibrationScale(rowMax[row]);
        const auto rows = Eigen::Map<const Eigen::VectorXd>(rowMax, n).asDiagonal();
        for (std::vector<double>* part : {&c->lower, &c->diagonal, &c->upper}) {
            Block block = blockAt(*part, c, i);
            block = rows * block;
        }
    }
}

// First zero or non-finite pivot of an LU, -1 when every pivot is usable.
sunindextype unusablePivot(const Eigen::PartialPivLU<Eigen::MatrixXd>& lu)
{
    const auto pivots = lu.matrixLU().diagonal();
    for (Eigen::Index k = 0; k < pivots.size(); ++k) {
        if (pivots[k] == 0.0 || !std::isfinite(pivots[k])) return k;
    }
    return -1;
}

// X = D^-1 X in place with D's pivoted LU.
template <class Right>
void solveInPlace(const Eigen::PartialPivLU<Eigen::MatrixXd>& lu, Right&& x)
{
    x = lu.permutationP() * x;
    lu.matrixLU().triangularView<Eigen::UnitLower>().solveInPlace(x);
    lu.matrixLU().triangularView<Eigen::Upper>().solveInPlace(x);
}

// One end of the elimination: `count` blocks from `first` in steps of
// `step` (+1 from the top, -1 from the bottom). Each block's rows couple to
// the eliminated side through `done` and to the rest through `rest` (lower
// and upper from the top, upper and lower from the bottom); `rest` becomes
// D_i^-1 J_i,rest. The flag is the 1-based column of the first unusable
// pivot, 0 while there is none.
struct EndTag {
    sunindextype first, step, count;
    std::vector<double>* done;
    std::vector<double>* rest;
    sunindextype flag = 0;
};

// LU of D_i, in block i's pivot slot: the 1-based column of its first
// unusable pivot, or 0.
sunindextype factorBlock(BlockSolverTag* s, const BlockTridiagonalTag* c, sunindextype i,
                         const Block& d)
{
    s->pivoted[i].compute(d);
    const sunindextype k = unusablePivot(s->pivoted[i]);
    return k < 0 ? 0 : i * c->blockSize + k + 1;
}

// Block step `step` of end e: D_i = J_ii - J_i,done X_done (the eliminated
// neighbour's X), its LU, and X_i = D_i^-1 J_i,rest into `rest`.
void eliminateStep(BlockSolverTag* s, BlockTridiagonalTag* c, EndTag& e, sunindextype step)
{
    const sunindextype i = e.first + e.step * step;
    Block d = blockAt(c->diagonal, c, i);
    if (step > 0) d.noalias() -= blockAt(*e.done, c, i) * blockAt(*e.rest, c, i - e.step);
    e.flag = factorBlock(s, c, i, d);
    if (e.flag == 0) solveInPlace(s->pivoted[i], blockAt(*e.rest, c, i));
}

// All of end e, stopping at its first unusable pivot.
void eliminate(BlockSolverTag* s, BlockTridiagonalTag* c, EndTag& e)
{
    for (sunindextype step = 0; step < e.count && e.flag == 0; ++step) eliminateStep(s, c, e, step);
}

// Block i's segment of a vector.
Segment blockSegment(double* xs, const BlockTridiagonalTag* c, sunindextype i)
{
    return Segment(xs + i * c->blockSize, c->blockSize);
}

// x = the row-scaled b over blocks first ... end - 1.
void scaleRows(const BlockSolverTag* s, const BlockTridiagonalTag* c, double* xs, const double* rhs,
               sunindextype first, sunindextype end)
{
    for (sunindextype j = first * c->blockSize; j < end * c->blockSize; ++j) xs[j] = s->rowScale[j] * rhs[j];
}

// The sweeps of a solve over an end's blocks first ... end - 1, in x,
// which holds the right-hand side where they start. Forward from the top,
// z_i = D_i^-1 (b_i - J_i,i-1 z_i-1) for i = first ... end - 1; from the
// bottom, z_i = D_i^-1 (b_i - J_i,i+1 z_i+1) for i = end - 1 ... first; the
// outermost block of either has no eliminated neighbour. Back from the
// top, x_i = z_i - X_i x_i+1 for i = end - 1 ... first; from the bottom,
// x_i = z_i - Y_i x_i-1 for i = first ... end - 1.
void forwardFromTop(BlockSolverTag* s, BlockTridiagonalTag* c, double* xs, sunindextype first,
                    sunindextype end)
{
    for (sunindextype i = first; i < end; ++i) {
        if (i > first) blockSegment(xs, c, i).noalias() -= blockAt(c->lower, c, i) * blockSegment(xs, c, i - 1);
        solveInPlace(s->pivoted[i], blockSegment(xs, c, i));
    }
}

void forwardFromBottom(BlockSolverTag* s, BlockTridiagonalTag* c, double* xs, sunindextype first,
                       sunindextype end)
{
    for (sunindextype i = end - 1; i >= first; --i) {
        if (i + 1 < end) blockSegment(xs, c, i).noalias() -= blockAt(c->upper, c, i) * blockSegment(xs, c, i + 1);
        solveInPlace(s->pivoted[i], blockSegment(xs, c, i));
    }
}

void backFromTop(BlockTridiagonalTag* c, double* xs, sunindextype first, sunindextype end)
{
    for (sunindextype i = end - 1; i >= first; --i) {
        blockSegment(xs, c, i).noalias() -= blockAt(c->upper, c, i) * blockSegment(xs, c, i + 1);
    }
}

void backFromBottom(BlockTridiagonalTag* c, double* xs, sunindextype first, sunindextype end)
{
    for (sunindextype i = first; i < end; ++i) {
        blockSegment(xs, c, i).noalias() -= blockAt(c->lower, c, i) * blockSegment(xs, c, i - 1);
    }
}

// ---------------------------------------------------------------------------
// The two-ended form (one or two threads).

// The factorisation runs from both ends towards the meeting block k
// (a twisted block LU): from the top,
//   D_0 = J_00,  D_i = J_ii - J_i,i-1 X_i-1,  X_i = D_i^-1 J_i,i+1   (i < k),
// X_i over J_i,i+1; from the bottom (N blocks),
//   D_N-1 = J_N-1,N-1,  D_i = J_ii - J_i,i+1 Y_i+1,  Y_i = D_i^-1 J_i,i-1   (i > k),
// Y_i over J_i,i-1; and D_k = J_kk - J_k,k-1 X_k-1 - J_k,k+1 Y_k+1 last. It
// is the block LU of the points ordered 0 ... k-1, N-1 ... k+1, k, with the
// same operations as the one-ended one. The two ends run on two threads
// when there are two; the operations are the same on one.
// An end stops at its first unusable pivot; the flag is the top's, else the
// bottom's, else the meeting block's.
int setupTwoEnded(BlockSolverTag* s, BlockTridiagonalTag* c)
{
    const sunindextype k = s->separators.front(), last = c->blocks - 1;
    EndTag ends[2] = {{0, 1, k, &c->lower, &c->upper}, {last, -1, last - k, &c->upper, &c->lower}};
    onBothEnds(
        s->threads,
        [&] {
            equilibrateRows(c, s->rowScale, 0, k);
            eliminate(s, c, ends[0]);
        },
        [&] {
            equilibrateRows(c, s->rowScale, k, c->blocks);
            eliminate(s, c, ends[1]);
        });
    s->lastFlag = ends[0].flag != 0 ? ends[0].flag : ends[1].flag;
    if (s->lastFlag != 0) return SUNLS_LUFACT_FAIL;
    Block d = blockAt(c->diagonal, c, k);
    if (k > 0) d.noalias() -= blockAt(c->lower, c, k) * blockAt(c->upper, c, k - 1);
    if (k < last) d.noalias() -= blockAt(c->upper, c, k) * blockAt(c->lower, c, k + 1);
    s->lastFlag = factorBlock(s, c, k, d);
    return s->lastFlag != 0 ? SUNLS_LUFACT_FAIL : SUNLS_SUCCESS;
}

// Forward from both ends: z_i = D_i^-1 (b_i - J_i,i-1 z_i-1) for i < k and
// z_i = D_i^-1 (b_i - J_i,i+1 z_i+1) for i > k; then x_k = D_k^-1 (b_k -
// J_k,k-1 z_k-1 - J_k,k+1 z_k+1); back outwards: x_i = z_i - X_i x_i+1
// (i < k), x_i = z_i - Y_i x_i-1 (i > k); all in x, which starts as the
// scaled b.
void solveTwoEnded(BlockSolverTag* s, BlockTridiagonalTag* c, double* xs, const double* rhs)
{
    const sunindextype k = s->separators.front(), last = c->blocks - 1;
    const auto at = [&](sunindextype i) { return blockSegment(xs, c, i); };
    onBothEnds(
        s->threads,
        [&] {
            scaleRows(s, c, xs, rhs, 0, k);
            forwardFromTop(s, c, xs, 0, k);
        },
        [&] {
            scaleRows(s, c, xs, rhs, k, c->blocks);
            forwardFromBottom(s, c, xs, k + 1, c->blocks);
        });
    if (k > 0) at(k).noalias() -= blockAt(c->lower, c, k) * at(k - 1);
    if (k < last) at(k).noalias() -= blockAt(c->upper, c, k) * at(k + 1);
    solveInPlace(s->pivoted[k], at(k));
    onBothEnds(
        s->threads, [&] { backFromTop(c, xs, 0, k); }, [&] { backFromBottom(c, xs, k + 1, c->blocks); });
}

// ---------------------------------------------------------------------------
// The partitioned form (three threads or more).
//
// The separators s_0 < ... < s_P-2 cut the blocks into P parts; part p lies
// between s_p-1 and s_p (the grid's ends for the first and the last part).
// Each part is eliminated on its own thread with its separators' unknowns
// left standing: the first part from the top and the last from the bottom,
// as the two ends of the two-ended form; an interior part, between
// separators a and b, from its left end, carrying the coupling to x_a:
//   D_a+1 = J_a+1,a+1,  W_a+1 = D_a+1^-1 J_a+1,a,
//   D_i = J_ii - J_i,i-1 X_i-1,  W_i = -D_i^-1 J_i,i-1 W_i-1   (i > a+1),
//   X_i = D_i^-1 J_i,i+1,
// so that x_i = z_i - X_i x_i+1 - W_i x_a; W_i takes D_i's place in the
// diagonal array once D_i's LU is taken. Separator a's row reads x_a+1
// through J_a,a+1 = Q_a+1; with Q_i+1 = -Q_i X_i it is
//   J_a,a+1 x_a+1 = sum_i Q_i z_i - (sum_i Q_i W_i) x_a + Q_b x_b,
// and separator b's row reads x_b-1 = z_b-1 - X_b-1 x_b - W_b-1 x_a. What
// is left is the reduced system of the P-1 separators, block-tridiagonal:
//   R_jj = J_ss - (the parts' terms on each side),
//   R_j,j+1 = Q_b,  R_j+1,j = -J_b,b-1 W_b-1   (the interior part between),
// factored by the one-ended block LU on the calling thread. It is the block
// LU of the blocks ordered part by part and the separators last, with each
// pivot block pivoted on its own as in the two-ended form; the operations
// depend on the number of parts, not on the threads that run them. An
// interior block costs some 2.7 times the arithmetic of an end block (two
// more products and twice the right-hand sides) and 5/3 times its memory in
// a solve; blockSolverSeparators makes the interior parts shorter to match.

// Part p: blocks first ... end - 1.
struct PartTag {
    sunindextype first, end;
};

PartTag partOf(const BlockSolverTag* s, const BlockTridiagonalTag* c, long p)
{
    const std::vector<sunindextype>& separators = s->separators;
    const auto parts = static_cast<long>(separators.size()) + 1;
    return {p == 0 ? 0 : separators[p - 1] + 1, p + 1 == parts ? c->blocks : separators[p]};
}

// Interior part p between separators a = first - 1 and b = end: its
// elimination as above, stopping at its first unusable pivot (its flag,
// else 0); its terms of the reduced system into fromRight (separator a's
// block), the upper block of a and the diagonal and lower blocks of b.
sunindextype eliminateInteriorPart(BlockSolverTag* s, BlockTridiagonalTag* c, long p, PartTag part)
{
    BlockTridiagonalTag* r = &s->reduced;
    const sunindextype b = part.end;
    blockAt(s->rowFill, c, part.first) = blockAt(c->upper, c, part.first - 1);
    Block took = blockAt(s->fromRight, r, p - 1);
    for (sunindextype i = part.first; i < b; ++i) {
        Block d = blockAt(c->diagonal, c, i);
        if (i > part.first) d.noalias() -= blockAt(c->lower, c, i) * blockAt(c->upper, c, i - 1);
        const sunindextype flag = factorBlock(s, c, i, d);
        if (flag != 0) return flag;
        Block w = blockAt(c->diagonal, c, i);
        if (i == part.first) w = blockAt(c->lower, c, i);
        else w.noalias() = -(blockAt(c->lower, c, i) * blockAt(c->diagonal, c, i - 1));
        solveInPlace(s->pivoted[i], w);
        Block x = blockAt(c->upper, c, i);
        solveInPlace(s->pivoted[i], x);
        const Block q = blockAt(s->rowFill, c, i);
        if (i == part.first) took.noalias() = q * w;
        else took.noalias() += q * w;
        Block next = i + 1 < b ? blockAt(s->rowFill, c, i + 1) : blockAt(r->upper, r, p - 1);
        next.noalias() = -(q * x);
    }
    Block d = blockAt(r->diagonal, r, p);
    d = blockAt(c->diagonal, c, b);
    d.noalias() -= blockAt(c->lower, c, b) * blockAt(c->upper, c, b - 1);
    blockAt(r->lower, r, p).noalias() = -(blockAt(c->lower, c, b) * blockAt(c->diagonal, c, b - 1));
    return 0;
}

// Part p's elimination and its terms of the reduced system: the flag of its
// first unusable pivot, else 0.
sunindextype eliminatePart(BlockSolverTag* s, BlockTridiagonalTag* c, long p)
{
    BlockTridiagonalTag* r = &s->reduced;
    const PartTag part = partOf(s, c, p);
    const long last = r->blocks;
    if (p > 0 && p < last) return eliminateInteriorPart(s, c, p, part);
    if (p == 0) {
        EndTag top{0, 1, part.end, &c->lower, &c->upper};
        eliminate(s, c, top);
        if (top.flag != 0) return top.flag;
        const sunindextype k = part.end;
        Block d = blockAt(r->diagonal, r, 0);
        d = blockAt(c->diagonal, c, k);
        d.noalias() -= blockAt(c->lower, c, k) * blockAt(c->upper, c, k - 1);
        return 0;
    }
    EndTag bottom{c->blocks - 1, -1, part.end - part.first, &c->upper, &c->lower};
    eliminate(s, c, bottom);
    if (bottom.flag != 0) return bottom.flag;
    const sunindextype k = part.first - 1;
    blockAt(s->fromRight, r, last - 1).noalias() = blockAt(c->upper, c, k) * blockAt(c->lower, c, k + 1);
    return 0;
}

// The reduced system's one-ended block LU, over R_j,j+1, with each pivot
// block's LU in its separator's slot: the flag of its first unusable pivot.
sunindextype factorReduced(BlockSolverTag* s, const BlockTridiagonalTag* c)
{
    BlockTridiagonalTag* r = &s->reduced;
    for (sunindextype j = 0; j < r->blocks; ++j) {
        const sunindextype k = s->separators[j];
        Block d = blockAt(r->diagonal, r, j);
        d -= blockAt(s->fromRight, r, j);
        if (j > 0) d.noalias() -= blockAt(r->lower, r, j) * blockAt(r->upper, r, j - 1);
        const sunindextype flag = factorBlock(s, c, k, d);
        if (flag != 0) return flag;
        if (j + 1 < r->blocks) solveInPlace(s->pivoted[k], blockAt(r->upper, r, j));
    }
    return 0;
}

// One parallel region: every part equilibrates its rows and its right
// separator's, then (after the barrier, as a part reads its left
// separator's rows) eliminates; the reduced system follows on the calling
// thread. The flag is that of the first part (in grid order) that failed,
// else the reduced system's.
int setupPartitioned(BlockSolverTag* s, BlockTridiagonalTag* c)
{
    const auto parts = static_cast<long>(s->partFlags.size());
#pragma omp parallel num_threads(s->threads)
    {
#pragma omp for schedule(static, 1)
        for (long p = 0; p < parts; ++p) {
            const PartTag part = partOf(s, c, p);
            equilibrateRows(c, s->rowScale, part.first, p + 1 < parts ? part.end + 1 : part.end);
        }
#pragma omp for schedule(static, 1)
        for (long p = 0; p < parts; ++p) s->partFlags[p] = eliminatePart(s, c, p);
    }
    s->lastFlag = 0;
    for (sunindextype flag : s->partFlags) {
        if (flag != 0 && s->lastFlag == 0) s->lastFlag = flag;
    }
    if (s->lastFlag == 0) s->lastFlag = factorReduced(s, c);
    return s->lastFlag != 0 ? SUNLS_LUFACT_FAIL : SUNLS_SUCCESS;
}

// One parallel region: each part scales its rows of b (and its right
// separator's) and runs forward, z as in the two-ended form, leaving its
// terms on the separators' right-hand sides; the calling thread solves the
// reduced system for the separators' x; then each part runs back,
// x_i = z_i - X_i x_i+1 (- W_i x_a in an interior part), or from the bottom
// x_i = z_i - Y_i x_i-1.
void solvePartitioned(BlockSolverTag* s, BlockTridiagonalTag* c, double* xs, const double* rhs)
{
    const sunindextype n = c->blockSize;
    BlockTridiagonalTag* r = &s->reduced;
    const std::vector<sunindextype>& separators = s->separators;
    const auto parts = static_cast<long>(separators.size()) + 1;
    const auto at = [&](sunindextype i) { return blockSegment(xs, c, i); };
    const auto fromRight = [&](long j) { return Segment(s->rhsFromRight.data() + j * n, n); };
#pragma omp parallel num_threads(s->threads)
    {
#pragma omp for schedule(static, 1)
        for (long p = 0; p < parts; ++p) {
            const PartTag part = partOf(s, c, p);
            scaleRows(s, c, xs, rhs, part.first, p + 1 < parts ? part.end + 1 : part.end);
            if (p + 1 == parts) {
                forwardFromBottom(s, c, xs, part.first, part.end);
                fromRight(p - 1).noalias() = blockAt(c->upper, c, part.first - 1) * at(part.first);
                continue;
            }
            forwardFromTop(s, c, xs, part.first, part.end);
            for (sunindextype i = part.first; p > 0 && i < part.end; ++i) {
                if (i == part.first) fromRight(p - 1).noalias() = blockAt(s->rowFill, c, i) * at(i);
                else fromRight(p - 1).noalias() += blockAt(s->rowFill, c, i) * at(i);
            }
            at(part.end).noalias() -= blockAt(c->lower, c, part.end) * at(part.end - 1);
        }
#pragma omp master
        {
            for (sunindextype j = 0; j < r->blocks; ++j) {
                at(separators[j]) -= fromRight(j);
                if (j > 0) at(separators[j]).noalias() -= blockAt(r->lower, r, j) * at(separators[j - 1]);
                solveInPlace(s->pivoted[separators[j]], at(separators[j]));
            }
            for (sunindextype j = r->blocks - 2; j >= 0; --j) {
                at(separators[j]).noalias() -= blockAt(r->upper, r, j) * at(separators[j + 1]);
            }
        }
#pragma omp barrier
#pragma omp for schedule(static, 1)
        for (long p = 0; p < parts; ++p) {
            const PartTag part = partOf(s, c, p);
            if (p + 1 == parts) {
                backFromBottom(c, xs, part.first, part.end);
                continue;
            }
            if (p == 0) {
                backFromTop(c, xs, part.first, part.end);
                continue;
            }
            for (sunindextype i = part.end - 1; i >= part.first; --i) {
                at(i).noalias() -= blockAt(c->upper, c, i) * at(i + 1);
                at(i).noalias() -= blockAt(c->diagonal, c, i) * at(part.first - 1);
            }
        }
    }
}

int setup(SUNLinearSolver S, SUNMatrix A)
{
    BlockSolverTag* s = solverOf(S);
    return partitioned(s) ? setupPartitioned(s, contentOf(A)) : setupTwoEnded(s, contentOf(A));
}

int solve(SUNLinearSolver S, SUNMatrix A, N_Vector x, N_Vector b, sunrealtype)
{
    BlockSolverTag* s = solverOf(S);
    if (partitioned(s)) solvePartitioned(s, contentOf(A), N_VGetArrayPointer(x), N_VGetArrayPointer(b));
    else solveTwoEnded(s, contentOf(A), N_VGetArrayPointer(x), N_VGetArrayPointer(b));
    s->lastFlag = 0;
    return SUNLS_SUCCESS;
}

sunindextype lastFlag(SUNLinearSolver S)
{
    return solverOf(S)->lastFlag;
}

int release(SUNLinearSolver S)
{
    if (S == nullptr) return 0;
    delete solverOf(S);
    S->content = nullptr;
    SUNLinSolFreeEmpty(S);
    return 0;
}

} // namespace

SUNMatrix newBlockTridiagonalMatrix(sunindextype blocks, sunindextype blockSize, SUNContext ctx,
                                    int threads)
{
    if (blocks < 1 || blockSize < 1) return nullptr;
    SUNMatrix A = SUNMatNewEmpty(ctx);
    if (A == nullptr) return nullptr;
    auto* c = new BlockTridiagonalTag;
    c->blocks = blocks;
    c->blockSize = blockSize;
    c->threads = std::max(threads, 1);
    const auto entries = static_cast<size_t>(blocks * blockSize * blockSize);
    c->lower.assign(entries, 0.0);
    c->diagonal.assign(entries, 0.0);
    c->upper.assign(entries, 0.0);
    A->content = c;
    A->ops->getid = matrixId;
    A->ops->clone = cloneMatrix;
    A->ops->destroy = destroyMatrix;
    A->ops->zero = zeroMatrix;
    A->ops->copy = copyMatrix;
    A->ops->matvec = multiplyVector;
    A->ops->space = matrixSpace;
    return A;
}

BlockTridiagonalTag* blockTridiagonalContent(SUNMatrix A)
{
    return contentOf(A);
}

double* blockOf(BlockTridiagonalTag* A, sunindextype rowBlock, sunindextype columnBlock)
{
    if (rowBlock < 0 || rowBlock >= A->blocks || columnBlock < 0 || columnBlock >= A->blocks)
        return nullptr;
    const sunindextype offset = rowBlock * blockEntries(A);
    if (columnBlock == rowBlock) return A->diagonal.data() + offset;
    if (columnBlock == rowBlock - 1) return A->lower.data() + offset;
    if (columnBlock == rowBlock + 1) return A->upper.data() + offset;
    return nullptr;
}

std::vector<sunindextype> blockSolverSeparators(sunindextype blocks, int threads)
{
    for (int parts = threads; parts >= 3; --parts) {
        const int interiors = parts - 2;
        const sunindextype free = blocks - (parts - 1);
        const double end = double(free) / (2.0 + interiors / interiorBlockCost);
        const auto interior = std::max<sunindextype>(smallestPart, std::lround(end / interiorBlockCost));
        const sunindextype top = (free - interiors * interior) / 2;
        if (top < interior) continue;
        std::vector<sunindextype> separators{top};
        for (int p = 1; p + 1 < parts; ++p) separators.push_back(separators.back() + interior + 1);
        return separators;
    }
    return {blocks / 2};
}

SUNLinearSolver newBlockTridiagonalSolver(SUNMatrix A, int threads, SUNContext ctx)
{
    SUNLinearSolver S = SUNLinSolNewEmpty(ctx);
    if (S == nullptr) return nullptr;
    const BlockTridiagonalTag* c = contentOf(A);
    auto* s = new BlockSolverTag;
    s->pivoted.assign(static_cast<size_t>(c->blocks),
                      Eigen::PartialPivLU<Eigen::MatrixXd>(c->blockSize));
    s->rowScale.assign(static_cast<size_t>(c->blocks * c->blockSize), 1.0);
    s->threads = threads;
    s->separators = blockSolverSeparators(c->blocks, threads);
    if (partitioned(s)) {
        const auto separators = static_cast<sunindextype>(s->separators.size());
        s->rowFill.assign(c->lower.size(), 0.0);
        s->reduced.blocks = separators;
        s->reduced.blockSize = c->blockSize;
        for (std::vector<double>* part : {&s->reduced.lower, &s->reduced.diagonal, &s->reduced.upper, &s->fromRight}) {
            part->assign(static_cast<size_t>(separators * blockEntries(c)), 0.0);
        }
        s->rhsFromRight.assign(static_cast<size_t>(separators * c->blockSize), 0.0);
        s->partFlags.assign(s->separators.size() + 1, 0);
    }
    S->content = s;
    S->ops->gettype = solverType;
    S->ops->getid = solverId;
    S->ops->initialize = initialize;
    S->ops->setup = setup;
    S->ops->solve = solve;
    S->ops->lastflag = lastFlag;
    S->ops->free = release;
    return S;
}

EntriesOutsideBlocksTag bandEntriesOutsideBlocks(SUNMatrix band, sunindextype blockSize)
{
    EntriesOutsideBlocksTag found;
    const sunindextype n = SUNBandMatrix_Columns(band);
    const sunindextype upper = SUNBandMatrix_UpperBandwidth(band);
    const sunindextype lower = SUNBandMatrix_LowerBandwidth(band);
    for (sunindextype j = 0; j < n; ++j) {
        const sunindextype last = std::min(n - 1, j + lower);
        for (sunindextype i = std::max<sunindextype>(0, j - upper); i <= last; ++i) {
            const double v = SM_ELEMENT_B(band, i, j);
            if (std::abs(i / blockSize - j / blockSize) <= 1 || v == 0.0) continue;
            ++found.count;
            if (!(std::fabs(v) <= found.largest)) {
                found.largest = std::fabs(v);
                found.row = i;
                found.column = j;
            }
        }
    }
    return found;
}

void copyBandIntoBlocks(SUNMatrix band, SUNMatrix blocks)
{
    BlockTridiagonalTag* c = contentOf(blocks);
    zeroMatrix(blocks);
    const sunindextype n = SUNBandMatrix_Columns(band);
    const sunindextype upper = SUNBandMatrix_UpperBandwidth(band);
    const sunindextype lower = SUNBandMatrix_LowerBandwidth(band);
    const sunindextype size = c->blockSize;
    for (sunindextype j = 0; j < n; ++j) {
        const sunindextype last = std::min(n - 1, j + lower);
        for (sunindextype i = std::max<sunindextype>(0, j - upper); i <= last; ++i) {
            double* block = blockOf(c, i / size, j / size);
            if (block != nullptr) block[(j % size) * size + i % size] = SM_ELEMENT_B(band, i, j);
        }
    }
}

int attachBlockTridiagonalSolver(void* mem, sunindextype blocks, sunindextype blockSize,
                                 IDALsJacFn jacobian, int threads, SUNContext ctx,
                                 SUNMatrix* matrix, SUNLinearSolver* solver)
{
    *matrix = newBlockTridiagonalMatrix(blocks, blockSize, ctx, threads);
    if (*matrix == nullptr) {
        std::fprintf(stderr, "\nSUNDIALS_ERROR: newBlockTridiagonalMatrix() failed - returned NULL pointer\n\n");
        return -1;
    }
    *solver = newBlockTridiagonalSolver(*matrix, threads, ctx);
    if (*solver == nullptr) {
        std::fprintf(stderr, "\nSUNDIALS_ERROR: newBlockTridiagonalSolver() failed - returned NULL pointer\n\n");
        return -1;
    }
    int flag = IDASetLinearSolver(mem, *solver, *matrix);
    if (check_flag(&flag, "IDASetLinearSolver") != 0) return -1;
    flag = IDASetJacFn(mem, jacobian);
    return check_flag(&flag, "IDASetJacFn") != 0 ? -1 : 0;
}
