// Tests of the checked table writes: text reaches the file whole, a write
// that stops part-way (a file-size limit standing in for a full disk) leaves
// the file at its previous end and says why, a full device is reported, and
// the formatting helper appends any length.
#include "solver/residue/tableFile.h"

#include "solverTestSupport.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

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

} // namespace
