// The command line of a map run: [Filename] [Level] [Plane].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarquex {

struct TMapArguments {
  std::string RomPath;
  std::uint8_t Level = 0;
  std::string Plane;
};

// The arguments when they fit; otherwise nothing, with `why` holding a
// one-line reason for standard error when there is more to say than the
// usage text (empty when the count alone was wrong).
std::optional<TMapArguments> CheckArguments(const std::vector<std::string>& args, std::string& why);

// The level as the tool reads it: the low 8 bits of the decimal value.
std::uint8_t ParseLevel(const std::string& text);

}  // namespace zarquex
