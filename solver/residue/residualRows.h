// What the row functions of one residual evaluation share: the evaluation
// record (the arrays through the unknown layout, the mass coordinate, the
// bath-gas and droplet species), the properties of points and faces
// (properties.h), each evaluated once before the rows that read them, and
// the functions that evaluate them. The equations are written in
// residual.h. Included by residual.cpp, jacobian.cpp, dropletSurface.cpp,
// closedInnerEnd.cpp and outerBoundary.cpp only.
#pragma once

#include "layout.h"
#include "properties.h"

#include "solver/UserData.h"

#include "chem/ChemError.h"

#include <omp.h>

#include <cstddef>
#include <exception>

// What every row of one evaluation reads, and the rows it writes.
struct EvalTag {
    UserDataTag* data;
    double t;
    UnknownsTag<const double> y;
    UnknownsTag<const double> ydot;
    UnknownsTag<double> f;   // the residual rows
    const double* psi;       // normalised mass coordinate of the points
    const double* W;         // nsp molecular weights, kg/kmol
    size_t nsp;
    size_t bath;    // bath gas, 0-based species
    size_t droplet; // evaporating species, 0-based
};

// Mass-coordinate distance between points i and j (i > j).
inline double massBetween(const EvalTag& e, size_t i, size_t j)
{
    return (e.psi[i] - e.psi[j]) * e.data->totalMass;
}

// Position row of point j >= 1 over the spacing h = s_j - s_{j-1}: the
// trapezoidal dr = ds / (rho A) (residual.h).
inline void positionRow(const EvalTag& e, size_t j, double h, double rhoALeft, double rhoA)
{
    e.f.R(j) = (e.y.R(j) - e.y.R(j - 1)) / h - 2.0 / (rhoALeft + rhoA);
}

// Mass-flow row of point j >= 1: one mass flow for the whole column.
inline void massFlowRow(const EvalTag& e, size_t j)
{
    e.f.Mdot(j) = e.y.Mdot(j) - e.y.Mdot(j - 1);
}

// Bath-gas row of point j: the point's mass fractions sum to one.
inline void closureRow(const EvalTag& e, size_t j)
{
    const double* Y = e.y.massFractions(j);
    e.f.Y(j, e.bath) = 1.0 - sumWithoutBath(Y, e.nsp, e.bath) - Y[e.bath];
}

// Whether point j's properties include its chemistry (pointProperties) or
// only density and area (endProperties): every interior point, and point 0
// where it closes the column (centre or wall), whose cell reacts and
// conducts like an interior one.
inline bool reactsAt(const UserDataTag* data, size_t j)
{
    if (j + 1 == data->npts) return false;
    return j > 0 || data->innerBoundary != InnerBoundary::droplet;
}

// Terms of point m's energy row that the interior and a closed inner end
// share: q_m = R_u T_m sum_k wdot_k (h_k / R_u T), the ignition source Q_m,
// and the pressure rate the row reads (residual.h).
double heatRelease(const EvalTag& e, size_t m, const PointPropsTag& p);
double ignitionSource(const EvalTag& e, size_t m);
double pressureRateAt(const EvalTag& e, size_t m);

// The faults the threads of onThreads recorded, each set cleared: a
// chemistry fault is printed once per run (as every residual fault), any
// other error always. Returns -1 if any thread met another error, else 1 if
// any met a chemistry fault, else 0.
int reportThreadFaults(UserDataTag* data);

/// @name Properties and rows of one point (residual.cpp)
// Each reads the state of the evaluation record and the chemistry objects it
// is handed (the calling thread's own), and throws chem::ChemError for a
// state the chemistry library rejects.

