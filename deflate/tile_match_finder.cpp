#include "deflate/tile_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "deflate/tile_block_writer.h"


namespace zarquex::tiledeflate {

namespace {

// Candidates of one hash key tried at most: enough for the nearest full
// match on busy maps, and a bound on the work on data of another shape.
constexpr int kMaxLongChain = 16;
constexpr std::ptrdiff_t kShortUnits = 2;
// Single grid steps: the nearest two. A longer match further back costs its
// distance's extra bits, which the nearer, shorter one saves.
constexpr int kMaxUnitChain = 2;
constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min() / 2;
// Positions are entered into the chain at their index modulo this; twice
// the window, so that no entry within reach is overwritten.
constexpr std::size_t kChainSlots = 2 * kWindow;
// The small distances tried first.
constexpr std::array<std::ptrdiff_t, 8> kNearDistances{1, 2, 3, 4, 8, 16, 32, 64};

constexpr bool IsNearDistance(std::ptrdiff_t distance) {
  return distance <= 4 || (distance <= 64 && (distance & (distance - 1)) == 0);
}

constexpr std::uint64_t kUnitMix = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kRollBase = 0x100000001B3ull;
constexpr std::uint64_t kSlotMix = 0xD6E8FEB86659FD93ull;

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void Enter(std::vector<std::int32_t>& head, std::vector<std::int32_t>& chain, std::uint32_t slot,
           std::ptrdiff_t position) {
  chain[static_cast<std::size_t>(position) & (kChainSlots - 1)] = head[slot];
  head[slot] = static_cast<std::int32_t>(position);
}

}  // namespace

TMatchFinder::TMatchFinder(const TTileLayout& layout) : layout_(layout) {
  layout_.GridStride = std::clamp<std::size_t>(layout_.GridStride, 1, kMaxTileGridStride);
  unit_ = static_cast<std::ptrdiff_t>(layout_.GridStride);
  shortDepth_ = std::clamp(layout_.ShortDepth, 1, kMaxTileShortDepth);
  // The long key starts at most a grid step less one byte after the match
  // and ends within it.
  longUnits_ = static_cast<std::ptrdiff_t>((kMaxMatch + 1 - layout_.GridStride) / layout_.GridStride);
  for (std::ptrdiff_t u = 1; u < longUnits_; ++u) longTopPower_ *= kRollBase;
  // A few grid steps, but never less than four bytes.
  shortBytes_ = std::max<std::ptrdiff_t>(kShortUnits * unit_, 4);
  const std::ptrdiff_t tail = shortBytes_ % 8;
  shortMask_ = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * tail)) - 1;
  longChain_.assign(kChainSlots, 0);
  shortChain_.assign(kChainSlots, 0);
  if (unit_ >= 4) {
    unitBytes_ = unit_;
    unitChain_.assign(kChainSlots, kNoPosition);
  }
  // The heads at the largest size a piece needs (see Begin), and the seam.
  const unsigned bits = HeadBits(kWindow);
  longHead_.reserve(std::size_t{1} << bits);
  shortHead_.reserve(std::size_t{1} << bits);
  if (unitBytes_ > 0) unitHead_.reserve(std::size_t{1} << bits);
  seam_.reserve(2 * kWindow + 1024);
}

// Tables of about two entries for every grid position a window holds: no
// search reaches further back.
unsigned TMatchFinder::HeadBits(std::ptrdiff_t reach) const {
  const auto positions = static_cast<std::size_t>(std::min(reach, kWindow)) / layout_.GridStride + 1;
  return std::clamp(static_cast<unsigned>(std::bit_width(positions)) + 1, 10u, 17u);
}

std::ptrdiff_t TMatchFinder::GridAtOrAfter(std::ptrdiff_t position) const {
  const auto stride = static_cast<std::int64_t>(layout_.GridStride);
  const std::int64_t absolute = static_cast<std::int64_t>(offset_) + position;
  const auto line = static_cast<std::int64_t>(layout_.LineSize);
  if (line < 2) return static_cast<std::ptrdiff_t>((absolute + stride - 1) / stride * stride - static_cast<std::int64_t>(offset_));
  const std::int64_t r = absolute % line;
  const std::int64_t lineStart = absolute - r;
  std::int64_t grid = lineStart + 1;
  if (r > 1) grid += (r - 1 + stride - 1) / stride * stride;
  if (grid - lineStart >= line) grid = lineStart + line + 1;
  return static_cast<std::ptrdiff_t>(grid - static_cast<std::int64_t>(offset_));
}

