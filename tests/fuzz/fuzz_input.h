// The byte layouts the fuzz targets read their inputs in, shared with the
// seed generator so that seeds and targets cannot drift apart. Every layout
// takes missing bytes as 0, so any byte string is a valid input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "deflate/tile_deflate.h"
#include "platform/byteorder.h"

namespace zarquex::fuzz {

// Reads an input front to back; past its end every byte is 0.
class TInputReader {
 public:
  explicit TInputReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t Byte() { return ByteAt(data_, position_++); }
  std::uint16_t BE16() {
    const std::uint16_t v = ReadBE16(data_, position_);
    position_ += 2;
    return v;
  }
  std::uint32_t BE24() {
    const std::uint32_t v = ReadBE32(data_, position_) >> 8;
    position_ += 3;
    return v;
  }
  std::uint32_t BE32() {
    const std::uint32_t v = ReadBE32(data_, position_);
    position_ += 4;
    return v;
  }
  // The next `count` bytes, or as many as there are.
  std::span<const std::uint8_t> Take(std::size_t count) {
    const std::size_t start = position_ < data_.size() ? position_ : data_.size();
    const std::size_t n = count < data_.size() - start ? count : data_.size() - start;
    position_ += count;
    return data_.subspan(start, n);
  }
  std::span<const std::uint8_t> Rest() { return Take(data_.size()); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

inline void AppendBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// fuzz_lzh_unpack: a 24-bit big-endian size field, then the packed bytes.
// With the field's two top bits set the size is the other 22 bits modulo
// kLzhMaxSize + 1; otherwise it is the low 16 bits, enough for tree rebuilds
// (32,455 symbols) while keeping most inputs quick.
constexpr std::uint32_t kLzhMaxSize = 1u << 20;
constexpr std::uint32_t kLzhLargeSize = 0xC00000;
constexpr std::uint32_t LzhSizeFromField(std::uint32_t field24) {
  return (field24 & kLzhLargeSize) == kLzhLargeSize ? (field24 & 0x3FFFFF) % (kLzhMaxSize + 1) : field24 & 0xFFFF;
}
constexpr std::uint32_t LzhFieldForSize(std::uint32_t size) { return size <= 0xFFFF ? size : size | kLzhLargeSize; }

// fuzz_level_render: one level of a ROM image described field by field and
// laid out by the target at the places the game uses.
struct TRomInput {
  std::uint8_t Level = 1;         // as typed on the command line
  std::uint8_t Strips[2] = {0, 31};
  std::uint8_t Flags = 0;         // not used yet; keeps the layout stable
  std::uint32_t Cut = 0;          // 0: the whole image; otherwise the image ends there (if shorter)
  std::uint32_t LayoutOffset = 0, LayoutSize = 0;    // directory record of the layout
  std::uint32_t PatternOffset = 0, PatternSize = 0;  // directory record of the patterns
  std::array<std::uint8_t, 128> Palette{};
  std::vector<std::uint8_t> Data;  // placed at kRomDataStart (packed offset kRomDataStart - 0x20000)

  static TRomInput Parse(std::span<const std::uint8_t> bytes) {
    TInputReader in(bytes);
    TRomInput r;
    r.Level = in.Byte();
    r.Strips[0] = in.Byte();
    r.Strips[1] = in.Byte();
    r.Flags = in.Byte();
    r.Cut = in.BE32();
    r.LayoutOffset = in.BE32();
    r.LayoutSize = in.BE32();
    r.PatternOffset = in.BE32();
    r.PatternSize = in.BE32();
    for (auto& b : r.Palette) b = in.Byte();
    const auto rest = in.Rest();
    r.Data.assign(rest.begin(), rest.end());
    return r;
  }
  std::vector<std::uint8_t> Serialize() const {
    std::vector<std::uint8_t> out{Level, Strips[0], Strips[1], Flags};
    for (std::uint32_t v : {Cut, LayoutOffset, LayoutSize, PatternOffset, PatternSize}) AppendBE32(out, v);
    out.insert(out.end(), Palette.begin(), Palette.end());
    out.insert(out.end(), Data.begin(), Data.end());
    return out;
  }
};
// Just past the palette table of level index 255, where real data begins.
constexpr std::uint32_t kRomDataStart = 0x68000;

// fuzz_rom_writeback: a ROM whose resource directory ends with records
// kWritebackFirstRecord.. (their 12 bytes each as given, the replaced
// record's stated size cut to kWritebackMaxSize), data right behind them,
// and edits of the replaced layout's words.
constexpr std::uint32_t kWritebackRecord = 16;  // level 1's layout
constexpr std::uint32_t kWritebackFirstRecord = 14;
constexpr std::uint32_t kWritebackRecords = 4;  // 14-17
constexpr std::uint32_t kWritebackMaxSize = 0x7FFF;
struct TWritebackInput {
  std::uint8_t Flags = 0;  // bit 0: plane B; bit 1: the header's end and checksum right
  struct TEdit {
    std::uint32_t Cell;  // modulo the 2048 x 64 cells
    std::uint16_t Word;
  };
  std::vector<TEdit> Edits;  // at most 255
  std::array<std::uint8_t, 12 * kWritebackRecords> Records{};
  std::vector<std::uint8_t> Data;  // ROM bytes right after the records

  static TWritebackInput Parse(std::span<const std::uint8_t> bytes) {
    TInputReader in(bytes);
    TWritebackInput r;
    r.Flags = in.Byte();
    r.Edits.resize(in.Byte());
    for (TEdit& edit : r.Edits) {
      edit.Cell = in.BE24();
      edit.Word = in.BE16();
    }
    for (auto& b : r.Records) b = in.Byte();
    const auto rest = in.Rest();
    r.Data.assign(rest.begin(), rest.end());
    return r;
  }
  std::vector<std::uint8_t> Serialize() const {
    std::vector<std::uint8_t> out{Flags, static_cast<std::uint8_t>(Edits.size())};
    for (const TEdit& edit : Edits) {
      for (int shift = 16; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(edit.Cell >> shift));
      out.push_back(static_cast<std::uint8_t>(edit.Word >> 8));
      out.push_back(static_cast<std::uint8_t>(edit.Word));
    }
    out.insert(out.end(), Records.begin(), Records.end());
    out.insert(out.end(), Data.begin(), Data.end());
    return out;
  }
};

// fuzz_png_roundtrip: the picture's settings, its ancillary chunks, then the
// pixel values. Only the leading fields are fixed; see the target.
struct TPngCombo {
  std::uint8_t ColourType;
  std::uint8_t BitDepth;
};
constexpr std::array<TPngCombo, 15> kPngCombos{{{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}}};
constexpr int kPngMaxSide = 40;

// fuzz_block_deflate: the deflater's settings, how the data is fed, then
// the data, repeated so that small inputs still reach past the window.
struct TBlockDeflateInput {
  unsigned Threads = 1;          // 1 to 3
  int Level = 0;                 // 0 to 9
  std::size_t BlockSize = 1;     // 1 to 65536
  std::uint32_t ChunkSize = 1;   // 1 to 65536
  std::size_t FirstPiece = 1;    // the first Feed's size, 1 to 65536
  std::size_t PieceFactor = 0;   // the next piece size is 1 + (previous x factor) mod 7001
  unsigned Repeats = 1;          // 1 to 64
  std::vector<std::uint8_t> Data;

  static TBlockDeflateInput Parse(std::span<const std::uint8_t> bytes) {
    TInputReader in(bytes);
    TBlockDeflateInput r;
    r.Threads = 1u + in.Byte() % 3u;
    r.Level = in.Byte() % 10;
    r.BlockSize = 1u + in.BE16();
    r.ChunkSize = 1u + in.BE16();
    r.FirstPiece = 1u + in.BE16();
    r.PieceFactor = in.Byte();
    r.Repeats = 1u + in.Byte() % 64u;
    const auto rest = in.Rest();
    r.Data.assign(rest.begin(), rest.end());
    return r;
  }
  // Fields as Parse reads them; values out of range wrap as Parse maps them.
  std::vector<std::uint8_t> Serialize() const {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(Threads - 1), static_cast<std::uint8_t>(Level)};
    for (const std::size_t v : {BlockSize, std::size_t{ChunkSize}, FirstPiece}) {
      out.push_back(static_cast<std::uint8_t>((v - 1) >> 8));
      out.push_back(static_cast<std::uint8_t>(v - 1));
    }
    out.push_back(static_cast<std::uint8_t>(PieceFactor));
    out.push_back(static_cast<std::uint8_t>(Repeats - 1));
    out.insert(out.end(), Data.begin(), Data.end());
    return out;
  }
};

// The tile-map encoder behind the block deflater: the scanline layout it
// looks for matches in is part of the input, as are the block size and the
// pieces the data is fed in.
struct TTileDeflateInput {
  unsigned Threads = 1;          // 1 to 3
  std::size_t BlockSize = 1;     // 1 to 65536
  std::size_t LineSize = 0;      // 0 to 65535: the scanline layout (0: none)
  std::size_t GridStride = 1;    // 1 to 8
  TTileParse Parsing = TTileParse::Lazy;  // in the same byte as the grid step
  std::uint32_t ChunkSize = 1;   // 1 to 65536
  std::size_t FirstPiece = 1;    // the first Feed's size, 1 to 65536
  std::size_t PieceFactor = 0;   // the next piece size is 1 + (previous x factor) mod 7001
  unsigned Repeats = 1;          // 1 to 256
  std::vector<std::uint8_t> Data;

