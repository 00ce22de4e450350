#pragma once
// Program versions: three numbers, written with two dots, compared numerically.
#include <array>
#include <string>

using VersionTriple = std::array<unsigned, 3>;

// "a.b.c" with decimal digits only; any other text gives 0.0.0.
VersionTriple ParseVersion(const std::wstring& text);
bool VersionLess(const VersionTriple& a, const VersionTriple& b);