std::ptrdiff_t TMatchFinder::GridAtOrBefore(std::ptrdiff_t position) const {
  const auto stride = static_cast<std::int64_t>(layout_.GridStride);
  const std::int64_t absolute = static_cast<std::int64_t>(offset_) + position;
  const auto line = static_cast<std::int64_t>(layout_.LineSize);
  if (line < 2) return static_cast<std::ptrdiff_t>(absolute / stride * stride - static_cast<std::int64_t>(offset_));
  const std::int64_t r = absolute % line;
  std::int64_t grid;
  if (r == 0) {
    grid = absolute - line + 1 + (line - 2) / stride * stride;  // the last of the line before
  } else {
    grid = absolute - r + 1 + (r - 1) / stride * stride;
  }
  return static_cast<std::ptrdiff_t>(grid - static_cast<std::int64_t>(offset_));
}

std::ptrdiff_t TMatchFinder::LineStartAfter(std::ptrdiff_t position) const {
  const auto line = static_cast<std::int64_t>(layout_.LineSize);
  if (line < 2) return std::numeric_limits<std::ptrdiff_t>::max() / 2;
  const std::int64_t absolute = static_cast<std::int64_t>(offset_) + position;
  return static_cast<std::ptrdiff_t>(absolute - absolute % line + line - static_cast<std::int64_t>(offset_));
}

std::uint64_t TMatchFinder::UnitAt(std::ptrdiff_t position) const {
  const std::uint8_t* p = At(position);
  std::uint64_t v = 0;
  if (unit_ == 8) return Load64(p) * kUnitMix;
  std::memcpy(&v, p, static_cast<std::size_t>(unit_));
  return v * kUnitMix;
}

std::uint64_t TMatchFinder::LongKey(std::ptrdiff_t position) const {
  std::uint64_t key = 0;
  for (std::ptrdiff_t u = 0; u < longUnits_; ++u) key = key * kRollBase + UnitAt(position + u * unit_);
  return key;
}

std::uint64_t TMatchFinder::RollLong(std::uint64_t key, std::ptrdiff_t position) const {
  return (key - UnitAt(position) * longTopPower_) * kRollBase + UnitAt(position + longUnits_ * unit_);
}

inline std::uint32_t TMatchFinder::Slot(std::uint64_t key) const {
  return static_cast<std::uint32_t>((key * kSlotMix) >> hashShift_);
}

inline std::uint32_t TMatchFinder::BytesSlot(const std::uint8_t* p, std::ptrdiff_t bytes, std::uint64_t mask,
                                      std::uint64_t salt) const {
  std::uint64_t key = 0;
  std::ptrdiff_t k = 0;
  for (; k + 8 <= bytes; k += 8) key = (key ^ Load64(p + k)) * kUnitMix;
  if (k < bytes) {
    // Only the key's own bytes: the key may end at the end of the data.
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + k, static_cast<std::size_t>(bytes - k));
    key = (key ^ (tail & mask)) * kUnitMix;
  }
  return Slot(key ^ salt);
}

