// Block-tridiagonal Jacobian of the integrator (one nvar x nvar block per grid
// point on the diagonal and one towards each neighbour) and its direct solver,
// a row-equilibrated block LU, as a SUNDIALS matrix and linear-solver pair;
// with the check and the copy that carry a band Jacobian into it. For a
// Jacobian routine set with IDASetJacFn; the benchmark and the tests use it too.
#pragma once

#include <ida/ida_ls.h>
#include <sundials/sundials_context.h>
#include <sundials/sundials_linearsolver.h>
#include <sundials/sundials_matrix.h>

#include <cstddef>
#include <vector>

// Content of the matrix. Block i of each array holds, column-major in
// blockSize^2 doubles, the rows of point i against the columns of point
// i - 1 (lower), i (diagonal) and i + 1 (upper); lower block 0 and the last
// upper block lie outside the matrix and stay zero.
struct BlockTridiagonalTag {
    sunindextype blocks = 0;    // grid points
    sunindextype blockSize = 0; // unknowns per point
    int threads = 1;            // the team that zeroes it, the run's thread count
    std::vector<double> lower, diagonal, upper;
};

// A zero matrix of `blocks` blocks of blockSize x blockSize (both at least
// 1), which SUNMatZero clears on `threads` threads; null when SUNDIALS
// cannot create the empty matrix. SUNMatDestroy releases it.
SUNMatrix newBlockTridiagonalMatrix(sunindextype blocks, sunindextype blockSize, SUNContext ctx,
                                    int threads = 1);

// The content of a matrix from newBlockTridiagonalMatrix.
BlockTridiagonalTag* blockTridiagonalContent(SUNMatrix A);

// Start of block (rowBlock, columnBlock) in the content, null when the two
// points are not neighbours or either lies outside the matrix.
double* blockOf(BlockTridiagonalTag* A, sunindextype rowBlock, sunindextype columnBlock);

// Direct solver of J x = b for A (sized from it): every row of J and b is
// scaled by the power of two that brings its largest entry into [1, 2), then
// a block LU (dense LU with partial pivoting of each pivot block once its
// neighbours on the eliminated side are) factors J in place. On one or two
// `threads` it runs from both ends of the grid towards the middle block, the
// two ends on two threads when there are two; the operations do not depend
// on `threads`, nor do the results, bit for bit. On P >= 3 threads the
// blocks are cut into P parts by P - 1 separator blocks
// (blockSolverSeparators), each part eliminated on its own thread, the
// separators' reduced system on the calling thread, then each part's back
// substitution: one parallel region per setup and one per solve, of
// `threads` threads. The operations depend on the number of parts only; the
// results differ from the two-ended form's by round-off. A zero or
// non-finite pivot fails the setup with SUNLS_LUFACT_FAIL (the integrator
// retries with a smaller step); the last flag is then that column, 1-based:
// the first unusable pivot, in elimination order, of the first part in
// grid order that has one, else of the separators' system (the two-ended
// form: of the top end, else of the bottom end, else the middle block's).
// Null when SUNDIALS cannot create the empty solver. SUNLinSolFree releases
// it; A stays the caller's. Called on the master thread, never inside
// another parallel region.
SUNLinearSolver newBlockTridiagonalSolver(SUNMatrix A, int threads, SUNContext ctx);

// The separator blocks of the solver on `blocks` blocks and `threads`
// threads, ascending: one, the middle block blocks / 2 where the two-ended
// form's eliminations meet, on one or two threads or when the grid is too
// short to be cut; else P - 1 for P parts, P the most (up to `threads`)
// for which every part keeps two blocks or more and the two end parts at
// least as many as an interior one. The interior parts, whose blocks cost
// some 2.5 end blocks each (blockTridiagonal.cpp), are that much shorter;
// the end parts take the rest, the bottom one the odd block.
std::vector<sunindextype> blockSolverSeparators(sunindextype blocks, int threads);

// Nonzero entries of a band matrix outside the block-tridiagonal pattern of
// blocks of blockSize: their number and the largest one (by magnitude) with
// its row and column (-1 when there is none).
struct EntriesOutsideBlocksTag {
    size_t count = 0;
    double largest = 0.0;
    sunindextype row = -1, column = -1;
};
EntriesOutsideBlocksTag bandEntriesOutsideBlocks(SUNMatrix band, sunindextype blockSize);

// Writes the entries of `band` that lie in the block pattern into `blocks`
// (same size); the rest of the pattern becomes zero. Entries outside the
// pattern are dropped: check them with bandEntriesOutsideBlocks first.
void copyBandIntoBlocks(SUNMatrix band, SUNMatrix blocks);

// Gives the IDA instance `mem` a block-tridiagonal matrix of `blocks` points
// of blockSize unknowns, the block solver and the Jacobian routine
// `jacobian`, which fills the matrix through blockTridiagonalContent (it
// arrives zeroed); the solver works on `threads` threads, the run's count. The
// matrix and the solver go into their slots as they are created; the caller
// frees them after the integrator. Returns 0, or -1 after the failing call's
// message.
int attachBlockTridiagonalSolver(void* mem, sunindextype blocks, sunindextype blockSize,
                                 IDALsJacFn jacobian, int threads, SUNContext ctx,
                                 SUNMatrix* matrix, SUNLinearSolver* solver);
