// Tests of the program's vector operations against SUNDIALS' own OpenMP
// vector operations, the oracle: every operation IDA can call, on the same
// data through the same generic calls, with aliased outputs and the
// coefficients that SUNDIALS forms differently (a = b, a = -b, +-1). On one
// thread the values must be equal bit for bit; on four, element-wise results
// too, and sums to round-off (SUNDIALS adds its threads' shares in arrival
// order, so its own sums vary by that), below the threaded length, where the
// program's run on one thread, and past it.
#include "solver/vectorOps.h"

#include <gtest/gtest.h>
#include <nvector/nvector_openmp.h>
#include <sundials/sundials_context.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int vectorsPerSet = 6;

// Six vectors of one kind (the library's operations or the program's) with
// the same contents in both kinds: x0..x3 random of both signs with some
// zeros, x4 an id mask (0 or 1), x5 constraint codes (-2 ... 2).
struct VectorSetTag {
    std::vector<N_Vector> v;
};

class VectorOpsTest : public ::testing::TestWithParam<std::pair<sunindextype, int>> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SUNContext_Create(nullptr, &ctx_), 0);
        const auto [n, threads] = GetParam();
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> value(-3.0, 3.0);
        std::uniform_int_distribution<int> code(-2, 2);
        std::vector<std::vector<double>> contents(vectorsPerSet, std::vector<double>(static_cast<size_t>(n)));
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            for (int k = 0; k < 4; ++k) contents[k][i] = (i + k) % 11 == 0 ? 0.0 : std::ldexp(value(random), code(random) * 20);
            contents[4][i] = code(random) > 0 ? 1.0 : 0.0;
            contents[5][i] = code(random);
        }
        for (VectorSetTag* set : {&library_, &program_}) {
            for (int k = 0; k < vectorsPerSet; ++k) {
                N_Vector v = N_VNew_OpenMP(n, threads, ctx_);
                ASSERT_NE(v, nullptr);
                if (set == &library_) ASSERT_EQ(N_VEnableFusedOps_OpenMP(v, SUNTRUE), 0);
                else setVectorOps(v);
                std::copy(contents[k].begin(), contents[k].end(), N_VGetArrayPointer(v));
                set->v.push_back(v);
            }
        }
    }
    void TearDown() override
    {
        for (VectorSetTag* set : {&library_, &program_}) {
            for (N_Vector v : set->v) N_VDestroy_OpenMP(v);
            set->v.clear();
        }
        SUNContext_Free(&ctx_);
    }

    SUNContext ctx_ = nullptr;
    VectorSetTag library_, program_;
};

// One operation on a set: it may change the set's vectors and returns its
// scalar results.
struct OperationTag {
    std::string name;
    std::function<std::vector<double>(std::vector<N_Vector>&)> run;
    bool reduction; // a sum over the elements, whose order the threads set
};

double asNumber(booleantype b)
{
    return b == SUNTRUE ? 1.0 : 0.0;
}