void TMatchFinder::Begin(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input,
                         std::uint64_t offset) {
  input_ = input.data();
  size_ = static_cast<std::ptrdiff_t>(input.size());
  offset_ = offset;
  historySize_ = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(history.size()), kWindow);

  // Reads that reach back from the input's head into the history go
  // through a copy of both, joined: every read starts less than the window
  // behind the position it is made for, and ends less than a match, a grid
  // step and a key ahead of it.
  if (historySize_ > 0) {
    const std::ptrdiff_t head = std::min<std::ptrdiff_t>(size_, kWindow + 1024);
    seam_.resize(static_cast<std::size_t>(historySize_ + head));
    std::memcpy(seam_.data(), history.data() + history.size() - static_cast<std::size_t>(historySize_),
                static_cast<std::size_t>(historySize_));
    if (head > 0) std::memcpy(seam_.data() + historySize_, input.data(), static_cast<std::size_t>(head));
    seamBase_ = seam_.data() + historySize_;
    seamEnd_ = std::min<std::ptrdiff_t>(head, kWindow);
  } else {
    seamBase_ = input_;
    seamEnd_ = 0;
  }
  longLast_ = size_ - longUnits_ * unit_;

  const unsigned bits = HeadBits(size_ + historySize_);
  hashShift_ = 64 - bits;
  longHead_.assign(std::size_t{1} << bits, kNoPosition);
  shortHead_.assign(std::size_t{1} << bits, kNoPosition);
  if (unitBytes_ > 0) unitHead_.assign(std::size_t{1} << bits, kNoPosition);

  next_ = GridAtOrAfter(-historySize_);
  nextLine_ = LineStartAfter(next_);
  longKey_ = 0;
  rolling_ = false;
  lastKeys_ = {};
  keysInLine_ = 0;
  recent_ = {0, 0};
}

// Grid positions are entered in order, up to the one a search looks up;
// the long key rolls along a line a grid step at a time. A long key equal
// to the one 8 steps before lies in a run that repeats every tile row or
// less: the small distances find such runs, and an equal key earlier in the
// run serves the searches that reach it from afar, but for a run longer
// than the window, whose start a search may not reach: there every eighth
// step of the line goes into the long key's table.
void TMatchFinder::InsertBefore(std::ptrdiff_t limit) {
  // Positions a window or more before the search are out of its reach.
  if (next_ < limit - kWindow) {
    next_ = GridAtOrAfter(limit - kWindow);
    nextLine_ = LineStartAfter(next_);
    rolling_ = false;
    keysInLine_ = 0;
  }
  while (next_ < limit) {
    // Whole pixels of 8 bytes within a line, read straight from the
    // input: most of the positions, in a loop of their own.
    const std::ptrdiff_t end = std::min({limit, nextLine_ - 8, longLast_ - 7});
    if (rolling_ && unit_ == 8 && next_ >= seamEnd_ && next_ < end) {
      const std::uint8_t* in = input_;
      const auto span = longUnits_ * 8;
      std::ptrdiff_t next = next_;
      std::uint64_t longKey = longKey_;
      for (; next < end; next += 8) {
        const std::uint64_t pixel = Load64(in + next);
        if (keysInLine_ < 8 || lastKeys_[keysInLine_ % 8] != longKey) {
          Enter(longHead_, longChain_, Slot(longKey), next);
          Enter(shortHead_, shortChain_, ShortSlot(in + next), next);
          if (unitBytes_ > 0 && next + unitBytes_ <= size_) Enter(unitHead_, unitChain_, UnitSlot(in + next), next);
        } else if (keysInLine_ % 8 == 0) {
          Enter(longHead_, longChain_, Slot(longKey), next);
        }
        lastKeys_[keysInLine_++ % 8] = longKey;
        longKey = (longKey - pixel * kUnitMix * longTopPower_) * kRollBase + Load64(in + next + span) * kUnitMix;
      }
      next_ = next;
      longKey_ = longKey;
      continue;
    }
    // A position whose long key repeats is left out of the other tables too.
    bool enter = true;
    if (LongFits(next_)) {
      longKey_ = rolling_ ? longKey_ : LongKey(next_);
      rolling_ = true;
      enter = keysInLine_ < 8 || lastKeys_[keysInLine_ % 8] != longKey_;
      if (enter || keysInLine_ % 8 == 0) Enter(longHead_, longChain_, Slot(longKey_), next_);
      lastKeys_[keysInLine_++ % 8] = longKey_;
    } else {
      rolling_ = false;
    }
    if (enter && ShortFits(next_)) Enter(shortHead_, shortChain_, ShortSlot(At(next_)), next_);
    if (enter && UnitFits(next_)) Enter(unitHead_, unitChain_, UnitSlot(At(next_)), next_);
    const std::ptrdiff_t from = next_;
    next_ += unit_;
    if (next_ >= nextLine_) {
      next_ = nextLine_ + 1;
      nextLine_ += static_cast<std::ptrdiff_t>(layout_.LineSize);
      rolling_ = false;
      keysInLine_ = 0;
    } else if (rolling_ && LongFits(next_)) {
      longKey_ = RollLong(longKey_, from);
    } else {
      rolling_ = false;
    }
  }
}

