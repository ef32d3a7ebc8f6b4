// Checked writes of the output tables ("output.dat", "grid.dat",
// "globalOutput.dat", "timeScale.dat") and the formatting of their fields: a
// header or block formatted in memory reaches the file whole, or the file is
// cut back to where it ended. Used by the table writers; a failure is printed
// here, the driver ends the run.
#pragma once

#include <cstdio>
#include <string>

// printf-style formatting appended to *text.
void appendFormat(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The bytes of printf's "%*.*e" with `width` and `precision` appended to
// *text: the digits correctly rounded, a 2- or 3-digit exponent, "inf",
// "-inf", "nan" or "-nan" for the non-finite values, right-aligned with
// spaces in a field of `width` that a longer value widens. For the blocks'
// fields, whose printf formatting held up the other threads (residualBench
// times both). A negative width or precision, or a precision over 120, takes
// printf itself.
void appendScientific(std::string* text, double value, int width, int precision);

// Writes `text` to the open table `file` after whatever it holds, with
// write(2) until every byte is written. On a failure the file is truncated
// to its size before the call (so it ends at its last complete block),
// "Error: cannot write NAME: REASON" is printed with the system's reason, and
// the result is -1; otherwise 0.
int writeWhole(FILE* file, const char* name, const std::string& text);

// Pushes what the table holds to the disk (fsync), where a failure the
// writes did not report shows, such as a full disk that delayed the
// allocation. Printed and returned like writeWhole. Null is accepted.
int settleTable(FILE* file, const char* name);
