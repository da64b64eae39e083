// The game's level layout resource and how much of a level's resources the
// maps ever use: the one statement of the format that the ROM reader, the
// renderer and the demo ROM builder all go by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarquex {

// Block definitions of plane A, then of plane B (16 name-table words each,
// four rows of four, big-endian), then the block maps of plane A and of
// plane B, each one byte per block, column after column.
constexpr std::size_t kPlaneADefinitions = 0x0000;
constexpr std::size_t kPlaneBDefinitions = 0x2000;
constexpr std::size_t kPlaneABlockMap = 0x4000;
constexpr std::size_t kPlaneBBlockMap = 0x6000;
constexpr int kPlaneABlockRows = 16;
constexpr int kPlaneBBlockRows = 8;
constexpr int kLevelBlockColumns = 512;  // of both planes
constexpr int kBlockTiles = 4;           // tiles per side of a block
constexpr std::size_t kBlockDefinitionBytes = 2 * kBlockTiles * kBlockTiles;

// The two planes of a level. Plane A, the foreground, is 16 blocks high;
// plane B, the background, 8.
enum class TPlane : std::uint8_t { A, B };

// A plane's name-table words across the whole level: 2048 tile columns.
constexpr int kLayoutTileColumns = kLevelBlockColumns * kBlockTiles;
// The bits of a name-table word that the maps show: pattern 0-511 (bits
// 0-8), the flips (11, 12), palette line 0-1 (13) and priority (15). Bits
// 9, 10 and 14 are masked off by every picture, and the single planes mask
// bit 15 as well; the game may use them all.
constexpr std::uint16_t kShownWordBits = 0xB9FF;

// The layout ends with plane B's block map; nothing reads past it.
constexpr std::uint32_t kLayoutBytesUsed =
    static_cast<std::uint32_t>(kPlaneBBlockMap + std::size_t{kPlaneBBlockRows} * kLevelBlockColumns);
static_assert(kLayoutBytesUsed == 0x7000);

// Tile patterns of 32 bytes; masked name-table words reach patterns 0-511.
constexpr std::size_t kPatternBytes = 32;
constexpr std::uint32_t kPatternsUsed = 512;
constexpr std::uint32_t kPatternBytesUsed = kPatternsUsed * kPatternBytes;

}  // namespace zarquex
