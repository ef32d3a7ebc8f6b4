// Tests of chem::equilibrate: a table of equilibrium states for every
// property pair, pure-species and inert-only mixtures, and the error path
// (bad pair, no convergence) that must leave the gas as it was. Expected
// numbers come from Cantera 3.2 (Python, gas.equilibrate(XY)) on the same
// files and states.
#include "chem/Equilibrium.h"

#include "chem/Constants.h"

#include "tests/chem/caseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using chem::ChemError;
using chem::IdealGasMix;

namespace {

const std::string mechDir = PSIFLAME_MECH_DIR;

struct Fraction {
    const char* species;
    double X;
};

struct EquilibriumCase {
    const char* mechanism;
    const char* composition;
    double T, P;
    const char* pair;
    double expectedT;
    Fraction expectedX[4];
};

// What googletest prints for a case (test listings, ctest names).
void PrintTo(const EquilibriumCase& c, std::ostream* os)
{
    *os << c.mechanism << " " << c.composition << " " << c.pair;
}

// Cantera 3.2: gas.TPX = T, P, composition; gas.equilibrate(pair).
const EquilibriumCase cases[] = {
    {"h2o2.yaml", "H2:1,O2:0.5,N2:1.88", 300.0, 101325.0, "HP", 2387.63690001448,
     {{"H2O", 3.243704004035635e-01}, {"OH", 7.284844474798487e-03}, {"H2", 1.456519151441965e-02}, {"O2", 5.609423281890719e-03}}},
    {"h2o2.yaml", "H2:2,O2:0.5,N2:1.88", 1500.0, 1013.25, "TP", 1500,
     {{"H2O", 2.577175587539773e-01}, {"H2", 2.576766988651840e-01}, {"H", 8.937994480806398e-05}, {"OH", 2.551411320213225e-06}}},
    {"gri30.yaml", "CH4:1,O2:2,N2:7.52", 300.0, 101325.0, "HP", 2225.52458347699,
     {{"CO2", 8.536421734727322e-02}, {"CO", 8.987939083207361e-03}, {"OH", 2.875407485003830e-03}, {"NO", 1.888205758403686e-03}}},
    {"gri30.yaml", "CH4:0.5,O2:2,N2:7.52", 800.0, 10132500.0, "HP", 1883.2303449041,
     {{"CO2", 4.989004418757814e-02}, {"O2", 9.784833714492862e-02}, {"NO", 3.637984654704922e-03}, {"OH", 2.907425888238282e-04}}},
    {"gri30.yaml", "CH4:1.5,O2:2,N2:7.52", 3500.0, 1013.25, "TP", 3500,
     {{"CO", 8.611240725481661e-02}, {"H2", 3.237752651438997e-03}, {"H", 3.362325051158103e-01}, {"C2H2", 4.637425208189757e-17}}},
    {"gri30.yaml", "CH4:1,O2:2,N2:7.52", 300.0, 101325.0, "UV", 2586.29492140136,
     {{"CO2", 7.663399599996537e-02}, {"CO", 1.706978265007992e-02}, {"OH", 6.328110125880779e-03}, {"NO", 4.782998875645040e-03}}},
    {"gri30.yaml", "CH4:1,O2:2,N2:7.52", 2500.0, 101325.0, "TV", 2500,
     {{"CO2", 6.944485168074094e-02}, {"CO", 2.358479248839514e-02}, {"OH", 9.090250214484430e-03}, {"NO", 5.078637547148291e-03}}},
    {"heptane-skeletal.yaml", "NC7H16:1,O2:11,N2:41.36", 300.0, 101325.0, "HP", 2281.93217559082,
     {{"CO2", 1.096725916679638e-01}, {"H2O", 1.354416015096951e-01}, {"CO", 1.332957938644918e-02}, {"OH", 3.813727243276600e-03}}},
    {"heptane-1step.yaml", "NC7H16:2,O2:11,N2:41.36", 300.0, 101325.0, "HP", 2113.22498215663,
     {{"CO2", 1.220362622044263e-01}, {"H2O", 1.394700139459174e-01}, {"NC7H16", 1.743375174418152e-02}, {"O2", 2.423031060891338e-13}}},
    {"heptane-1step.yaml", "NC7H16:0.5,O2:11,N2:41.36", 1000.0, 101325.0, "TP", 1000,
     {{"CO2", 6.438557763045973e-02}, {"H2O", 7.358351729177232e-02}, {"O2", 1.011773362777078e-01}, {"N2", 7.608535688000602e-01}}},
    // pure species
    {"h2o2.yaml", "H2O:1", 3000.0, 1013.25, "TP", 3000,
     {{"H2O", 4.625945523558318e-02}, {"OH", 7.611707853253363e-02}, {"H2", 1.013790067049001e-01}, {"O", 2.313012403838149e-01}}},
    // argon in a single species
    {"air.yaml", "O2:0.21,N2:0.78,AR:0.01", 3000.0, 101325.0, "TP", 3000,
     {{"NO", 4.082966940544401e-02}, {"O", 4.554016094043626e-02}, {"N2", 7.418101100219915e-01}, {"AR", 9.772354456875378e-03}}},
    // Cantera's own SP result carries ~3e-9 of error in T; the tolerance below covers it.
    {"h2o2.yaml", "H2:1,O2:0.5,N2:1.88", 600.0, 101325.0, "SP", 1136.17307497206,
     {{"H2O", 3.472205855222756e-01}, {"H2", 1.347730194589756e-06}, {"O2", 6.504722063211138e-07}, {"OH", 9.361699721181373e-08}}},
};

class EquilibriumTable : public ::testing::TestWithParam<EquilibriumCase> {};

TEST_P(EquilibriumTable, MatchesCantera)
{
    const EquilibriumCase& c = GetParam();
    IdealGasMix gas(mechDir + "/" + c.mechanism);
    gas.setState_TPX(c.T, c.P, c.composition);
    const double rho0 = gas.density(), h0 = gas.enthalpy_mass(), u0 = gas.intEnergy_mass();
    const double s0 = gas.entropy_mass();
    chem::equilibrate(gas, c.pair);

    EXPECT_NEAR(gas.temperature(), c.expectedT, 1e-7 * c.expectedT);
    for (const Fraction& f : c.expectedX) {
        const size_t k = gas.speciesIndex(f.species);
        ASSERT_NE(k, IdealGasMix::npos) << f.species;
        EXPECT_NEAR(gas.moleFraction(k), f.X, 1e-8) << f.species;
    }
    // The held pair is held exactly, not just to the oracle's accuracy.
    const std::string pair = c.pair;
    if (pair.find('P') != std::string::npos) {
        EXPECT_NEAR(gas.pressure(), c.P, 1e-12 * c.P);
    } else {
        EXPECT_NEAR(gas.density(), rho0, 1e-12 * rho0);
    }
    const double cpT = gas.cp_mass() * gas.temperature();
    if (pair == "HP") {
        EXPECT_NEAR(gas.enthalpy_mass(), h0, 1e-11 * cpT);
    } else if (pair == "UV") {
        EXPECT_NEAR(gas.intEnergy_mass(), u0, 1e-11 * cpT);
    } else if (pair == "SP") {
        EXPECT_NEAR(gas.entropy_mass(), s0, 1e-11 * gas.cp_mass());
    }
}

// Mechanism, property pair and row: h2o2_yaml_TP_3.
INSTANTIATE_TEST_SUITE_P(Cases, EquilibriumTable, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<EquilibriumCase>& info) {
        return caseName(std::string(info.param.mechanism) + "_" + info.param.pair + "_" +
                        std::to_string(info.index));
    });

