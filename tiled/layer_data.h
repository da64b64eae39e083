// The cells of a Tiled tile layer from the text of its data, in each form
// Tiled saves: CSV, or base64 of 32-bit little-endian tile numbers, bare or
// compressed with zlib, gzip or zstd. The XML form (a <tile> element per
// cell) is the map reader's, as it is made of elements, not text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zarquex {

// True when this build reads zstd-compressed layers (it was built with
// libzstd).
bool ZstdLayersReadable();

// Exactly `cellCount` tile numbers, flags included, from comma-separated
// decimal numbers with any white space around them; a comma after the last
// number is allowed, as Tiled's rows end with one.
TResult<std::vector<std::uint32_t>> CsvCells(std::string_view text, std::size_t cellCount);

// The bytes of RFC 4648 base64 `text`, white space anywhere ignored.
TResult<std::vector<std::uint8_t>> Base64Bytes(std::string_view text);

// Exactly `cellCount` tile numbers from base64 `text`, compressed as
// `compression` says: "" (none), "zlib", "gzip" or "zstd". The unpacking
// stops at one byte more than the cells need, so that no stated size or
// packed stream makes it take more memory than the layer.
TResult<std::vector<std::uint32_t>> Base64Cells(std::string_view text, std::string_view compression,
                                                std::size_t cellCount);

// Tile numbers from their 32-bit little-endian bytes; exactly `cellCount`
// of them, or a failure.
TResult<std::vector<std::uint32_t>> LittleEndianCells(std::span<const std::uint8_t> bytes, std::size_t cellCount);

}  // namespace zarquex