  static TTileDeflateInput Parse(std::span<const std::uint8_t> bytes) {
    TInputReader in(bytes);
    TTileDeflateInput r;
    r.Threads = 1u + in.Byte() % 3u;
    r.BlockSize = 1u + in.BE16();
    r.LineSize = in.BE16();
    const std::uint8_t grid = in.Byte();
    r.GridStride = 1u + grid % 8u;
    r.Parsing = (grid & 0x18u) == 0x08u ? TTileParse::ByCost
              : (grid & 0x18u) == 0x10u ? TTileParse::ByCostWhereBusy
                                         : TTileParse::Lazy;
    r.ChunkSize = 1u + in.BE16();
    r.FirstPiece = 1u + in.BE16();
    r.PieceFactor = in.Byte();
    r.Repeats = 1u + in.Byte();
    const auto rest = in.Rest();
    r.Data.assign(rest.begin(), rest.end());
    return r;
  }
  // Fields as Parse reads them; values out of range wrap as Parse maps them.
  std::vector<std::uint8_t> Serialize() const {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(Threads - 1)};
    auto be16 = [&](std::size_t v) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    };
    be16(BlockSize - 1);
    be16(LineSize);
    const unsigned parse = Parsing == TTileParse::ByCost ? 0x08u : Parsing == TTileParse::ByCostWhereBusy ? 0x10u : 0u;
    out.push_back(static_cast<std::uint8_t>((GridStride - 1) % 8 + parse));
    be16(ChunkSize - 1);
    be16(FirstPiece - 1);
    out.push_back(static_cast<std::uint8_t>(PieceFactor));
    out.push_back(static_cast<std::uint8_t>(Repeats - 1));
    out.insert(out.end(), Data.begin(), Data.end());
    return out;
  }
};

}  // namespace zarquex::fuzz