// A mixture of inert species (no species to form from N2 or AR in h2o2.yaml)
// comes back as it went in, and HP keeps its temperature.
TEST(Equilibrium, InertOnlyMixtureIsUnchanged)
{
    IdealGasMix gas(mechDir + "/h2o2.yaml");
    for (const char* pair : {"TP", "HP", "UV"}) {
        gas.setState_TPX(800.0, 5e5, "AR:0.4,N2:0.6");
        chem::equilibrate(gas, pair);
        EXPECT_NEAR(gas.temperature(), 800.0, 1e-10) << pair;
        EXPECT_NEAR(gas.moleFraction(gas.speciesIndex("AR")), 0.4, 1e-14) << pair;
        EXPECT_NEAR(gas.moleFraction(gas.speciesIndex("N2")), 0.6, 1e-14) << pair;
        EXPECT_NEAR(gas.pressure(), 5e5, 1e-6) << pair;
    }
}

// Species whose elements are absent stay at exactly zero; a pure species
// whose element forms only itself stays pure.
TEST(Equilibrium, AbsentElementsGiveZeroFractions)
{
    IdealGasMix gas(mechDir + "/gri30.yaml");
    gas.setState_TPX(2500.0, 101325.0, "H2:1,O2:1");
    chem::equilibrate(gas, "HP");
    for (size_t k = 0; k < gas.nSpecies(); ++k) {
        const bool onlyHO = gas.nAtoms(k, gas.elementIndex("C")) == 0.0
                            && gas.nAtoms(k, gas.elementIndex("N")) == 0.0
                            && gas.nAtoms(k, gas.elementIndex("Ar")) == 0.0;
        if (!onlyHO) {
            EXPECT_EQ(gas.moleFraction(k), 0.0) << gas.speciesName(k);
        }
    }
    gas.setState_TPX(1000.0, 101325.0, "AR:1");
    chem::equilibrate(gas, "TP");
    EXPECT_EQ(gas.moleFraction(gas.speciesIndex("AR")), 1.0);
}

