// Numbers as text, the same way everywhere a number is written for reading
// back (CSV, JSON, messages that quote a value).
#pragma once

#include <string>

/// The shortest text that reads back as the same double ("0.1", "1e+300",
/// "125"); "inf", "-inf", "nan" or "-nan" for a value that is no finite number.
std::string ShortestReal(double x);
/// ShortestReal(x) appended to out, without a string of its own.
void AppendShortestReal(std::string& out, double x);
/// The decimal digits of x, with "-" below 0, appended to out ("-12", "0").
void AppendWhole(std::string& out, long long x);
/// Room a number written by WriteShortestReal or WriteWhole may take, bytes.
inline constexpr int NumberRoom = 32;
/// ShortestReal(x) and AppendWhole's digits written at `at`, which must have
/// NumberRoom bytes of room; returns where the text ends.
char* WriteShortestReal(char* at, double x);
char* WriteWhole(char* at, long long x);

/// x with at most `decimals` decimals (0 to 9), rounded, without trailing
/// zeros and never "-0": "12.5", "300", "0.25".
std::string DecimalText(double x, int decimals);

/// A message's numbers put into its text: std::snprintf of a format that
/// takes up to three doubles (%g, %.1f, ...), however long the result.
std::string FormatNumbers(const char* format, double a, double b = 0.0, double c = 0.0);

/// A mass in tonnes as every summary shows it, to six significant digits
/// (the kilogram below 1000 t): "80 t", "22.5 t", "102 t", "1e+17 t".
std::string MassText(double kg);
