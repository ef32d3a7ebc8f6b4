// The integrator's vector operations, compiled with the program: the
// OpenMP vectors of solution.cpp get them in place of the library's own.
// Same vector type, content and thread count, and the same values: bit for
// bit those of SUNDIALS' OpenMP vector on one thread, and on more threads
// the same as on one for the element-wise operations; the sums (norms, dot
// products) add in an order set by the length and the thread count alone,
// so that a run repeats itself.
#pragma once

#include <nvector/nvector_openmp.h>

// Element count from which an operation runs on the vector's threads;
// shorter vectors run on the calling thread. A pass of a x + b y over
// 5,400 doubles (the example on 120 points) takes as long on one thread as
// on a parallel region of four, over 10,000 a little less on four, and over
// 20,000 half as long (build/vectorBench).
constexpr sunindextype threadedVectorLength = 10000;

// Sets the operations of the OpenMP vector v (and so of its clones, which
// copy them), fused and array operations included. v must come from
// N_VNew_OpenMP or a clone of one.
void setVectorOps(N_Vector v);