// The mass fraction Y as the rates of a point see it: Y itself down to
// -reach, below that reach (exp((Y + reach) / reach) - 2), which keeps value
// and slope at -reach and never falls below -2 reach (0 below 0 for a reach
// of 0). Mass action at a negative concentration runs the reactions
// backwards, a negative radical making fuel and taking heat, and chain
// branching multiplies such a pool as it would a real one: in the cool,
// fuel-rich gas beside a droplet it grew from undershoots within the
// tolerance to percents and stalled the integrator. Bounded, a negative
// reactant can only feed a bounded rate.
double reactingMassFraction(double Y, double reach);

// The reach of pointProperties, in units of massFractionTolerance. Newton
// iterates of the bundled example dip to some 10 to 100 tolerances below
// zero during ignition; a reach inside that band changes the rows they see
// and costs it Jacobians (measured 385, 216 and 115 Jacobians at reaches of
// 1, 10 and 100 tolerances, 106 without the bound), while heptane-34's
// stall is gone at each of them (482, 545 and 785 steps to 9 ms).
inline constexpr double negativeReach = 100.0;

// Whether a point's rates see bounded mass fractions: some Y_k lies below
// the reach, negativeReach massFractionTolerance.
bool ratesSeeBoundedMassFractions(const double* Y, size_t nsp, double massFractionTolerance);

// Interior point m's density, heat capacity, area factor and, into p's
// arrays, net production rates (at the point's density and its mass
// fractions through reactingMassFraction with the reach negativeReach
// massFractionTolerance), enthalpies and heat capacities.
void pointProperties(const EvalTag& e, chem::IdealGasMix& gas, size_t m, PointPropsTag& p);
// An end point's density and area factor (the other fields stay).
void endProperties(const EvalTag& e, chem::IdealGasMix& gas, size_t j, PointPropsTag& p);
// Face i+1/2 into `face` (its flux array stays), with s's chemistry objects.
void faceProperties(const EvalTag& e, ModelScratchTag& s, size_t i, FacePropsTag& face);

// Every row of point m (0 ... npts - 1) from the properties of point m, its
// left neighbour (point m - 1; unused at m = 0) and its faces m - 1/2
// (null at m = 0) and m + 1/2 (null at the last point).
void pointRows(const EvalTag& e, size_t m, const PointPropsTag& leftPoint, const PointPropsTag& point,
               const FacePropsTag* leftFace, const FacePropsTag* rightFace);

// The evaluation record of the arrays y, ydot (read) and f (written) at t.
EvalTag evaluationOf(UserDataTag* data, double t, const double* y, const double* ydot, double* f);

// Evaluates every point and face of the record's state into `column`
// (sized here), on nThreads threads, and with `frozenDiffusion` also the
// faces' mixture-averaged coefficients. Returns 0, 1 for a state the
// chemistry or the droplet correlations cannot take (reported once per
// kind), -1 for any other error (printed).
int columnProperties(const EvalTag& e, ColumnPropertiesTag& column, bool frozenDiffusion);

// Runs work(j, s) for j = 0 ... n - 1 on the record's threads (one per set
// of work arrays s, which it hands to the call), catching what a call
// throws: a thread stops at its first fault. Returns as columnProperties
// does, after reporting the faults (reportThreadFaults). The items go out
// in chunks of workChunk as threads come free: the points in and near the
// flame cost more than the far field's, and with equal shares the busiest of
// four threads worked 1.35 times as long as the least busy. Which thread
// takes an item does not change its result: each writes only its own
// outputs, and the thread's chemistry objects are set from the state first.
constexpr size_t workChunk = 4;
template <class Work>
int onThreads(UserDataTag* data, size_t n, Work&& work)
{
    const int threads = static_cast<int>(data->scratch.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, workChunk)
    for (size_t j = 0; j < n; j++) {
        ModelScratchTag& s = data->scratch[static_cast<size_t>(omp_get_thread_num())];
        if (s.fault != 0) continue;
        try {
            work(j, s);
        } catch (const chem::ChemError& error) {
            s.fault = 1;
            s.faultText = error.what();
        } catch (const std::exception& error) {
            s.fault = -1;
            s.faultText = error.what();
        }
    }
    return reportThreadFaults(data);
}
