// Bytes as text for the files that carry data inside text: the Tiled map's
// layers and the page's level scripts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zarquex {

// RFC 4648 base64, with padding.
std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace zarquex
