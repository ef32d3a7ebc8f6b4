// The integrator's vector operations, compiled with the program: the
// OpenMP vectors of solution.cpp get them in place of the library's own.
// Same vector type, content and thread count, and the same values: bit for
// bit those of SUNDIALS' OpenMP vector on one thread, and on more threads
// the same as on one for the element-wise operations.
#pragma once

#include <nvector/nvector_openmp.h>

// Element counts from which an operation runs on the vector's threads;
// shorter vectors run on the calling thread, as a parallel region costs
// about as much as a pass over 10,000 doubles on one thread.
constexpr sunindextype threadedVectorLength = 20000;

// Sets the operations of the OpenMP vector v (and so of its clones, which
// copy them), fused and array operations included. v must come from
// N_VNew_OpenMP or a clone of one.
void setVectorOps(N_Vector v);
