#include "deflate/tile_deflate.h"

#include <algorithm>

#include "deflate/bit_writer.h"
#include "deflate/tile_block_writer.h"
#include "deflate/tile_match_finder.h"
#include "deflate/tile_parse.h"

namespace zarquex {

using tiledeflate::TMatch;

namespace {

// The short key's depth where every position is asked: the path's choice
// among many short candidates gains more than a deeper search at each.
// Pixels of half a byte or less need it deeper: their key of two tile rows
// is 8 bytes or less, and repeats more often where it does not match on.
constexpr int kCostParseShortDepth = 16;
constexpr int kCostParseSmallPixelShortDepth = 64;
// A stretch with a symbol for fewer bytes than this on average is busy:
// its matches are short, and the choice among them pays.
// The demo's maps stay far above it (their stretches of scattered blocks
// near 200), the busy levels' 16-bit maps below it.
constexpr std::size_t kBusyBytesPerSymbol = 128;

}  // namespace

TTileLayout TileLayoutFor(std::size_t lineSize, std::size_t tileRowBytes) {
  TTileLayout layout;
  layout.LineSize = lineSize + 1;
  layout.GridStride = std::clamp<std::size_t>(tileRowBytes, 1, kMaxTileGridStride);
  layout.TileRowSteps = std::max<std::size_t>(tileRowBytes / layout.GridStride, 1);
  if (tileRowBytes <= kMaxTileGridStride) {
    // Palette bytes: a byte per pixel, an eighth of the bytes of a 16-bit
    // picture, where the parse by cost pays for asking at every position.
    layout.Parse = TTileParse::ByCost;
    layout.ShortDepth = tileRowBytes >= 8 ? kCostParseShortDepth : kCostParseSmallPixelShortDepth;
  } else {
    layout.Parse = TTileParse::ByCostWhereBusy;
  }
  return layout;
}

std::size_t TileDeflateBound(std::size_t size) {
  // Stored pieces of 65,535 bytes with a header of 5 bytes each (one more
  // where a Huffman block breaks a run of them), a final block of an end
  // of block alone, and the empty stored block that ends a piece.
  return size + 5 * (size / 65535 + 1) + 16;
}

struct TTileDeflater::TState {
  explicit TState(const TTileLayout& layout) : Finder(layout), Parse(layout.Parse) {}
  tiledeflate::TMatchFinder Finder;
  tiledeflate::TBlockWriter Writer;
  TTileParse Parse;
  std::unique_ptr<tiledeflate::TCostParser> Parser;
};

TTileDeflater::TTileDeflater(const TTileLayout& layout) : state_(std::make_unique<TState>(layout)) {}

TTileDeflater::~TTileDeflater() = default;

void TTileDeflater::Compress(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input,
                             std::uint64_t offset, bool last, std::vector<std::uint8_t>& out) {
  tiledeflate::TMatchFinder& finder = state_->Finder;
  tiledeflate::TBlockWriter& blocks = state_->Writer;
  finder.Begin(history, input, offset);
  blocks.Begin(input.data());
  const auto size = static_cast<std::ptrdiff_t>(input.size());

  TBitWriter writer(out);
  out.clear();

  auto worthIt = [](const TMatch& m) {
    return m.Length >= 4 || (m.Length == tiledeflate::kMinMatch && m.Distance <= 4096);
  };
  std::ptrdiff_t blockStart = 0;
  std::ptrdiff_t p = 0;
  auto symbolAdded = [&] {
    if (blocks.Full()) {
      blocks.Flush(writer, blockStart, p, false);
      blockStart = p;
    }
  };
  TMatch pending;  // a match found at p by the look one byte ahead
  bool havePending = false;
  bool busy = state_->Parse == TTileParse::ByCost;
  while (p < size) {
    // A stretch at a time, by cost where the one before was busy.
    const std::ptrdiff_t end = std::min(size, p + tiledeflate::kParseStretch);
    const std::ptrdiff_t from = p;
    std::size_t symbols = 0;
    if (busy) {
      if (!state_->Parser) state_->Parser = std::make_unique<tiledeflate::TCostParser>();
      havePending = false;
      const bool everyPosition = state_->Parse == TTileParse::ByCost;
      for (const tiledeflate::TStep step : state_->Parser->Parse(finder, blocks, p, end, everyPosition)) {
        if (step.Distance == 0) blocks.AddLiteral(finder.ByteAt(p));
        else blocks.AddMatch(step.Length, step.Distance);
        p += step.Length;
        ++symbols;
        symbolAdded();
      }
    }
    while (p < end) {
      TMatch match = havePending ? pending : finder.Find(p);
      havePending = false;
      // One byte ahead: a longer match there is worth a literal here.
      if (worthIt(match) && match.Length < tiledeflate::kMaxMatch && p + 1 < size) {
        const TMatch ahead = finder.Find(p + 1);
        if (ahead.Length > match.Length) {
          pending = ahead;
          havePending = true;
          match = {};
        }
      }
      if (worthIt(match)) {
        blocks.AddMatch(match.Length, match.Distance);
        finder.Used(match.Distance);
        p += static_cast<std::ptrdiff_t>(match.Length);
      } else {
        blocks.AddLiteral(finder.ByteAt(p));
        ++p;
      }
      ++symbols;
      symbolAdded();
    }
    if (state_->Parse == TTileParse::ByCostWhereBusy) {
      busy = symbols * kBusyBytesPerSymbol > static_cast<std::size_t>(p - from);
    }
  }
  // The final block may be empty: an end of block alone.
  if (!blocks.Empty() || last) blocks.Flush(writer, blockStart, size, last);
  blocks.WriteStored(writer, false);
  if (!last) {
    // An empty stored block ends the piece on a byte boundary.
    writer.Reserve(8);
    writer.Put(0, 3);
    writer.AlignToByte();
    writer.Put(0xFFFF0000u, 32);
  }
  writer.AlignToByte();
  writer.Close();
}

}  // namespace zarquex
