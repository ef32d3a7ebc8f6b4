// Solver vectors, integrator set-up and release (see solution.h). The set-up
// follows the order the integrator expects: instance, user data, flags,
// initial state, tolerances, linear algebra, constraints, suppression.
#include "solution.h"

#include "solver/UserData.h"
#include "solver/blockTridiagonal.h"
#include "solver/residue/jacobian.h"
#include "solver/residue/layout.h"
#include "solver/rowScaledBand.h"
#include "solver/vectorOps.h"

#include <ida/ida_ls.h>
#include <sunmatrix/sunmatrix_band.h>

#include <algorithm>
#include <cstdio>

namespace {

// Creates one vector into its slot and fills it; false after the message.
bool createVector(size_t neq, int nThreads, SUNContext ctx, double value, N_Vector* slot)
{
    *slot = N_VNew_OpenMP(static_cast<sunindextype>(neq), nThreads, ctx);
    if (*slot == nullptr) {
        std::puts("Allocation Failed!");
        return false;
    }
    // The program's own operations (vectorOps.h), fused ones included: IDA's
    // predictor and history updates make one pass over several vectors. The
    // integrator's clones inherit them.
    setVectorOps(*slot);
    N_VConst(value, *slot);
    return true;
}

void destroyVector(N_Vector* slot, const char* line)
{
    if (*slot == nullptr) return;
    N_VDestroy_OpenMP(*slot);
    std::puts(line);
}

bool created(const void* handle, const char* name)
{
    if (handle != nullptr) return true;
    std::fprintf(stderr, "\nSUNDIALS_ERROR: %s() failed - returned NULL pointer\n\n", name);
    return false;
}

bool succeeded(int flag, const char* name)
{
    return check_flag(&flag, name) == 0;
}

// Species entries of every point (with setConstraints), then the droplet
// radius of point 0 (without quasiSteady); each group is handed over on its
// own, as the constraint vector grows.
bool applyConstraints(const UserDataTag* data, void* mem, N_Vector constraints)
{
    const UnknownsTag<double> c(N_VGetArrayPointer(constraints), data->nsp);
    if (data->setConstraints != 0) {
        for (size_t i = 0; i < data->npts; ++i) {
            std::fill(c.massFractions(i), c.massFractions(i) + data->nsp, 1.0);
        }
        if (!succeeded(IDASetConstraints(mem, constraints), "IDASetConstraints")) return false;
    }
    if (data->dropletSurface.motion == SurfaceMotion::receding) {
        c.R(0) = 1.0;
        if (!succeeded(IDASetConstraints(mem, constraints), "IDASetConstraints")) return false;
    }
    return true;
}

// Half-bandwidth of the matrix, in unknowns per point: 2 reaches every
// unknown of both neighbouring points.
constexpr size_t bandPointsEachSide = 2;
// Vectors of neq doubles the integrator holds besides the matrix (IDA keeps
// its order-5 history, error weights, predictions and work vectors).
constexpr double integratorVectors = 30.0;

// Band matrix and solver for IDA's own difference-quotient Jacobian. A
// half-bandwidth of 2 nvar is capped at neq - 1 for tiny systems. The solver
// equilibrates the rows before its LU: the residual's rows span some twenty
// orders of magnitude in scale (rowScaledBand.cpp).
bool attachBandSolver(const UserDataTag* data, SUNContext ctx, N_Vector y, IntegratorTag* ig)
{
    const auto neq = static_cast<sunindextype>(data->neq);
    const sunindextype half =
        std::min<sunindextype>(static_cast<sunindextype>(bandPointsEachSide * data->nvar),
                               std::max<sunindextype>(neq - 1, 0));
    ig->matrix = SUNBandMatrixStorage(neq, half, half, 2 * half, ctx);
    if (!created(ig->matrix, "SUNBandMatrix")) return false;
    ig->linearSolver = newRowScaledBandSolver(y, ig->matrix, ctx);
    if (!created(ig->linearSolver, "newRowScaledBandSolver")) return false;
    return succeeded(IDASetLinearSolver(ig->mem, ig->linearSolver, ig->matrix), "IDASetLinearSolver");
}

// The one place that chooses the Jacobian and the linear algebra: the
// point-local Jacobian (jacobian.h) fills the block-tridiagonal matrix of the
// block solver (blockTridiagonal.h); it differentiates the model's residual
// and no other, so every other residual, and jacobian = finiteDifference,
// get the band pair.
bool attachLinearAlgebra(const UserDataTag* data, SUNContext ctx, N_Vector y, IDAResFn residual,
                         IntegratorTag* ig)
{
    if (data->jacobian != JacobianKind::analytic || residual != residue) {
        return attachBandSolver(data, ctx, y, ig);
    }
    return attachBlockTridiagonalSolver(ig->mem, static_cast<sunindextype>(data->npts),
                                        static_cast<sunindextype>(data->nvar), jacobian,
                                        data->nThreads, ctx, &ig->matrix, &ig->linearSolver) == 0;
}

} // namespace