std::vector<OperationTag> operations()
{
    std::vector<OperationTag> ops;
    using V = std::vector<N_Vector>;
    // a x + b y into a third vector, into x and into y, for the coefficient
    // pairs with their own forms.
    const double pairs[][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {2.5, 2.5}, {2.5, -2.5},
                               {1, 0.7}, {0.3, 1}, {-1, 0.7}, {0.3, -1}, {0.3, 0.7}, {0, 0.7}};
    for (const auto& p : pairs) {
        const double a = p[0], b = p[1];
        const std::string ab = std::to_string(a) + "," + std::to_string(b);
        ops.push_back({"linearSum " + ab, [=](V& v) { N_VLinearSum(a, v[0], b, v[1], v[2]); return std::vector<double>{}; }, false});
        ops.push_back({"linearSum into x " + ab, [=](V& v) { N_VLinearSum(a, v[0], b, v[1], v[0]); return std::vector<double>{}; }, false});
        ops.push_back({"linearSum into y " + ab, [=](V& v) { N_VLinearSum(a, v[0], b, v[1], v[1]); return std::vector<double>{}; }, false});
    }
    for (double c : {1.0, -1.0, 0.0, 1.7}) {
        const std::string s = std::to_string(c);
        ops.push_back({"scale " + s, [=](V& v) { N_VScale(c, v[0], v[2]); return std::vector<double>{}; }, false});
        ops.push_back({"scale in place " + s, [=](V& v) { N_VScale(c, v[0], v[0]); return std::vector<double>{}; }, false});
        ops.push_back({"const " + s, [=](V& v) { N_VConst(c, v[2]); return std::vector<double>{}; }, false});
        ops.push_back({"addConst " + s, [=](V& v) { N_VAddConst(v[0], c, v[2]); return std::vector<double>{}; }, false});
        ops.push_back({"compare " + s, [=](V& v) { N_VCompare(c, v[0], v[2]); return std::vector<double>{}; }, false});
    }
    ops.push_back({"prod", [](V& v) { N_VProd(v[0], v[1], v[2]); return std::vector<double>{}; }, false});
    ops.push_back({"div", [](V& v) { N_VDiv(v[0], v[1], v[2]); return std::vector<double>{}; }, false});
    ops.push_back({"abs", [](V& v) { N_VAbs(v[0], v[2]); return std::vector<double>{}; }, false});
    ops.push_back({"inv", [](V& v) { N_VInv(v[0], v[2]); return std::vector<double>{}; }, false});
    ops.push_back({"invTest", [](V& v) { return std::vector<double>{asNumber(N_VInvTest(v[0], v[2]))}; }, false});
    ops.push_back({"invTest nonzero", [](V& v) {
        N_VAbs(v[0], v[1]);
        N_VAddConst(v[1], 1.0, v[1]);
        return std::vector<double>{asNumber(N_VInvTest(v[1], v[2]))};
    }, false});
    ops.push_back({"constrMask", [](V& v) { return std::vector<double>{asNumber(N_VConstrMask(v[5], v[0], v[2]))}; }, false});
    ops.push_back({"constrMask met", [](V& v) {
        N_VAbs(v[0], v[1]);
        N_VAddConst(v[1], 1.0, v[1]);
        return std::vector<double>{asNumber(N_VConstrMask(v[5], v[1], v[2]))};
    }, false});
    ops.push_back({"minQuotient", [](V& v) { return std::vector<double>{N_VMinQuotient(v[0], v[1])}; }, false});
    ops.push_back({"minQuotient no denominator", [](V& v) {
        N_VConst(0.0, v[1]);
        return std::vector<double>{N_VMinQuotient(v[0], v[1])};
    }, false});
    ops.push_back({"maxNorm", [](V& v) { return std::vector<double>{N_VMaxNorm(v[0])}; }, false});
    ops.push_back({"min", [](V& v) { return std::vector<double>{N_VMin(v[0])}; }, false});
    ops.push_back({"dotProd", [](V& v) { return std::vector<double>{N_VDotProd(v[0], v[1])}; }, true});
    ops.push_back({"wrmsNorm", [](V& v) { return std::vector<double>{N_VWrmsNorm(v[0], v[1])}; }, true});
    ops.push_back({"wrmsNormMask", [](V& v) { return std::vector<double>{N_VWrmsNormMask(v[0], v[1], v[4])}; }, true});
    ops.push_back({"wl2Norm", [](V& v) { return std::vector<double>{N_VWL2Norm(v[0], v[1])}; }, true});
    ops.push_back({"l1Norm", [](V& v) { return std::vector<double>{N_VL1Norm(v[0])}; }, true});
    // Fused and array operations, with one, two and more terms, into a
    // fresh vector and into the first term.
    for (int terms = 1; terms <= 4; ++terms) {
        const std::string t = std::to_string(terms);
        // Coefficients and the output vector (5: a fresh one, 0: the first term).
        const struct {
            const char* label;
            std::array<double, 4> c;
            int out;
        } combinations[] = {{"linearCombination ", {1.5, 1.5, -0.25, 3.0}, 5},
                            {"linearCombination into first, unit first ", {1.0, -1.0, 0.5, 2.0}, 0},
                            {"linearCombination into first ", {0.3, -1.0, 0.5, 2.0}, 0}};
        for (const auto& lc : combinations) {
            ops.push_back({lc.label + t, [=, c = lc.c, out = lc.out](V& v) mutable {
                N_Vector X[] = {v[0], v[1], v[2], v[3]};
                N_VLinearCombination(terms, c.data(), X, v[out]);
                return std::vector<double>{};
            }, false});
        }
        ops.push_back({"scaleAddMulti " + t, [=](V& v) {
            double a[] = {1.0, -1.0, 0.3, 2.0};
            N_Vector Y[] = {v[1], v[2], v[3], v[4]}, Z[] = {v[5], v[4], v[3], v[2]};
            N_VScaleAddMulti(terms, a, v[0], Y, terms == 1 ? Z : Y);
            return std::vector<double>{};
        }, false});
        ops.push_back({"dotProdMulti " + t, [=](V& v) {
            std::vector<double> dots(static_cast<size_t>(terms));
            N_Vector Y[] = {v[1], v[2], v[3], v[4]};
            N_VDotProdMulti(terms, v[0], Y, dots.data());
            return dots;
        }, true});
    }
    ops.push_back({"linearSumVectorArray", [](V& v) {
        N_Vector X[] = {v[0], v[1]}, Y[] = {v[2], v[3]}, Z[] = {v[4], v[5]};
        N_VLinearSumVectorArray(2, 2.0, X, 2.0, Y, Z);
        return std::vector<double>{};
    }, false});
    ops.push_back({"scaleVectorArray", [](V& v) {
        double c[] = {0.5, -3.0};
        N_Vector X[] = {v[0], v[1]}, Z[] = {v[2], v[1]};
        N_VScaleVectorArray(2, c, X, Z);
        return std::vector<double>{};
    }, false});
    ops.push_back({"constVectorArray", [](V& v) {
        N_Vector Z[] = {v[2], v[3]};
        N_VConstVectorArray(2, 4.0, Z);
        return std::vector<double>{};
    }, false});
    ops.push_back({"wrmsNormVectorArray", [](V& v) {
        double norms[2];
        N_Vector X[] = {v[0], v[1]}, W[] = {v[2], v[3]};
        N_VWrmsNormVectorArray(2, X, W, norms);
        return std::vector<double>{norms[0], norms[1]};
    }, true});
    ops.push_back({"wrmsNormMaskVectorArray", [](V& v) {
        double norms[2];
        N_Vector X[] = {v[0], v[1]}, W[] = {v[2], v[3]};
        N_VWrmsNormMaskVectorArray(2, X, W, v[4], norms);
        return std::vector<double>{norms[0], norms[1]};
    }, true});
    ops.push_back({"scaleAddMultiVectorArray", [](V& v) {
        double a[] = {1.0, 0.25};
        N_Vector X[] = {v[0], v[1]};
        N_Vector Y0[] = {v[2], v[3]}, Y1[] = {v[4], v[5]};
        N_Vector* Y[] = {Y0, Y1};
        N_VScaleAddMultiVectorArray(2, 2, a, X, Y, Y);
        return std::vector<double>{};
    }, false});
    ops.push_back({"linearCombinationVectorArray", [](V& v) {
        double c[] = {2.0, -0.5, 1.0};
        N_Vector X0[] = {v[0], v[1]}, X1[] = {v[2], v[3]}, X2[] = {v[4], v[5]};
        N_Vector* X[] = {X0, X1, X2};
        N_Vector Z[] = {v[0], v[1]}; // over the first terms, as IDA uses it
        N_VLinearCombinationVectorArray(2, 3, c, X, Z);
        return std::vector<double>{};
    }, false});
    return ops;
}

