// The integrator's vector operations (see vectorOps.h). Debian's SUNDIALS
// vector library is built without optimisation: each pass keeps its index
// and sums on the stack, and IDA's own work on the example's 120 points took
// 0.9 s of a 6.9 s run on one thread, most of it in these loops. Here they
// are plain loops the compiler vectorises, each the operation SUNDIALS
// documents with its rounding: sums in element order, and a x + b y formed
// as SUNDIALS forms it for b = a and b = -a, so that one thread's values
// are SUNDIALS' own bit for bit.
#include "vectorOps.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

double* dataOf(N_Vector v)
{
    return NV_DATA_OMP(v);
}

sunindextype lengthOf(N_Vector v)
{
    return NV_LENGTH_OMP(v);
}

// The threads of an operation on v: its own count from the threaded length on.
int threadsFor(N_Vector v)
{
    return lengthOf(v) >= threadedVectorLength ? std::max(NV_NUM_THREADS_OMP(v), 1) : 1;
}

// f(i) for every element, on the threads of v.
template <class F>
void forEach(N_Vector v, F&& f)
{
    const sunindextype n = lengthOf(v);
    const int threads = threadsFor(v);
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
    for (sunindextype i = 0; i < n; ++i) f(i);
}

// The sum of term(i) in element order on one thread; on more, each thread
// sums its static share in order and the shares add in thread order, so
// the result depends on the thread count only.
template <class Term>
double sumOf(N_Vector v, Term&& term)
{
    const sunindextype n = lengthOf(v);
    const int threads = threadsFor(v);
    if (threads == 1) {
        double sum = 0.0;
        for (sunindextype i = 0; i < n; ++i) sum += term(i);
        return sum;
    }
    std::vector<double> shares(static_cast<size_t>(threads), 0.0);
#pragma omp parallel num_threads(threads)
    {
        double sum = 0.0;
#pragma omp for schedule(static)
        for (sunindextype i = 0; i < n; ++i) sum += term(i);
        shares[static_cast<size_t>(omp_get_thread_num())] = sum;
    }
    double sum = 0.0;
    for (double share : shares) sum += share;
    return sum;
}

// The smallest of `start` and every value(i); the order does not change a
// minimum.
template <class Value>
double minimumOf(N_Vector v, double start, Value&& value)
{
    const sunindextype n = lengthOf(v);
    const int threads = threadsFor(v);
    double least = start;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(min : least) if (threads > 1)
    for (sunindextype i = 0; i < n; ++i) least = std::min(least, value(i));
    return least;
}

// --- Standard operations.

void linearSum(double a, N_Vector x, double b, N_Vector y, N_Vector z)
{
    const double *xs = dataOf(x), *ys = dataOf(y);
    double* zs = dataOf(z);
    if (b == a) {
        forEach(z, [=](sunindextype i) { zs[i] = a * (xs[i] + ys[i]); });
    } else if (b == -a) {
        forEach(z, [=](sunindextype i) { zs[i] = a * (xs[i] - ys[i]); });
    } else {
        forEach(z, [=](sunindextype i) { zs[i] = a * xs[i] + b * ys[i]; });
    }
}

void constant(double c, N_Vector z)
{
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = c; });
}

void product(N_Vector x, N_Vector y, N_Vector z)
{
    const double *xs = dataOf(x), *ys = dataOf(y);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = xs[i] * ys[i]; });
}

void quotient(N_Vector x, N_Vector y, N_Vector z)
{
    const double *xs = dataOf(x), *ys = dataOf(y);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = xs[i] / ys[i]; });
}

void scale(double c, N_Vector x, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = c * xs[i]; });
}

void absolute(N_Vector x, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = std::fabs(xs[i]); });
}

void inverse(N_Vector x, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = 1.0 / xs[i]; });
}

void addConstant(N_Vector x, double b, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = xs[i] + b; });
}

double dotProduct(N_Vector x, N_Vector y)
{
    const double *xs = dataOf(x), *ys = dataOf(y);
    return sumOf(x, [=](sunindextype i) { return xs[i] * ys[i]; });
}

double maxNorm(N_Vector x)
{
    const double* xs = dataOf(x);
    const sunindextype n = lengthOf(x);
    const int threads = threadsFor(x);
    double largest = 0.0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(max : largest) if (threads > 1)
    for (sunindextype i = 0; i < n; ++i) largest = std::max(largest, std::fabs(xs[i]));
    return largest;
}

