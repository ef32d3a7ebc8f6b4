// Characteristic timescales (see timescales.h). The net production rates of
// a point go into the calling thread's work array of the run record;
// molecular weights come from the gas object's cached table.
#include "timescales.h"

#include "chem/IdealGasMix.h"
#include "solver/residue/gasState.h"
#include "solver/residue/layout.h"
#include "solver/residue/tableFile.h"

#include <initializer_list>
#include <string>

namespace {

// Added to the signed mass production rate, kg/(m^3 s), so that a species
// without net production gets a large finite timescale instead of 0/0.
constexpr double productionFloor = 1e-16;

} // namespace

void getTimescale(UserDataTag* data, N_Vector* y)
{
    if (data->speciesTimescales.empty()) return; // a program without timescale output
    const double* state = N_VGetArrayPointer(*y);
    const size_t nsp = data->nsp;
    const UnknownsTag<const double> points(state, nsp);
    chem::IdealGasMix* gas = data->gas.get();
    double* wdot = threadScratch(data).wdot.data();
    const double* molecularWeights = gas->molecularWeights().data();
    for (size_t i = 0; i < data->npts; ++i) {
        setGas(data, state, i);
        const double rho = gas->density();
        gas->getNetProductionRates(wdot);
        const double* Y = points.massFractions(i);
        double* timescales = data->speciesTimescales.data() + i * nsp;
        for (size_t k = 0; k < nsp; ++k) {
            const double massProduction = molecularWeights[k] * wdot[k];
            timescales[k] = rho * Y[k] / (massProduction + productionFloor);
        }
    }
}

int printTimescaleHeader(UserDataTag* data)
{
    FILE* out = data->timescaleOutput.get();
    if (out == nullptr) return 0;
    const size_t nsp = data->nsp;
    std::string text;
    appendFormat(&text, "%15s\t", "#1");
    for (size_t column = 2; column <= nsp + 2; ++column) {
        appendFormat(&text, "%15lu\t", static_cast<unsigned long>(column));
    }
    appendFormat(&text, "%15lu\n", static_cast<unsigned long>(nsp + 3));
    appendFormat(&text, "%15s\t%15s\t%15s\t", "#time", "radius", "Temp(K)");
    for (size_t k = 0; k < nsp; ++k) {
        appendFormat(&text, "%15s\t", data->gas->speciesName(k).c_str());
    }
    text += "\n";
    return writeWhole(out, outputFileName(data, out), text);
}

int printTimescaleOutput(double t, N_Vector* y, FILE* file, UserDataTag* data)
{
    if (file == nullptr) return 0;
    const double* state = N_VGetArrayPointer(*y);
    const size_t nsp = data->nsp;
    std::string text;
    for (size_t i = 0; i < data->npts; ++i) {
        const double* block = state + i * data->nvar;
        for (double value : {t, block[data->indexR], block[data->indexT]}) {
            appendScientific(&text, value, 15, 9);
            text += '\t';
        }
        const double* timescales = data->speciesTimescales.data() + i * nsp;
        for (size_t k = 0; k < nsp; ++k) {
            appendScientific(&text, timescales[k], 15, 9);
            text += '\t';
        }
        text += "\n";
    }
    text += "\n";
    return writeWhole(file, outputFileName(data, file), text);
}
