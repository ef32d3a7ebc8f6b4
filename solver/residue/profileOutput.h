// Space-time profile tables: the two-line header of "output.dat" and one
// block of rows (one per grid point, then an empty line) for "output.dat" or
// "grid.dat". Called by the driver at start-up, at its output cadence and
// before each regrid; every header and block reaches the file whole or not
// at all.
#pragma once

#include <nvector/nvector_openmp.h>

#include <cstdio>
#include <string>

struct UserDataTag;

// Which positions of the adaptive grid: the current ones x, or the previous
// ones xOld (during a regrid, the positions the solution still sits on until
// it is carried over). A fixed grid has one array, uniformGrid, for both.
enum class GridArray { current, previous };

// The positions of the points in the normalised mass coordinate.
double* profilePositions(UserDataTag* data, GridArray which = GridArray::current);
const double* profilePositions(const UserDataTag* data, GridArray which = GridArray::current);

// Column numbers "#1", 2 ... nvar + 3, then the column names: "#psi",
// "time(s)", "dpsi", "radius(m)", "Temp(K)", every species name,
// "Pressure(Pa)", "Mdot (kg/s)". Written to data->output. Returns 0, or -1
// when the file cannot take it (printed, the file as it was; tableFile.h).
int printSpaceTimeHeader(UserDataTag* data);

// One block at time t: per point psi, t, dpsi (psi_1 - psi_0 on row 0 with
// nine decimals, psi_i - psi_{i-1} with six on the other rows) and the nvar
// unknowns, each "%15.9e" and tab-separated, the last field without a tab.
// A one-point grid writes dpsi 0. Written whole: returns 0, or -1 when the
// file cannot take the block (printed; the file ends at its previous block).
int printSpaceTimeOutput(double t, N_Vector* y, FILE* output, UserDataTag* data);

// The bytes of that block for the state `values` (npts * nvar), appended to
// *text; printSpaceTimeOutput writes them.
void formatSpaceTimeBlock(std::string* text, double t, const double* values,
                          const UserDataTag* data);
