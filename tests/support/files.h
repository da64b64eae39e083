// Whole files in and out through the standard library, independent of the
// platform streams that the tests check.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarquex::testsupport {

// The file's bytes; empty when it cannot be opened.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::string ReadFileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Creates or truncates the file with `bytes`. A failure is also recorded as
// a (non-fatal) test failure naming the file, so a fixture that could not be
// laid down never passes unnoticed.
bool WriteFileContents(const std::string& path, std::string_view bytes);
bool WriteFileContents(const std::string& path, std::span<const std::uint8_t> bytes);

#ifdef ZARQUEX_TEST_DATA
// A file of tests/data, e.g. "text.lzh".
inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  return ReadFileBytes(std::string(ZARQUEX_TEST_DATA) + "/" + name);
}
#endif

}  // namespace zarquex::testsupport
