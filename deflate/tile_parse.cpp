#include "deflate/tile_parse.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "deflate/huffman.h"

namespace zarquex::tiledeflate {

namespace {

// Lengths up to this are each tried; above it only the longest of each
// length code and the whole match, since they cost the same bits.
constexpr std::size_t kEveryLength = 16;
constexpr unsigned kByteBits = 16;
constexpr std::size_t kByteChainSlots = 2 * kWindow;
constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min() / 2;
// Candidates of the table of every position tried at most.
constexpr int kByteDepth = 8;
// What a symbol that the code lengths leave out is taken to cost.
constexpr std::uint32_t kUnseenBits = 15;

}  // namespace

TCostParser::TCostParser() {
  matches_.resize(kParseStretch);
  cost_.resize(kParseStretch + 1);
  via_.resize(kParseStretch + 1);
  wholeOnly_.resize(kParseStretch);
  alternativeCount_.resize(kParseStretch);
  steps_.reserve(kParseStretch);
  byteHead_.resize(std::size_t{1} << kByteBits);
  byteChain_.resize(kByteChainSlots);
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) topOfCode_[LengthCodeOf(length)] = length;
}

void TCostParser::CostsOf(const std::vector<TStep>& steps, std::ptrdiff_t start) {
  std::array<std::uint32_t, kLitLenCodes> litFreq = block_->LiteralCounts();
  std::array<std::uint32_t, kDistCodes> distFreq = block_->DistanceCounts();
  std::ptrdiff_t p = start;
  for (const TStep step : steps) {
    if (step.Distance == 0) {
      ++litFreq[finder_->ByteAt(p)];
    } else {
      ++litFreq[257 + LengthCodeOf(step.Length)];
      ++distFreq[DistanceCodeOf(step.Distance)];
    }
    p += step.Length;
  }
  litFreq[256] = 1;
  std::array<std::uint8_t, kLitLenCodes> litLen{};
  std::array<std::uint8_t, kDistCodes> distLen{};
  LimitedCodeLengths(litFreq, 15, litLen);
  LimitedCodeLengths(distFreq, 15, distLen);
  auto bits = [](std::uint8_t length) { return length == 0 ? kUnseenBits : std::uint32_t{length}; };
  for (unsigned b = 0; b < 256; ++b) costs_.Literal[b] = bits(litLen[b]);
  for (std::size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    const unsigned code = LengthCodeOf(length);
    costs_.Length[length] = bits(litLen[257 + code]) + LengthExtraBits(code);
  }
  for (unsigned code = 0; code < kDistCodes; ++code) costs_.Distance[code] = bits(distLen[code]) + DistanceExtraBits(code);
}

void TCostParser::ShortestPath(std::ptrdiff_t start, std::ptrdiff_t size) {
  const auto n = static_cast<std::size_t>(size);
  const auto step = static_cast<std::size_t>(finder_->GridStep());
  std::fill_n(cost_.begin() + 1, n, std::numeric_limits<std::uint32_t>::max());
  cost_[0] = 0;
  std::size_t next = 0;  // the first of position i's nearer matches
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t here = cost_[i];
    const std::uint32_t literal = here + costs_.Literal[finder_->ByteAt(start + static_cast<std::ptrdiff_t>(i))];
    if (literal < cost_[i + 1]) {
      cost_[i + 1] = literal;
      via_[i + 1] = 1;
    }
    const TStep m = matches_[i];
    if (m.Length < kMinMatch) continue;
    std::uint32_t base = here + costs_.Distance[DistanceCodeOf(m.Distance)];
    auto offer = [&](std::size_t length) {
      const std::uint32_t total = base + costs_.Length[length];
      if (total < cost_[i + length]) {
        cost_[i + length] = total;
        via_[i + length] = static_cast<std::uint16_t>(length);
      }
    };
    if (wholeOnly_[i] != 0) {
      offer(m.Length);
      continue;
    }
    // Lengths above `shorter` up to `longest`, at the current distance.
    auto offerUpTo = [&](std::size_t shorter, std::size_t longest) {
      const std::size_t every = std::min<std::size_t>(longest, kEveryLength);
      for (std::size_t length = std::max(kMinMatch, shorter + 1); length <= every; ++length) offer(length);
      if (longest > kEveryLength) {
        // The longest length of each code below the match's own.
        const unsigned last = LengthCodeOf(longest);
        for (unsigned code = LengthCodeOf(std::max(kEveryLength, shorter) + 1); code < last; ++code) offer(topOfCode_[code]);
        offer(longest);
      }
      // And every length that ends on the grid, where the next match starts.
      for (std::size_t length = (std::max(kEveryLength, shorter) / step + 1) * step; length < longest; length += step) offer(length);
    };
    std::size_t shorter = 0;
    for (const std::size_t last = next + alternativeCount_[i]; next < last; ++next) {
      const TStep alt = alternatives_[next];
      base = here + costs_.Distance[DistanceCodeOf(alt.Distance)];
      offerUpTo(shorter, alt.Length);
      shorter = alt.Length;
    }
    base = here + costs_.Distance[DistanceCodeOf(m.Distance)];
    offerUpTo(shorter, m.Length);
  }
  steps_.clear();
  std::size_t position = n, cursor = alternatives_.size();
  for (std::size_t j = n; j > 0;) {
    const std::uint16_t length = via_[j];
    j -= length;
    if (length == 1) {
      steps_.push_back({});
      continue;
    }
    // The match whose lengths took this one in: the first of the position's
    // matches, nearest first, that is as long.
    while (position > j) cursor -= alternativeCount_[--position];
    std::uint16_t distance = matches_[j].Distance;
    for (std::size_t a = cursor; a < cursor + alternativeCount_[j]; ++a) {
      if (alternatives_[a].Length >= length) {
        distance = alternatives_[a].Distance;
        break;
      }
    }
    steps_.push_back({length, distance});
  }
  std::reverse(steps_.begin(), steps_.end());
}

