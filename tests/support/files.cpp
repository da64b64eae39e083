/*
 * Writes whole files for the tests, with the byte overload handing its data to the text overload.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace zarquex::testsupport {

bool WriteFileContents(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so an error that shows only then is still caught by the test
  // below.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
  return static_cast<bool>(out);
}

bool WriteFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
  return WriteFileContents(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zarquex::testsupport
