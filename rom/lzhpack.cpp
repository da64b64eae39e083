#include "rom/lzhpack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "rom/lzhtree.h"

namespace zarquex {

namespace {

using namespace lzh;

// How many earlier places with the same three bytes are tried per position.
// Runs of one byte find a full-length match at the first try, so the limit
// only bites on data with many short repeats.
constexpr int kMaxChain = 256;
constexpr unsigned kHashBits = 15;
// The code lengths of the adaptive code are taken every this many data
// bytes of a pass, for the next pass's costs: the code drifts slowly, and
// a few hundred symbols move a length by a bit at most.
constexpr std::size_t kCostSegment = 256;
// Passes of the parse by cost. The first one's code lengths come from the
// greedy parse; the later ones gain less and less (a few bytes in ten
// thousand by the third).
constexpr int kCostPasses = 3;

class TBitWriter {
 public:
  explicit TBitWriter(std::size_t expectedBytes) { bytes_.reserve(expectedBytes); }

  // The low `count` bits of `value` (count at most 24), most significant first.
  void Put(std::uint32_t value, unsigned count) {
    pending_ = (pending_ << count) | (value & ((1u << count) - 1));
    pendingBits_ += count;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      bytes_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
    }
    pending_ &= (1u << pendingBits_) - 1;
  }
  std::vector<std::uint8_t> Finish() {
    if (pendingBits_ != 0) bytes_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingBits_)));
    pendingBits_ = 0;
    pending_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t pending_ = 0;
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

// Bits a match at `distance` (1-4096) spends on its position.
constexpr std::uint32_t PositionBits(std::uint32_t distance) {
  return kPositionCodes[(distance - 1) >> 6].Length + 6u;
}

// A match the finder saw: `Length` bytes copied from `Distance` bytes back.
struct TMatch {
  std::uint16_t Length = 0;
  std::uint16_t Distance = 0;
};

// One symbol of a parse: a literal (Length 1) or a match.
using TStep = TMatch;
using TParse = std::vector<TStep>;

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

// Every data position's matches, found once and shared by all parses: for
// each length the nearest place that gives it, as a list of growing length
// and distance (a match of length L is best taken from the first entry of
// at least L, whose position code is the shortest). No match runs past the
// data's end.
class TMatchTable {
 public:
  explicit TMatchTable(const std::vector<std::uint8_t>& history)
      : dataSize_(history.size() - kRingSize), first_(dataSize_ + 1, 0) {
    std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
    std::vector<std::int32_t> previous(history.size(), -1);
    const auto insert = [&](std::size_t pos) {
      if (pos + kMinMatch > history.size()) return;
      const std::uint32_t h = Hash(history, pos);
      previous[pos] = head[h];
      head[h] = static_cast<std::int32_t>(pos);
    };
    for (std::size_t pos = 0; pos < kRingSize; ++pos) insert(pos);

    matches_.reserve(dataSize_);
    for (std::size_t t = 0; t < dataSize_; ++t) {
      first_[t] = static_cast<std::uint32_t>(matches_.size());
      const std::size_t pos = kRingSize + t;
      const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, dataSize_ - t));
      if (limit >= kMinMatch) {
        std::uint32_t best = kMinMatch - 1;
        int chain = kMaxChain;
        for (std::int32_t candidate = head[Hash(history, pos)]; candidate >= 0 && chain-- > 0;
             candidate = previous[static_cast<std::size_t>(candidate)]) {
          const auto from = static_cast<std::size_t>(candidate);
          const std::size_t distance = pos - from;
          if (distance > kRingSize) break;
          if (history[from + best] != history[pos + best]) continue;  // cannot be longer
          std::uint32_t length = 0;
          while (length < limit && history[from + length] == history[pos + length]) ++length;  // may overlap pos
          if (length > best) {
            matches_.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
            best = length;
            if (length == limit) break;
          }
        }
      }
      insert(pos);
    }
    first_[dataSize_] = static_cast<std::uint32_t>(matches_.size());
  }

  std::size_t DataSize() const { return dataSize_; }
  std::span<const TMatch> At(std::size_t t) const {
    return std::span(matches_).subspan(first_[t], first_[t + 1] - first_[t]);
  }

 private:
  static std::uint32_t Hash(const std::vector<std::uint8_t>& v, std::size_t pos) {
    const std::uint32_t key = (std::uint32_t{v[pos]} << 16) | (std::uint32_t{v[pos + 1]} << 8) | v[pos + 2];
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  std::size_t dataSize_;
  std::vector<std::uint32_t> first_;  // per data position, into matches_
  std::vector<TMatch> matches_;
};

// The code length of every symbol at the start of each kCostSegment data
// bytes, as the adaptive code stood when a parse was sent.
using TSegmentCosts = std::array<std::uint8_t, kSymbolCount>;
using TCostTable = std::vector<TSegmentCosts>;