TMatch TCostParser::LongerOffGrid(std::ptrdiff_t p, TMatch best) {
  const std::ptrdiff_t pieceSize = finder_->Size();
  if (p + 4 > pieceSize) return best;
  const std::uint8_t* here = finder_->At(p);
  std::uint32_t key;
  std::memcpy(&key, here, 4);
  const std::uint32_t slot = (key * 2654435761u) >> (32 - kByteBits);
  const std::size_t limit = static_cast<std::size_t>(std::min<std::ptrdiff_t>(kMaxMatch, pieceSize - p));
  std::int32_t candidate = byteHead_[slot];
  for (int depth = kByteDepth; depth > 0 && candidate != kNoPosition && best.Length < limit; --depth) {
    const std::ptrdiff_t distance = p - candidate;
    if (distance > kWindow) break;
    if (here[best.Length] == here[static_cast<std::ptrdiff_t>(best.Length) - distance]) {
      const std::size_t length = MatchLength(here, distance, limit);
      if (length > best.Length) {
        best = {length, distance};
        frontier_.push_back(best);
      }
    }
    candidate = byteChain_[static_cast<std::size_t>(candidate) & (kByteChainSlots - 1)];
  }
  byteChain_[static_cast<std::size_t>(p) & (kByteChainSlots - 1)] = byteHead_[slot];
  byteHead_[slot] = static_cast<std::int32_t>(p);
  return best;
}

void TCostParser::KeepNearer(const TMatch& longest, std::ptrdiff_t room) {
  // The nearest match of each length: by distance, each longer than every
  // nearer one, all shorter and nearer than the longest. Of those with one
  // distance code only the longest is kept: it costs the same bits and
  // serves the shorter one's lengths too. Where no match was found, none
  // is shorter.
  const std::size_t top = std::min(longest.Length, static_cast<std::size_t>(room));
  if (top <= kMinMatch) return;
  std::sort(frontier_.begin(), frontier_.end(), [](const TMatch& a, const TMatch& b) { return a.Distance < b.Distance; });
  const unsigned topCode = DistanceCodeOf(static_cast<std::size_t>(longest.Distance));
  const std::size_t first = alternatives_.size();
  std::size_t length = 0;
  for (const TMatch& f : frontier_) {
    if (f.Length <= length) continue;
    const std::size_t cut = std::min(f.Length, static_cast<std::size_t>(room));
    const unsigned code = DistanceCodeOf(static_cast<std::size_t>(f.Distance));
    if (cut >= top || code == topCode) break;
    if (cut < kMinMatch) continue;
    const TStep step{static_cast<std::uint16_t>(cut), static_cast<std::uint16_t>(f.Distance)};
    if (alternatives_.size() > first && DistanceCodeOf(alternatives_.back().Distance) == code) {
      alternatives_.back() = step;
    } else {
      alternatives_.push_back(step);
    }
    length = f.Length;
  }
}

