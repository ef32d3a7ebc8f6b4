// Tests of the checked table writes: text reaches the file whole, a write
// that stops part-way (a file-size limit standing in for a full disk) leaves
// the file at its previous end and says why, a full device is reported, the
// formatting helper appends any length, and the fast scientific field gives
// printf's bytes (printf itself is the oracle).
#include "solver/residue/tableFile.h"

#include "solverTestSupport.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace {

class TableFileTest : public TempDirTest {};

TEST_F(TableFileTest, BlocksFollowEachOtherWhole)
{
    FILE* file = std::fopen("output.dat", "w");
    ASSERT_NE(file, nullptr);
    startCapture();
    EXPECT_EQ(writeWhole(file, "output.dat", "header\n"), 0);
    EXPECT_EQ(writeWhole(file, "output.dat", std::string(100000, 'x') + "\n\n"), 0);
    EXPECT_EQ(settleTable(file, "output.dat"), 0);
    EXPECT_EQ(endCapture(), "");
    std::fclose(file);
    EXPECT_EQ(readFile("output.dat"), "header\n" + std::string(100000, 'x') + "\n\n");
}

TEST_F(TableFileTest, WriteStoppingPartWayLeavesThePreviousEnd)
{
    FILE* file = std::fopen("output.dat", "w");
    ASSERT_NE(file, nullptr);
    const std::string first(600, 'a');
    const std::string second(600, 'b');
    // A limit on the size of any file this process writes: the second block
    // stops after 400 bytes with EFBIG (SIGXFSZ ignored).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    startCapture(); // the capture file is opened before the limit
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int firstResult = writeWhole(file, "output.dat", first);
    const int secondResult = writeWhole(file, "output.dat", second);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    const std::string printed = endCapture();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(secondResult, -1);
    EXPECT_EQ(printed, "Error: cannot write output.dat: File too large\n");
    EXPECT_EQ(readFile("output.dat"), first);
    // A later block follows the last complete one.
    startCapture();
    EXPECT_EQ(writeWhole(file, "output.dat", "c"), 0);
    endCapture();
    std::fclose(file);
    EXPECT_EQ(readFile("output.dat"), first + "c");
}

TEST_F(TableFileTest, FullDeviceIsReported)
{
    FILE* file = std::fopen("/dev/full", "w");
    if (file == nullptr) GTEST_SKIP() << "no /dev/full here";
    startCapture();
    EXPECT_EQ(writeWhole(file, "grid.dat", "a row\n\n"), -1);
    EXPECT_EQ(settleTable(nullptr, "timeScale.dat"), 0);
    EXPECT_EQ(endCapture(), "Error: cannot write grid.dat: No space left on device\n");
    std::fclose(file);
}

TEST_F(TableFileTest, AppendFormatAppendsAnyLength)
{
    std::string text = "start ";
    appendFormat(&text, "%15.9e|%s|%d", 1.5, std::string(5000, 'y').c_str(), 7);
    EXPECT_EQ(text, "start 1.500000000e+00|" + std::string(5000, 'y') + "|7");
    appendFormat(&text, "%s", "");
    EXPECT_EQ(text.size(), 6u + 16u + 5000u + 2u);
}

// Results of either side of the 128-byte buffer's end: the ones that fill it
// with their terminating zero take the second, sized pass.
TEST(AppendFormat, LengthsAroundTheStackBuffer)
{
    for (size_t n : {1u, 126u, 127u, 128u, 129u, 300u}) {
        const std::string field(n, 'z');
        std::string text = "#";
        appendFormat(&text, "%s", field.c_str());
        EXPECT_EQ(text, "#" + field) << n << " characters";
    }
}

// What printf's "%*.*e" writes for the value.
std::string printfScientific(double value, int width, int precision)
{
    char text[512];
    std::snprintf(text, sizeof text, "%*.*e", width, precision, value);
    return text;
}

std::string fastScientific(double value, int width, int precision)
{
    std::string text = "|"; // appended after what the text holds
    appendScientific(&text, value, width, precision);
    return text.substr(1);
}

