// Checked table writes and their formatting (see tableFile.h). The stdio
// stream is only the holder of the descriptor: its buffer is flushed before
// each write and never fills, so the bytes of a block leave in write(2) calls
// whose results are all checked.
#include "tableFile.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <system_error>

namespace {

int reportFailure(const char* name, int error)
{
    std::printf("Error: cannot write %s: %s\n", name, std::strerror(error));
    return -1;
}

} // namespace

void appendFormat(std::string* text, const char* format, ...)
{
    // One pass into the stack buffer holds any of the tables' fields; only a
    // longer result is formatted again, into the text at its size.
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
        text->append(buffer, static_cast<size_t>(length));
    } else if (length > 0) {
        const size_t start = text->size();
        text->resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(text->data() + start, static_cast<size_t>(length) + 1, format, again);
        text->resize(start + static_cast<size_t>(length));
    }
    va_end(again);
}

void appendScientific(std::string* text, double value, int width, int precision)
{
    // std::to_chars gives printf's %.*e bytes: the exact binary value rounded
    // to nearest with ties to even (printf's rounding in the default mode,
    // which the programs never change), the same spellings of the non-finite
    // values, and '.' for the point as printf in the C locale they run in.
    char digits[128]; // sign, digit, point, precision digits, "e+308"
    constexpr int widestPrecision = static_cast<int>(sizeof digits) - 8;
    if (width >= 0 && precision >= 0 && precision <= widestPrecision) {
        const std::to_chars_result end = std::to_chars(
            digits, digits + sizeof digits, value, std::chars_format::scientific, precision);
        if (end.ec == std::errc()) {
            const auto length = static_cast<size_t>(end.ptr - digits);
            if (length < static_cast<size_t>(width)) {
                text->append(static_cast<size_t>(width) - length, ' ');
            }
            text->append(digits, length);
            return;
        }
    }
    appendFormat(text, "%*.*e", width, precision, value);
}

int writeWhole(FILE* file, const char* name, const std::string& text)
{
    if (std::fflush(file) != 0) return reportFailure(name, errno);
    const int descriptor = fileno(file);
    const off_t start = lseek(descriptor, 0, SEEK_CUR);
    if (start < 0) return reportFailure(name, errno);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Cut the piece that did reach the file; the next write would
            // follow the last complete block.
            if (ftruncate(descriptor, start) == 0) lseek(descriptor, start, SEEK_SET);
            return reportFailure(name, error);
        }
        written += static_cast<size_t>(n);
    }
    return 0;
}

int settleTable(FILE* file, const char* name)
{
    if (file == nullptr) return 0;
    if (std::fflush(file) != 0) return reportFailure(name, errno);
    if (fsync(fileno(file)) != 0 && errno != EINVAL) return reportFailure(name, errno);
    return 0;
}