// Equal bit for bit (NaNs of either sign match each other), or within a
// relative 1e-12 when `close` (thousands of terms of both signs summed in
// another order differ by a few units in the last place each).
void expectSame(double ours, double theirs, bool close, const std::string& what)
{
    if (std::isnan(ours) && std::isnan(theirs)) return;
    if (close) {
        EXPECT_NEAR(ours, theirs, 1e-12 * std::fabs(theirs)) << what;
        return;
    }
    EXPECT_EQ(ours, theirs) << what;
    EXPECT_EQ(std::signbit(ours), std::signbit(theirs)) << what;
}

TEST_P(VectorOpsTest, MatchTheLibrarysOperations)
{
    // SUNDIALS' sums on several threads, whatever the length.
    const bool threaded = GetParam().second > 1;
    const sunindextype n = GetParam().first;
    for (const OperationTag& op : operations()) {
        // Each operation on fresh copies of the contents.
        TearDown();
        SetUp();
        const std::vector<double> theirs = op.run(library_.v), ours = op.run(program_.v);
        ASSERT_EQ(ours.size(), theirs.size()) << op.name;
        for (size_t k = 0; k < ours.size(); ++k) expectSame(ours[k], theirs[k], threaded && op.reduction, op.name);
        for (int k = 0; k < vectorsPerSet; ++k) {
            const double *a = N_VGetArrayPointer(program_.v[k]), *b = N_VGetArrayPointer(library_.v[k]);
            for (sunindextype i = 0; i < n; ++i) {
                if (std::isnan(a[i]) && std::isnan(b[i])) continue;
                if (a[i] != b[i] || std::signbit(a[i]) != std::signbit(b[i])) {
                    ADD_FAILURE() << op.name << ": vector " << k << " element " << i << ": " << a[i] << " against " << b[i];
                    break;
                }
            }
        }
    }
}

// Lengths around the example's vectors on one thread, one element, and a
// vector past the threaded length on four threads.
INSTANTIATE_TEST_SUITE_P(Lengths, VectorOpsTest,
                         ::testing::Values(std::make_pair<sunindextype, int>(1, 1),
                                           std::make_pair<sunindextype, int>(37, 1),
                                           std::make_pair<sunindextype, int>(5400, 1),
                                           std::make_pair<sunindextype, int>(5400, 4),
                                           std::make_pair(threadedVectorLength + 1001, 4)));

} // namespace
