// Profile tables (see profileOutput.h). Fields are never cut: a value wider
// than 15 characters widens its field. Each header and block is formatted in
// memory and written whole (tableFile.h).
#include "profileOutput.h"

#include "chem/IdealGasMix.h"
#include "solver/UserData.h"
#include "solver/residue/tableFile.h"

#include <string>

namespace {

void printColumnNumbers(std::string* out, size_t nvar)
{
    appendFormat(out, "%15s\t", "#1");
    for (size_t column = 2; column <= nvar + 2; ++column) {
        appendFormat(out, "%15lu\t", static_cast<unsigned long>(column));
    }
    appendFormat(out, "%15lu\n", static_cast<unsigned long>(nvar + 3));
}

void printColumnNames(std::string* out, const UserDataTag* data)
{
    appendFormat(out, "%15s\t%15s\t%15s\t", "#psi", "time(s)", "dpsi");
    appendFormat(out, "%15s\t%15s\t", "radius(m)", "Temp(K)");
    for (size_t k = 0; k < data->nsp; ++k) {
        appendFormat(out, "%15s\t", data->gas->speciesName(k).c_str());
    }
    appendFormat(out, "%15s\t", "Pressure(Pa)");
    appendFormat(out, "%15s\n", "Mdot (kg/s)");
}

double spacingBefore(const double* psi, size_t npts, size_t i)
{
    if (npts < 2) return 0.0;
    return i == 0 ? psi[1] - psi[0] : psi[i] - psi[i - 1];
}

void printRow(std::string* out, double t, const double* psi, size_t npts, size_t i,
              const double* block, size_t nvar)
{
    appendScientific(out, psi[i], 15, 9);
    *out += '\t';
    appendScientific(out, t, 15, 9);
    *out += '\t';
    // The first row carries the full precision of its spacing.
    appendScientific(out, spacingBefore(psi, npts, i), 15, i == 0 ? 9 : 6);
    for (size_t j = 0; j < nvar; ++j) {
        *out += '\t';
        appendScientific(out, block[j], 15, 9);
    }
    *out += '\n';
}

} // namespace

double* profilePositions(UserDataTag* data, GridArray which)
{
    if (data->adaptiveGrid != 1) return data->uniformGrid.data();
    return which == GridArray::current ? data->grid->x.data() : data->grid->xOld.data();
}

const double* profilePositions(const UserDataTag* data, GridArray which)
{
    return profilePositions(const_cast<UserDataTag*>(data), which);
}

int printSpaceTimeHeader(UserDataTag* data)
{
    std::string text;
    printColumnNumbers(&text, data->nvar);
    printColumnNames(&text, data);
    return writeWhole(data->output.get(), outputFileName(data, data->output.get()), text);
}

void formatSpaceTimeBlock(std::string* text, double t, const double* values,
                          const UserDataTag* data)
{
    const double* psi = profilePositions(data);
    // A field is 15 characters but for a wider value, plus its separator.
    text->reserve(text->size() + data->npts * (data->nvar + 3) * 16 + 1);
    for (size_t i = 0; i < data->npts; ++i) {
        printRow(text, t, psi, data->npts, i, values + i * data->nvar, data->nvar);
    }
    *text += "\n";
}

int printSpaceTimeOutput(double t, N_Vector* y, FILE* output, UserDataTag* data)
{
    std::string text;
    formatSpaceTimeBlock(&text, t, N_VGetArrayPointer(*y), data);
    // Written whole at once: a run that dies later keeps every block so far.
    return writeWhole(output, outputFileName(data, output), text);
}