TMatch TMatchFinder::Find(std::ptrdiff_t p, bool record) {
  found_ = 0;
  TMatch best;
  const std::size_t limit = static_cast<std::size_t>(std::min<std::ptrdiff_t>(kMaxMatch, size_ - p));
  if (limit < kMinMatch) return best;
  const std::ptrdiff_t reach = std::min(p + historySize_, kWindow);
  const std::uint8_t* here = At(p);
  auto tryDistance = [&](std::ptrdiff_t distance) {
    // A match that cannot be longer than the best is left at once.
    if (best.Length > 0 && here[best.Length] != here[static_cast<std::ptrdiff_t>(best.Length) - distance]) {
      return false;
    }
    const std::size_t length = MatchLength(here, distance, limit);
    if (length > best.Length) {
      best = {length, distance};
      if (record && found_ < kFoundSlots) foundList_[found_++] = best;
    }
    return length == limit;
  };
  // Each returns true when the match can be no longer.
  auto walk = [&](const std::vector<std::int32_t>& chain, std::int32_t candidate, std::ptrdiff_t grid, int depth) {
    for (; depth > 0 && candidate != kNoPosition; --depth) {
      const std::ptrdiff_t distance = grid - candidate;
      if (distance > reach) return false;
      if (!IsNearDistance(distance) && tryDistance(distance)) return true;
      candidate = chain[static_cast<std::size_t>(candidate) & (kChainSlots - 1)];
    }
    return false;
  };
  for (const std::ptrdiff_t distance : kNearDistances) {
    if (distance > reach) break;
    if (tryDistance(distance)) return best;
  }
  // A full match covers the long key at the first grid position from p.
  const std::ptrdiff_t after = GridAtOrAfter(p);
  InsertBefore(after);
  if (next_ == after && !rolling_ && LongFits(after)) {
    longKey_ = LongKey(after);
    rolling_ = true;
  }
  const std::ptrdiff_t before = GridAtOrBefore(p);
  auto shortWalks = [&] {
    if (ShortFits(before) && walk(shortChain_, shortHead_[ShortSlot(At(before))], before, shortDepth_)) return true;
    return after != before && after != p && ShortFits(after) &&
           walk(shortChain_, shortHead_[ShortSlot(At(after))], after, shortDepth_);
  };
  if (record && shortWalks()) return best;
  if (next_ == after && rolling_ && walk(longChain_, longHead_[Slot(longKey_)], after, kMaxLongChain)) return best;
  for (const std::ptrdiff_t distance : recent_) {
    if (distance > 0 && !IsNearDistance(distance) && distance <= reach && tryDistance(distance)) return best;
  }
  // Shorter matches: the grid position at or before p, then the one after it.
  if (!record && shortWalks()) return best;
  // Shorter still: a single grid step, a pixel of 16-bit pictures.
  if (best.Length < static_cast<std::size_t>(shortBytes_) && UnitFits(before) &&
      walk(unitChain_, unitHead_[UnitSlot(At(before))], before, kMaxUnitChain)) {
    return best;
  }
  // The other grid steps within a tile row back.
  for (std::ptrdiff_t k = 3; k < 8; ++k) {
    const std::ptrdiff_t distance = k * unit_;
    if (distance > reach) break;
    if (!IsNearDistance(distance) && tryDistance(distance)) return best;
  }
  // The pixel above, and its neighbours: vertical edges and diagonals.
  const auto line = static_cast<std::ptrdiff_t>(layout_.LineSize);
  if (line > 65 && line + 1 <= reach) {
    for (const std::ptrdiff_t distance : {line, line - 1, line + 1}) {
      if (tryDistance(distance)) return best;
    }
  }
  return best;
}

}  // namespace zarquex::tiledeflate