double weightedSquares(N_Vector x, N_Vector w)
{
    const double *xs = dataOf(x), *ws = dataOf(w);
    return sumOf(x, [=](sunindextype i) {
        const double p = xs[i] * ws[i];
        return p * p;
    });
}

double wrmsNorm(N_Vector x, N_Vector w)
{
    return std::sqrt(weightedSquares(x, w) / static_cast<double>(lengthOf(x)));
}

// Only the elements whose id is positive count, over all n.
double wrmsNormMask(N_Vector x, N_Vector w, N_Vector id)
{
    const double *xs = dataOf(x), *ws = dataOf(w), *ids = dataOf(id);
    const double sum = sumOf(x, [=](sunindextype i) {
        if (ids[i] <= 0.0) return 0.0;
        const double p = xs[i] * ws[i];
        return p * p;
    });
    return std::sqrt(sum / static_cast<double>(lengthOf(x)));
}

double minimum(N_Vector x)
{
    const double* xs = dataOf(x);
    const sunindextype n = lengthOf(x);
    if (n == 0) return DBL_MAX;
    return minimumOf(x, xs[0], [=](sunindextype i) { return xs[i]; });
}

double wl2Norm(N_Vector x, N_Vector w)
{
    return std::sqrt(weightedSquares(x, w));
}

double l1Norm(N_Vector x)
{
    const double* xs = dataOf(x);
    return sumOf(x, [=](sunindextype i) { return std::fabs(xs[i]); });
}

void compare(double c, N_Vector x, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    forEach(z, [=](sunindextype i) { zs[i] = std::fabs(xs[i]) >= c ? 1.0 : 0.0; });
}

// z = 1 / x where x is nonzero (z keeps its value elsewhere); false when
// some x is zero.
booleantype inverseTest(N_Vector x, N_Vector z)
{
    const double* xs = dataOf(x);
    double* zs = dataOf(z);
    const double zeros = sumOf(x, [=](sunindextype i) {
        if (xs[i] == 0.0) return 1.0;
        zs[i] = 1.0 / xs[i];
        return 0.0;
    });
    return zeros == 0.0 ? SUNTRUE : SUNFALSE;
}

// m_i = 1 where x_i breaks constraint c_i (2: x > 0, 1: x >= 0, -1: x <= 0,
// -2: x < 0, 0: none), else 0; true when none is broken.
booleantype constraintMask(N_Vector c, N_Vector x, N_Vector m)
{
    const double *cs = dataOf(c), *xs = dataOf(x);
    double* ms = dataOf(m);
    const double broken = sumOf(x, [=](sunindextype i) {
        const double size = std::fabs(cs[i]), signedValue = xs[i] * cs[i];
        const bool fails = (size > 1.5 && signedValue <= 0.0) || (size > 0.5 && signedValue < 0.0);
        ms[i] = fails ? 1.0 : 0.0;
        return ms[i];
    });
    return broken == 0.0 ? SUNTRUE : SUNFALSE;
}

// The least num_i / denom_i over the nonzero denominators, DBL_MAX when none.
double minQuotient(N_Vector num, N_Vector denom)
{
    const double *ns = dataOf(num), *ds = dataOf(denom);
    return minimumOf(num, DBL_MAX, [=](sunindextype i) { return ds[i] == 0.0 ? DBL_MAX : ns[i] / ds[i]; });
}

// --- Fused operations: one pass over several vectors.

// z = sum_j c_j X_j, each element summed in j order; one or two terms as
// scale and linearSum form them.
int linearCombination(int nv, double* c, N_Vector* X, N_Vector z)
{
    if (nv < 1) return -1;
    if (nv == 1) {
        scale(c[0], X[0], z);
        return 0;
    }
    if (nv == 2) {
        linearSum(c[0], X[0], c[1], X[1], z);
        return 0;
    }
    std::vector<const double*> xs(static_cast<size_t>(nv));
    for (int j = 0; j < nv; ++j) xs[static_cast<size_t>(j)] = dataOf(X[j]);
    double* zs = dataOf(z);
    const double* const* in = xs.data();
    forEach(z, [=](sunindextype i) {
        double sum = c[0] * in[0][i];
        for (int j = 1; j < nv; ++j) sum += c[j] * in[j][i];
        zs[i] = sum;
    });
    return 0;
}