// The hexadecimal form names a failing value exactly.
std::string exactly(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

double fromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(AppendScientific, EdgeCasesMatchPrintf)
{
    using limits = std::numeric_limits<double>;
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, -2.5e-7,
        limits::infinity(), -limits::infinity(),
        limits::quiet_NaN(), -limits::quiet_NaN(), limits::signaling_NaN(),
        fromBits(0x7ff8000000000001ull), fromBits(0xfff0000000000001ull), // NaNs with payloads
        limits::denorm_min(), -limits::denorm_min(), 1e-310, -1e-310,
        fromBits(0x000fffffffffffffull), // the largest subnormal
        limits::min(), limits::max(), -limits::max(), 1e308, 1e-300, 1e100, 1e23,
        // Rounding up to the next power of ten at 9 and 6 digits.
        9.9999999996e5, -9.9999999996e5, 9.99999999951e-1, 9.9999995e-7, 9.9999999999e99,
        // Just below those roundings.
        9.9999999994e5, 9.9999994e-7,
        // Ties of the binary value at precision 0 and 1: to even, as printf.
        0.5, 1.5, 2.5, -3.5, 0.125, 0.375, 1.25,
        // Exponents on either side of two and three digits.
        9.5e99, 1.0e100, 9.99e-100, 1.0e-99, 123456789012.0, 6.02214076e23, 1.602176634e-19,
        // Wider than 15 characters: the field widens, never cut.
        -1.234567890e-100, -1.7976931348623157e308,
    };
    // The writers' fields, "%15.9e" and "%15.6e", the grid's 15 digits, and
    // the ends of the ranges.
    const struct {
        int width;
        int precision;
    } fields[] = {{15, 9}, {15, 6}, {15, 15}, {0, 0}, {1, 1}, {8, 3}, {25, 17}, {40, 30}};
    for (double value : values) {
        for (const auto& field : fields) {
            EXPECT_EQ(fastScientific(value, field.width, field.precision),
                      printfScientific(value, field.width, field.precision))
                << exactly(value) << " in %" << field.width << "." << field.precision << "e";
        }
    }
}

TEST(AppendScientific, AppendsAfterTheText)
{
    std::string text = "a\t";
    appendScientific(&text, 1.5, 15, 9);
    appendScientific(&text, -2.0, 3, 2);
    EXPECT_EQ(text, "a\t" + printfScientific(1.5, 15, 9) + printfScientific(-2.0, 3, 2));
}

// Widths and precisions printf takes its own way (a negative width aligns
// left, a negative precision means 6) or past the fast path's buffer.
TEST(AppendScientific, FieldsOutsideTheFastPathStillMatchPrintf)
{
    const struct {
        int width;
        int precision;
    } fields[] = {{-15, 9}, {15, -1}, {130, 9}, {15, 120}, {15, 200}};
    for (const auto& field : fields) {
        for (double value : {3.14159, -1e-310, std::numeric_limits<double>::infinity()}) {
            EXPECT_EQ(fastScientific(value, field.width, field.precision),
                      printfScientific(value, field.width, field.precision))
                << exactly(value) << " in %" << field.width << "." << field.precision << "e";
        }
    }
}

// Random doubles of every class against printf. Raw bit patterns spread the
// exponents evenly; a quarter of the draws get the exponent field of a
// subnormal or zero (all bits clear) or of an infinity or NaN (all set),
// which raw patterns hit once in 2048, and a quarter lie in the tables' usual
// range of 1e-30 to 1e30.
TEST(AppendScientific, RandomValuesMatchPrintf)
{
    std::mt19937_64 random(20261221);
    constexpr uint64_t exponentField = 0x7ff0000000000000ull;
    const int precisions[] = {9, 6, 15, 0, 1, 17, 3, 20};
    const int widths[] = {15, 0, 25};
    std::uniform_real_distribution<double> decade(-30.0, 30.0);
    long mismatches = 0;
    for (long n = 0; n < 200000; ++n) {
        uint64_t bits = random();
        double value = 0.0;
        switch (n % 8) {
        case 0: value = fromBits(bits & ~exponentField); break;
        case 1: value = fromBits(bits | exponentField); break;
        case 2:
        case 3: value = (bits & 1 ? -1.0 : 1.0) * std::pow(10.0, decade(random)); break;
        default: value = fromBits(bits);
        }
        const int precision = precisions[(n / 8) % 8];
        const int width = widths[n % 3];
        const std::string expected = printfScientific(value, width, precision);
        const std::string found = fastScientific(value, width, precision);
        if (found != expected && ++mismatches <= 10) {
            ADD_FAILURE() << exactly(value) << " in %" << width << "." << precision << "e: '"
                          << found << "', printf '" << expected << "'";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