double integratorBytes(double npts, size_t nvar)
{
    // Storage of the lower half, the upper half and its fill-in, the diagonal.
    const double half = static_cast<double>(bandPointsEachSide * nvar);
    const double storedDiagonals = half + 2.0 * half + 1.0;
    const double neq = npts * static_cast<double>(nvar);
    return sizeof(double) * neq * (storedDiagonals + integratorVectors);
}

int allocateSolution(size_t neq, int nThreads, SUNContext ctx, N_Vector* y, N_Vector* ydot,
                     N_Vector* id, N_Vector* res, N_Vector* atolv, N_Vector* constraints)
{
    const bool ok = createVector(neq, nThreads, ctx, 0.0, y) &&
                    createVector(neq, nThreads, ctx, 0.0, ydot) &&
                    createVector(neq, nThreads, ctx, 0.0, id) &&
                    createVector(neq, nThreads, ctx, 1.0, res) &&
                    createVector(neq, nThreads, ctx, 0.0, atolv) &&
                    createVector(neq, nThreads, ctx, 0.0, constraints);
    return ok ? 0 : 1;
}

void freeSolution(N_Vector* y, N_Vector* ydot, N_Vector* res, N_Vector* id, N_Vector* atolv,
                  N_Vector* constraints)
{
    destroyVector(y, "y Destroyed!");
    destroyVector(ydot, "ydot Destroyed!");
    destroyVector(res, "res Destroyed!");
    destroyVector(id, "id Destroyed!");
    destroyVector(atolv, "atolv Destroyed!");
    destroyVector(constraints, "constraints Destroyed!");
    std::puts("\n");
}

int check_flag(const int* flag, const char* name)
{
    if (*flag >= 0) return 0;
    std::fprintf(stderr, "\nSUNDIALS_ERROR: %s() failed with flag = %d\n\n", name, *flag);
    return 1;
}

void fillTolerances(const UserDataTag* data, const PointTolerancesTag& tolerances, double* atol)
{
    const UnknownsTag<double> points(atol, data->nsp);
    for (size_t i = 0; i < data->npts; ++i) {
        points.R(i) = tolerances.radius;
        points.T(i) = tolerances.temperature;
        for (size_t k = 0; k < data->nsp; ++k) {
            points.Y(i, k) = k == data->kBath ? tolerances.bathGas : tolerances.massFraction;
        }
        points.P(i) = tolerances.pressure;
        points.Mdot(i) = tolerances.mdot;
    }
}

PointTolerancesTag configuredTolerances(const UserDataTag* data)
{
    return {data->radiusTolerance,  data->temperatureTolerance, data->massFractionTolerance,
            data->bathGasTolerance, data->pressureTolerance,    data->MdotTolerance};
}

namespace {
constexpr double smallestStep = 1e-20; // s
} // namespace

int setupIntegrator(UserDataTag* data, SUNContext ctx, N_Vector y, N_Vector ydot, N_Vector id,
                    N_Vector atolv, N_Vector constraints, IntegratorTag* integrator,
                    IDAResFn residual)
{
    integrator->mem = IDACreate(ctx);
    void* mem = integrator->mem;
    if (!created(mem, "IDACreate")) return -1;
    if (!succeeded(IDASetUserData(mem, data), "IDASetUserData")) return -1;
    if (!succeeded(IDASetId(mem, id), "IDASetId")) return -1;
    if (!succeeded(IDAInit(mem, residual, data->tNow, y, ydot), "IDAInit")) return -1;
    fillTolerances(data, configuredTolerances(data), N_VGetArrayPointer(atolv));
    if (!succeeded(IDASVtolerances(mem, data->relativeTolerance, atolv), "IDASVtolerances"))
        return -1;
    if (!attachLinearAlgebra(data, ctx, y, residual, integrator)) return -1;
    // Below this step the time no longer advances in double precision for
    // any time of a run; a run that gets there ends through the integrator's
    // failure path instead of stepping on without progress.
    if (!succeeded(IDASetMinStep(mem, smallestStep), "IDASetMinStep")) return -1;
    if (!applyConstraints(data, mem, constraints)) return -1;
    const int flag = IDASetSuppressAlg(mem, data->suppressAlg != 0 ? SUNTRUE : SUNFALSE);
    return check_flag(&flag, "IDASetSuppressAlg") != 0 ? 1 : 0;
}

void freeAtLast(void** mem, N_Vector* y, N_Vector* ydot, N_Vector* res, N_Vector* id,
                N_Vector* atolv, N_Vector* constraints, UserDataTag* data, SUNContext* ctx)
{
    if (mem != nullptr) IDAFree(mem);
    freeSolution(y, ydot, res, id, atolv, constraints);
    freeUserData(data);
    if (ctx != nullptr && *ctx != nullptr) SUNContext_Free(ctx);
}