// Pure HCCO in heptane-skeletal.yaml has no atomic carbon to fall back on
// (Cantera 3.2's default solver returns it unreacted, its "gibbs" solver does
// not converge), so this checks the equilibrium conditions themselves: the
// C:H:O ratio of the start is kept and HCCO <=> CO + 1/2 C2H2 is balanced.
TEST(Equilibrium, RadicalWithoutAtomicSpeciesReacts)
{
    IdealGasMix gas(mechDir + "/heptane-skeletal.yaml");
    gas.setState_TPX(1500.0, 101325.0, "HCCO:1");
    chem::equilibrate(gas, "TP");
    double atoms[3] = {0.0, 0.0, 0.0};
    const char* elements[3] = {"C", "H", "O"};
    for (size_t k = 0; k < gas.nSpecies(); ++k) {
        for (int m = 0; m < 3; ++m) {
            atoms[m] += gas.moleFraction(k) * gas.nAtoms(k, gas.elementIndex(elements[m]));
        }
    }
    EXPECT_NEAR(atoms[0] / atoms[1], 2.0, 1e-11);
    EXPECT_NEAR(atoms[2] / atoms[1], 1.0, 1e-11);
    std::vector<double> mu(gas.nSpecies());
    gas.getChemPotentials(mu.data());
    const double RT = chem::GasConstant * gas.temperature();
    const double affinity = mu[gas.speciesIndex("HCCO")] - mu[gas.speciesIndex("CO")]
                            - 0.5 * mu[gas.speciesIndex("C2H2")];
    EXPECT_NEAR(affinity / RT, 0.0, 1e-9);
    EXPECT_LT(gas.moleFraction(gas.speciesIndex("HCCO")), 1e-3);
}

// A state that already is the equilibrium stays put.
TEST(Equilibrium, EquilibriumStateIsAFixedPoint)
{
    IdealGasMix gas(mechDir + "/gri30.yaml");
    gas.setState_TPX(300.0, 101325.0, "CH4:1,O2:2,N2:7.52");
    chem::equilibrate(gas, "HP");
    const double T = gas.temperature();
    std::vector<double> x(gas.moleFractions(), gas.moleFractions() + gas.nSpecies());
    chem::equilibrate(gas, "HP");
    EXPECT_NEAR(gas.temperature(), T, 1e-9 * T);
    for (size_t k = 0; k < gas.nSpecies(); ++k) {
        EXPECT_NEAR(gas.moleFraction(k), x[k], 1e-12) << gas.speciesName(k);
    }
}

class EquilibriumErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        gas.setState_TPX(300.0, 2e5, "CH4:1,O2:2,N2:7.52");
        T0 = gas.temperature();
        rho0 = gas.density();
        y0.assign(gas.massFractions(), gas.massFractions() + gas.nSpecies());
    }
    void expectUnchanged() const
    {
        EXPECT_EQ(gas.temperature(), T0);
        EXPECT_EQ(gas.density(), rho0);
        for (size_t k = 0; k < gas.nSpecies(); ++k) {
            EXPECT_EQ(gas.massFraction(k), y0[k]) << gas.speciesName(k);
        }
    }
    IdealGasMix gas{mechDir + "/gri30.yaml"};
    double T0 = 0.0, rho0 = 0.0;
    std::vector<double> y0;
};

TEST_F(EquilibriumErrors, UnknownPairIsRejected)
{
    try {
        chem::equilibrate(gas, "XY");
        FAIL() << "no error";
    } catch (const ChemError& e) {
        EXPECT_NE(std::string(e.what()).find("XY"), std::string::npos) << e.what();
    }
    EXPECT_THROW(gas.equilibrate("HP", "newton"), ChemError);
    expectUnchanged();
}

// Too few iterations to converge: an error naming the pair and the state,
// and the gas is back where it started.
TEST_F(EquilibriumErrors, NoConvergenceRestoresTheState)
{
    for (const char* pair : {"TP", "HP"}) {
        try {
            chem::equilibrate(gas, pair, 1e-9, 2, 2);
            FAIL() << "no error for " << pair;
        } catch (const ChemError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(pair), std::string::npos) << what;
            EXPECT_NE(what.find("T = 300"), std::string::npos) << what;
            EXPECT_NE(what.find("P = 200000"), std::string::npos) << what;
        }
        expectUnchanged();
    }
}

} // namespace