// The depth of each symbol's leaf. A parent's count is the sum of two
// positive ones, so it stands above both children in the node order: one
// walk down from the root sees every parent before its children.
void CodeLengths(const TLzhTree& tree, TSegmentCosts& out) {
  std::array<std::uint8_t, kNodeCount> depth{};
  for (std::uint32_t node = kRoot + 1; node-- > 0;) {
    const std::uint32_t child = tree.Child(node);
    if (child >= kNodeCount) {
      out[child - kNodeCount] = depth[node];
    } else {
      depth[child] = depth[child + 1] = static_cast<std::uint8_t>(depth[node] + 1);
    }
  }
}

// Sends a parse through the adaptive code. With `costs`, notes the code
// lengths at the start of every segment on the way.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& history, const TParse& parse,
                                 TCostTable* costs) {
  const std::size_t dataSize = history.size() - kRingSize;
  TBitWriter bits(dataSize / 2 + 16);
  TLzhTree tree;
  std::array<std::uint8_t, kNodeCount> path{};
  std::size_t t = 0;
  std::size_t nextSegment = 0;
  if (costs != nullptr) costs->assign((dataSize + kCostSegment - 1) / kCostSegment + 1, TSegmentCosts{});
  for (const TStep& step : parse) {
    while (costs != nullptr && t >= nextSegment) {
      CodeLengths(tree, (*costs)[nextSegment / kCostSegment]);
      nextSegment += kCostSegment;
    }
    const std::uint32_t symbol = step.Length == 1 ? history[kRingSize + t] : SymbolOfLength(step.Length);
    // The path from the leaf up to the root, sent root first.
    std::size_t depth = 0;
    for (std::uint32_t node = tree.LeafOf(symbol); node != kRoot;) {
      const std::uint32_t parent = tree.Parent(node);
      path[depth++] = static_cast<std::uint8_t>(node - tree.Child(parent));
      node = parent;
    }
    while (depth > 0) {
      // Up to 24 bits at a time, first bit highest.
      const std::size_t take = std::min<std::size_t>(depth, 24);
      std::uint32_t code = 0;
      for (std::size_t k = 0; k < take; ++k) code = (code << 1) | path[--depth];
      bits.Put(code, static_cast<unsigned>(take));
    }
    tree.Update(symbol);
    if (step.Length > 1) {
      const std::uint32_t position = step.Distance - 1u;
      const TPositionCode code = kPositionCodes[position >> 6];
      bits.Put((std::uint32_t{code.Code} << 6) | (position & 0x3F), code.Length + 6u);
    }
    t += step.Length;
  }
  return bits.Finish();
}

TParse GreedyParse(const TMatchTable& matches) {
  TParse parse;
  for (std::size_t t = 0; t < matches.DataSize();) {
    const std::span<const TMatch> here = matches.At(t);
    const TStep step = here.empty() ? TStep{1, 0} : here.back();  // the longest, nearest among equals
    parse.push_back(step);
    t += step.Length;
  }
  return parse;
}

// The cheapest parse under the code lengths of `costs`: every position is
// reached by the cheapest of a literal from the one before or a match from
// an earlier one, lengths tried in full from each position's match list.
TParse CheapestParse(const std::vector<std::uint8_t>& history, const TMatchTable& matches, const TCostTable& costs) {
  const std::size_t n = matches.DataSize();
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> price(n + 1, kUnreached);
  std::vector<TStep> arrival(n + 1);
  price[0] = 0;
  for (std::size_t t = 0; t < n; ++t) {
    const TSegmentCosts& code = costs[t / kCostSegment];
    const std::uint32_t here = price[t];
    const std::uint32_t literal = here + code[history[kRingSize + t]];
    if (literal < price[t + 1]) {
      price[t + 1] = literal;
      arrival[t + 1] = {1, 0};
    }
    std::uint32_t length = kMinMatch;
    for (const TMatch& match : matches.At(t)) {
      const std::uint32_t base = here + PositionBits(match.Distance);
      for (; length <= match.Length; ++length) {
        const std::uint32_t total = base + code[SymbolOfLength(length)];
        if (total < price[t + length]) {
          price[t + length] = total;
          arrival[t + length] = {static_cast<std::uint16_t>(length), match.Distance};
        }
      }
    }
  }
  TParse parse;
  for (std::size_t t = n; t > 0; t -= arrival[t].Length) parse.push_back(arrival[t]);
  std::reverse(parse.begin(), parse.end());
  return parse;
}

}  // namespace

std::vector<std::uint8_t> LzhPackGreedy(std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> history = WithStartRing(data);
  const TMatchTable matches(history);
  return Encode(history, GreedyParse(matches), nullptr);
}

std::vector<std::uint8_t> LzhPack(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  const std::vector<std::uint8_t> history = WithStartRing(data);
  const TMatchTable matches(history);
  TCostTable costs;
  (void)Encode(history, GreedyParse(matches), &costs);
  std::vector<std::uint8_t> best;
  for (int pass = 0; pass < kCostPasses; ++pass) {
    const TParse parse = CheapestParse(history, matches, costs);
    std::vector<std::uint8_t> packed = Encode(history, parse, &costs);
    if (best.empty() || packed.size() < best.size()) best = std::move(packed);
  }
  return best;
}

}  // namespace zarquex