// Z_j = a_j x + Y_j.
int scaleAddMulti(int nv, double* a, N_Vector x, N_Vector* Y, N_Vector* Z)
{
    if (nv < 1) return -1;
    if (nv == 1) {
        linearSum(a[0], x, 1.0, Y[0], Z[0]);
        return 0;
    }
    const double* xs = dataOf(x);
    for (int j = 0; j < nv; ++j) {
        const double* ys = dataOf(Y[j]);
        double* zs = dataOf(Z[j]);
        const double aj = a[j];
        forEach(x, [=](sunindextype i) { zs[i] = aj * xs[i] + ys[i]; });
    }
    return 0;
}

int dotProductMulti(int nv, N_Vector x, N_Vector* Y, double* dots)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) dots[j] = dotProduct(x, Y[j]);
    return 0;
}

// --- Vector array operations, one vector at a time.

int linearSumArray(int nv, double a, N_Vector* X, double b, N_Vector* Y, N_Vector* Z)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) linearSum(a, X[j], b, Y[j], Z[j]);
    return 0;
}

int scaleArray(int nv, double* c, N_Vector* X, N_Vector* Z)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) scale(c[j], X[j], Z[j]);
    return 0;
}

int constantArray(int nv, double c, N_Vector* Z)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) constant(c, Z[j]);
    return 0;
}

int wrmsNormArray(int nv, N_Vector* X, N_Vector* W, double* norms)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) norms[j] = wrmsNorm(X[j], W[j]);
    return 0;
}

int wrmsNormMaskArray(int nv, N_Vector* X, N_Vector* W, N_Vector id, double* norms)
{
    if (nv < 1) return -1;
    for (int j = 0; j < nv; ++j) norms[j] = wrmsNormMask(X[j], W[j], id);
    return 0;
}

// Z_kj = a_k X_j + Y_kj.
int scaleAddMultiArray(int nvec, int nsum, double* a, N_Vector* X, N_Vector** Y, N_Vector** Z)
{
    if (nvec < 1 || nsum < 1) return -1;
    std::vector<N_Vector> ys(static_cast<size_t>(nsum)), zs(static_cast<size_t>(nsum));
    for (int j = 0; j < nvec; ++j) {
        for (int k = 0; k < nsum; ++k) {
            ys[static_cast<size_t>(k)] = Y[k][j];
            zs[static_cast<size_t>(k)] = Z[k][j];
        }
        scaleAddMulti(nsum, a, X[j], ys.data(), zs.data());
    }
    return 0;
}

// Z_j = sum_k c_k X_kj.
int linearCombinationArray(int nvec, int nsum, double* c, N_Vector** X, N_Vector* Z)
{
    if (nvec < 1 || nsum < 1) return -1;
    std::vector<N_Vector> xs(static_cast<size_t>(nsum));
    for (int j = 0; j < nvec; ++j) {
        for (int k = 0; k < nsum; ++k) xs[static_cast<size_t>(k)] = X[k][j];
        linearCombination(nsum, c, xs.data(), Z[j]);
    }
    return 0;
}

} // namespace

void setVectorOps(N_Vector v)
{
    N_Vector_Ops ops = v->ops;
    ops->nvlinearsum = linearSum;
    ops->nvconst = constant;
    ops->nvprod = product;
    ops->nvdiv = quotient;
    ops->nvscale = scale;
    ops->nvabs = absolute;
    ops->nvinv = inverse;
    ops->nvaddconst = addConstant;
    ops->nvdotprod = dotProduct;
    ops->nvmaxnorm = maxNorm;
    ops->nvwrmsnorm = wrmsNorm;
    ops->nvwrmsnormmask = wrmsNormMask;
    ops->nvmin = minimum;
    ops->nvwl2norm = wl2Norm;
    ops->nvl1norm = l1Norm;
    ops->nvcompare = compare;
    ops->nvinvtest = inverseTest;
    ops->nvconstrmask = constraintMask;
    ops->nvminquotient = minQuotient;
    ops->nvlinearcombination = linearCombination;
    ops->nvscaleaddmulti = scaleAddMulti;
    ops->nvdotprodmulti = dotProductMulti;
    ops->nvlinearsumvectorarray = linearSumArray;
    ops->nvscalevectorarray = scaleArray;
    ops->nvconstvectorarray = constantArray;
    ops->nvwrmsnormvectorarray = wrmsNormArray;
    ops->nvwrmsnormmaskvectorarray = wrmsNormMaskArray;
    ops->nvscaleaddmultivectorarray = scaleAddMultiArray;
    ops->nvlinearcombinationvectorarray = linearCombinationArray;
}
