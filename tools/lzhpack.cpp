#include "tools/lzhpack.h"
#include <array>
#include <cstring>

#include "rom/lzhtree.h"

namespace zarquex {

namespace {

using namespace lzh;

// How many earlier places with the same three bytes are tried per position.
// Runs of one byte find a full-length match at the first try, so the limit
// only bites on data with many short repeats.
constexpr int kMaxChain = 256;
constexpr unsigned kHashBits = 15;

class TBitWriter {
 public:
  // The low `count` bits of `value`, most significant first.
  void Put(std::uint32_t value, unsigned count) {
    for (unsigned k = count; k-- > 0;) {
      pending_ = static_cast<std::uint8_t>((pending_ << 1) | ((value >> k) & 1));
      if (++pendingBits_ == 8) {
        bytes_.push_back(pending_);
        pending_ = 0;
        pendingBits_ = 0;
      }
    }
  }
  std::vector<std::uint8_t> Finish() {
    if (pendingBits_ != 0) bytes_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingBits_)));
    pendingBits_ = 0;
    pending_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t pending_ = 0;
  unsigned pendingBits_ = 0;
};

// The prefix code of each upper position value, read off the unpacker's
// tables: the first byte that decodes to an upper value, cut to the code
// length, is its code.
struct TPositionCode {
  std::uint8_t Code = 0;
  std::uint8_t Length = 0;
};
constexpr std::array<TPositionCode, 64> MakePositionCodes() {
  std::array<TPositionCode, 64> codes{};
  for (unsigned b = 256; b-- > 0;) {
    const unsigned length = kPositionTables.CodeLength[b];
    codes[kPositionTables.Upper[b]] = {static_cast<std::uint8_t>(b >> (8 - length)),
                                       static_cast<std::uint8_t>(length)};
  }
  return codes;
}
constexpr std::array<TPositionCode, 64> kPositionCodes = MakePositionCodes();

class TLzhEncoder {
 public:
  void PutSymbol(std::uint32_t symbol) {
    // The path from the leaf up to the root, sent root first.
    std::array<std::uint8_t, kNodeCount> path{};
    std::size_t depth = 0;
    for (std::uint32_t node = tree_.LeafOf(symbol); node != kRoot;) {
      const std::uint32_t parent = tree_.Parent(node);
      path[depth++] = static_cast<std::uint8_t>(node - tree_.Child(parent));
      node = parent;
    }
    while (depth > 0) bits_.Put(path[--depth], 1);
    tree_.Update(symbol);
  }

  void PutPosition(std::uint32_t position) {
    const TPositionCode code = kPositionCodes[position >> 6];
    bits_.Put(code.Code, code.Length);
    bits_.Put(position & 0x3F, 6);
  }

  std::vector<std::uint8_t> Finish() { return bits_.Finish(); }

 private:
  TLzhTree tree_;
  TBitWriter bits_;
};

// The unpacker's history seen as one array: the start ring in the order the
// write position walks it (the 60 zero bytes, then the spaces), then the
// data. A match at distance d from data byte t copies from index
// kRingSize + t - d, into the start ring when d > t.
std::vector<std::uint8_t> WithStartRing(std::span<const std::uint8_t> data) {
  static constexpr auto kStartRing = [] {
    std::array<std::uint8_t, kRingSize> ring{};
    for (std::size_t i = kRingSize - kRingStart; i < kRingSize; ++i) ring[i] = kRingFill;
    return ring;
  }();
  std::vector<std::uint8_t> v(kRingSize + data.size());
  std::memcpy(v.data(), kStartRing.data(), kRingSize);
  if (!data.empty()) std::memcpy(v.data() + kRingSize, data.data(), data.size());
  return v;
}

class TMatchFinder {
 public:
  explicit TMatchFinder(const std::vector<std::uint8_t>& history)
      : v_(history), head_(std::size_t{1} << kHashBits, -1), previous_(history.size(), -1) {}

  void Insert(std::size_t pos) {
    if (pos + kMinMatch > v_.size()) return;
    const std::uint32_t h = Hash(pos);
    previous_[pos] = head_[h];
    head_[h] = static_cast<std::int32_t>(pos);
  }

  struct TMatch {
    std::uint32_t Length = 0;
    std::uint32_t Distance = 0;
  };

  // The longest match for `pos` within the ring, the nearest among equals.
  TMatch Find(std::size_t pos) const {
    TMatch best;
    const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, v_.size() - pos));
    if (limit < kMinMatch) return best;
    int chain = kMaxChain;
    for (std::int32_t candidate = head_[Hash(pos)]; candidate >= 0 && chain-- > 0;
         candidate = previous_[static_cast<std::size_t>(candidate)]) {
      const std::size_t from = static_cast<std::size_t>(candidate);
      const std::size_t distance = pos - from;
      if (distance > kRingSize) break;
      if (best.Length > 0 && v_[from + best.Length] != v_[pos + best.Length]) continue;
      std::uint32_t length = 0;
      while (length < limit && v_[from + length] == v_[pos + length]) ++length;  // may overlap pos
      if (length > best.Length) {
        best = {length, static_cast<std::uint32_t>(distance)};
        if (length == limit) break;
      }
    }
    if (best.Length < kMinMatch) best = {};
    return best;
  }

 private:
  std::uint32_t Hash(std::size_t pos) const {
    const std::uint32_t key = (std::uint32_t{v_[pos]} << 16) | (std::uint32_t{v_[pos + 1]} << 8) | v_[pos + 2];
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  const std::vector<std::uint8_t>& v_;
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> previous_;
};

}  // namespace

std::vector<std::uint8_t> LzhPack(std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> history = WithStartRing(data);
  TMatchFinder finder(history);
  for (std::size_t pos = 0; pos < kRingSize; ++pos) finder.Insert(pos);

  TLzhEncoder encoder;
  std::size_t pos = kRingSize;
  while (pos < history.size()) {
    const TMatchFinder::TMatch match = finder.Find(pos);
    if (match.Length == 0) {
      encoder.PutSymbol(history[pos]);
      finder.Insert(pos);
      ++pos;
      continue;
    }
    encoder.PutSymbol(SymbolOfLength(match.Length));
    encoder.PutPosition(match.Distance - 1);
    for (std::uint32_t k = 0; k < match.Length; ++k) finder.Insert(pos + k);
    pos += match.Length;
  }
  return encoder.Finish();
}

}  // namespace zarquex