const std::vector<TStep>& TCostParser::Parse(TMatchFinder& finder, const TBlockWriter& block, std::ptrdiff_t start,
                                             std::ptrdiff_t end, bool everyPosition) {
  finder_ = &finder;
  block_ = &block;
  // Two tile rows of 16-bit pixels, four of palette bytes. Fewer palette
  // bytes (12) took a busy map's instructions down by 30 % for 0.2 % more
  // bytes, but the scattered demo map's composite past zlib's size (+2.3 %).
  skipInside_ = std::clamp<std::size_t>(2 * finder.TileRowBytes(), 32, 128);
  const std::ptrdiff_t size = end - start;
  // A piece starts with its first stretch: the table holds no position of another.
  if (start == 0) std::fill(byteHead_.begin(), byteHead_.end(), kNoPosition);
  // The longest match at every position, cut at the stretch's end.
  alternatives_.clear();
  std::ptrdiff_t nextGrid = finder.GridAtOrAfter(start);
  for (std::ptrdiff_t i = 0; i < size; ++i) {
    const std::ptrdiff_t p = start + i;
    TMatch m;
    wholeOnly_[static_cast<std::size_t>(i)] = 0;
    const std::size_t alternativesBefore = alternatives_.size();
    const TStep before = i > 0 ? matches_[static_cast<std::size_t>(i - 1)] : TStep{};
    // Inside a long match the finder is not asked: the match goes on, and
    // what it would find there is seldom worth more.
    const bool atGrid = p == nextGrid;
    if (atGrid) nextGrid = finder.GridAtOrAfter(p + 1);
    const bool inLong = before.Length >= skipInside_ && !(atGrid && finder.AtTileRow(p));
    if ((everyPosition || atGrid) && !inLong) {
      m = finder.Find(p, true);
      frontier_.assign(finder.Found().begin(), finder.Found().end());
      if (everyPosition) m = LongerOffGrid(p, m);
      KeepNearer(m, size - i);
      // Palette bytes: at a tile row inside a long match, a match that only
      // goes on at the same distance, with nothing nearer, is taken whole.
      // Its cuts were offered where it began, and offering them again at
      // every tile row cost a quarter of the demo map's instructions for
      // half a percent of its bytes.
      if (everyPosition && before.Length >= skipInside_ && m.Distance == before.Distance &&
          alternatives_.size() == alternativesBefore) {
        wholeOnly_[static_cast<std::size_t>(i)] = 1;
      }
    } else if (before.Length > kMinMatch) {
      // The match before goes on, one byte shorter, or as long where it was
      // as long as a match may be: a path that arrives here may take the
      // rest of it.
      m = {static_cast<std::size_t>(before.Length) - 1, before.Distance};
      if (before.Length == kMaxMatch && p + static_cast<std::ptrdiff_t>(kMaxMatch) <= finder.Size()) {
        const std::uint8_t* here = finder.At(p);
        if (here[kMaxMatch - 1] == here[static_cast<std::ptrdiff_t>(kMaxMatch - 1) - before.Distance]) m.Length = kMaxMatch;
      }
      wholeOnly_[static_cast<std::size_t>(i)] = everyPosition || !atGrid ? 1 : 0;
    }
    alternativeCount_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(alternatives_.size() - alternativesBefore);
    // Its distance is tried first at the next positions.
    if (m.Length > kMinMatch) finder.Used(m.Distance);
    m.Length = std::min(m.Length, static_cast<std::size_t>(size - i));
    matches_[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(m.Length), static_cast<std::uint16_t>(m.Distance)};
  }
  // Code lengths from a greedy parse. A second path, under the first's own
  // code lengths, gains a thousandth for a third more time.
  steps_.clear();
  for (std::ptrdiff_t i = 0; i < size;) {
    const TStep m = matches_[static_cast<std::size_t>(i)];
    if (m.Length >= 4 || (m.Length == kMinMatch && m.Distance <= 4096)) {
      steps_.push_back(m);
      i += m.Length;
    } else {
      steps_.push_back({});
      ++i;
    }
  }
  CostsOf(steps_, start);
  ShortestPath(start, size);
  return steps_;
}

}  // namespace zarquex::tiledeflate
