// Whole files in and out through the standard library, independent of the
// platform streams that the tests check.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarquex::testsupport {

// The file's bytes; empty when it cannot be opened.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// Creates or truncates the file with `bytes`. A failure is also recorded as
// a (non-fatal) test failure naming the file, so a fixture that could not be
// laid down never passes unnoticed.
bool WriteFileContents(const std::string& path, std::string_view bytes);
bool WriteFileContents(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace zarquex::testsupport
