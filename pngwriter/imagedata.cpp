#include "pngwriter/imagedata.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <utility>
#include <vector>

#include "deflate/deflate.h"
#include "deflate/deflate_blocks.h"
#include "deflate/tile_deflate.h"
#include "pngwriter/idat_chunker.h"
#include "pngwriter/pngtypes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZARQUEX_ENCODE_SSE2 1
#endif

namespace zarquex {

std::int32_t LineSizeFor(std::int32_t pixels, std::uint8_t colourType, std::uint8_t bitDepth) {
  if (pixels < 1) return 0;
  const std::int64_t bits = std::int64_t{pixels} * bitDepth;
  switch (colourType) {
    case ctGreyscale:
    case ctIndexed: return static_cast<std::int32_t>((bits + 7) / 8);
    case ctTrueColour: return static_cast<std::int32_t>(bits * 3 / 8);
    case ctGreyscaleAlpha: return static_cast<std::int32_t>(bits * 2 / 8);
    case ctTrueColourAlpha: return static_cast<std::int32_t>(bits * 4 / 8);
    default: return 0;
  }
}

std::int32_t PixelStrideFor(std::uint8_t colourType, std::uint8_t bitDepth) {
  switch (colourType) {
    case ctGreyscale: return bitDepth == 16 ? 2 : 1;
    case ctIndexed: return 1;
    case ctTrueColour: return bitDepth * 3 / 8;
    case ctGreyscaleAlpha: return bitDepth / 4;
    case ctTrueColourAlpha: return bitDepth / 2;
    default: return 0;
  }
}

namespace {

// ---------------------------------------------------------------------------
// Row encoders: one picture row in memory format to one scanline in PNG
// sample order. Each walks `Count` pixels from column `First` in steps of
// `Step`; the non-interlaced save walks every column (0, 1), an Adam7 pass
// only its own. 16-bit samples repeat the memory byte (v * 257), so 255
// reaches the full 65535.

struct TRowArgs {
  const std::uint8_t* Pixels;  // the row in pixel memory
  const RgbValue* Colours;     // or, for true colour, the row as colours
  const std::uint8_t* Alpha;   // the row in alpha memory (types 4 and 6)
  const std::uint8_t* Table;   // OutputTable
  std::int32_t First, Step, Count;
  std::int32_t LineSize;
  std::uint8_t BitDepth;
};

using TRowEncoder = void (*)(const TRowArgs&, std::uint8_t* raw);

// Grey and palette at 1, 4 and 8 bits: memory packs samples as the scanline does.
void EncodePackedRow(const TRowArgs& a, std::uint8_t* raw) {
  std::copy_n(a.Pixels, a.LineSize, raw);
}

// Their Adam7 twin gathers the pass's samples into fresh bytes, leftmost
// sample in the most significant bits.
void EncodePackedPassRow(const TRowArgs& a, std::uint8_t* raw) {
  std::fill_n(raw, a.LineSize, std::uint8_t{0});
  const int bits = a.BitDepth;
  const unsigned mask = (1u << bits) - 1;
  std::int64_t outBit = 0;
  std::int64_t x = a.First;
  for (std::int32_t i = 0; i < a.Count; ++i, x += a.Step, outBit += bits) {
    const std::int64_t inBit = x * bits;
    const unsigned sample = (a.Pixels[inBit / 8] >> (8 - bits - inBit % 8)) & mask;
    raw[outBit / 8] = static_cast<std::uint8_t>(raw[outBit / 8] | sample << (8 - bits - outBit % 8));
  }
}

void EncodeGrey16Row(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + a.First;
  for (std::int32_t i = 0; i < a.Count; ++i, p += a.Step, raw += 2) {
    raw[0] = raw[1] = *p;
  }
}

void EncodeGreyAlpha8Row(const TRowArgs& a, std::uint8_t* raw) {
  for (std::int32_t i = 0, x = a.First; i < a.Count; ++i, x += a.Step, raw += 2) {
    raw[0] = a.Pixels[x];
    raw[1] = a.Alpha[x];
  }
}

void EncodeGreyAlpha16Row(const TRowArgs& a, std::uint8_t* raw) {
  for (std::int32_t i = 0, x = a.First; i < a.Count; ++i, x += a.Step, raw += 4) {
    raw[0] = raw[1] = a.Pixels[x];
    raw[2] = raw[3] = a.Alpha[x];
  }
}

// Memory keeps blue, green, red; the scanline wants red, green, blue.
void EncodeRgb8Row(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + 3 * std::ptrdiff_t{a.First};
  const std::ptrdiff_t step = 3 * std::ptrdiff_t{a.Step};
  for (std::int32_t i = 0; i < a.Count; ++i, p += step, raw += 3) {
    raw[0] = a.Table[p[2]];
    raw[1] = a.Table[p[1]];
    raw[2] = a.Table[p[0]];
  }
}

void EncodeRgb16Row(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + 3 * std::ptrdiff_t{a.First};
  const std::ptrdiff_t step = 3 * std::ptrdiff_t{a.Step};
  for (std::int32_t i = 0; i < a.Count; ++i, p += step, raw += 6) {
    raw[0] = raw[1] = a.Table[p[2]];
    raw[2] = raw[3] = a.Table[p[1]];
    raw[4] = raw[5] = a.Table[p[0]];
  }
}

void EncodeRgba8Row(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + 3 * std::ptrdiff_t{a.First};
  const std::uint8_t* alpha = a.Alpha + a.First;
  const std::ptrdiff_t step = 3 * std::ptrdiff_t{a.Step};
  for (std::int32_t i = 0; i < a.Count; ++i, p += step, alpha += a.Step, raw += 4) {
    raw[0] = a.Table[p[2]];
    raw[1] = a.Table[p[1]];
    raw[2] = a.Table[p[0]];
    raw[3] = *alpha;
  }
}

// 16-bit RGBA from a picture's own memory, each sample through the table
// and doubled. Every byte of a large picture passes here, so it stays one
// plain loop.
void EncodeRgba16Row(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + 3 * std::ptrdiff_t{a.First};
  const std::uint8_t* alpha = a.Alpha + a.First;
  const std::ptrdiff_t step = 3 * std::ptrdiff_t{a.Step};
  for (std::int32_t i = 0; i < a.Count; ++i, p += step, alpha += a.Step, raw += 8) {
    raw[0] = raw[1] = a.Table[p[2]];
    raw[2] = raw[3] = a.Table[p[1]];
    raw[4] = raw[5] = a.Table[p[0]];
    raw[6] = raw[7] = *alpha;
  }
}

// The same where the table changes nothing, as the identity OutputTable
// every picture starts with: a pixel's four samples, each in the high byte of a 16-bit field
// of one 64-bit word, spread to both bytes by one multiplication and stored
// at once. Little-endian machines only, where the word's bytes fall in
// sample order.
void EncodeRgba16RowUntabled(const TRowArgs& a, std::uint8_t* raw) {
  const std::uint8_t* p = a.Pixels + 3 * std::ptrdiff_t{a.First};
  const std::uint8_t* alpha = a.Alpha + a.First;
  // Copies, so that the stores through raw do not make the loop read them again.
  const std::int32_t count = a.Count, alphaStep = a.Step;
  const std::ptrdiff_t step = 3 * std::ptrdiff_t{a.Step};
  for (std::int32_t i = 0; i < count; ++i, p += step, alpha += alphaStep, raw += 8) {
    const std::uint64_t samples = std::uint64_t{p[2]} | std::uint64_t{p[1]} << 16 | std::uint64_t{p[0]} << 32 |
                                  std::uint64_t{*alpha} << 48;
    const std::uint64_t doubled = samples * 0x0101u;
    std::memcpy(raw, &doubled, sizeof doubled);
  }
}

// Where the alpha of a row lent as colours comes from: none (true colour),
// the row's alpha bytes, the colours themselves, black transparent, or
// bits 24-31 of each colour.
enum class TLentAlpha : std::uint8_t { None, Memory, BlackKey, InColours };

// Rows lent as colours (true colour only): the same samples as the memory
// encoders above give for the same colours.
template <int kBytesPerSample, TLentAlpha kAlpha>
void EncodeColourRow(const TRowArgs& a, std::uint8_t* raw) {
  const RgbValue* c = a.Colours + a.First;
  for (std::int32_t i = 0; i < a.Count; ++i, c += a.Step) {
    std::uint8_t alpha = 0;
    if constexpr (kAlpha == TLentAlpha::Memory) alpha = a.Alpha[a.First + std::ptrdiff_t{i} * a.Step];
    if constexpr (kAlpha == TLentAlpha::BlackKey) alpha = *c != 0 ? 255 : 0;
    if constexpr (kAlpha == TLentAlpha::InColours) alpha = static_cast<std::uint8_t>(*c >> 24);
    const std::uint8_t samples[4] = {a.Table[RedOf(*c)], a.Table[GreenOf(*c)], a.Table[BlueOf(*c)], alpha};
    for (int k = 0; k < (kAlpha != TLentAlpha::None ? 4 : 3); ++k) {
      for (int b = 0; b < kBytesPerSample; ++b) *raw++ = samples[k];
    }
  }
}

// Rows of colours where the table changes nothing: a colour, 0x00BBGGRR,
// with its alpha in the top byte is R, G, B, A in memory on a
// little-endian machine, and interleaving those bytes with themselves gives
// the four 16-bit samples at once. The pixels past the last four go the
// general way.
template <TLentAlpha kAlpha>
void EncodeRgba16ColoursUntabled(const TRowArgs& a, std::uint8_t* raw) {
  static_assert(kAlpha != TLentAlpha::None);
  std::int32_t i = 0;
#ifdef ZARQUEX_ENCODE_SSE2
  if (a.Step == 1) {
    const RgbValue* c = a.Colours + a.First;
    const std::uint8_t* alpha = a.Alpha + a.First;
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= a.Count; i += 4, raw += 32) {
      const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      if constexpr (kAlpha == TLentAlpha::InColours) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(raw), _mm_unpacklo_epi8(colours, colours));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(raw + 16), _mm_unpackhi_epi8(colours, colours));
        continue;
      }
      __m128i alphas;  // a << 24 in 32-bit lanes
      if constexpr (kAlpha == TLentAlpha::Memory) {
        std::int32_t fourAlphas;
        std::memcpy(&fourAlphas, alpha + i, sizeof fourAlphas);
        alphas = _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(fourAlphas));  // a << 8 in 16-bit lanes
        alphas = _mm_unpacklo_epi16(zero, alphas);
      } else {
        alphas = _mm_andnot_si128(_mm_cmpeq_epi32(colours, zero), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
      }
      const __m128i rgba = _mm_or_si128(_mm_and_si128(colours, colourBits), alphas);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(raw), _mm_unpacklo_epi8(rgba, rgba));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(raw + 16), _mm_unpackhi_epi8(rgba, rgba));
    }
  }
#endif
  TRowArgs rest = a;
  rest.First += i * a.Step;
  rest.Count -= i;
  EncodeColourRow<2, kAlpha>(rest, raw);
}

// The encoder for rows lent as colours, their alpha (for the colour types
// that have one) from memory, from the black key or from the colours' top
// bits; null for the colour types that have none.
TRowEncoder SelectColourEncoder(std::uint8_t colourType, std::uint8_t bitDepth, bool identityTable,
                                TLentAlpha alpha = TLentAlpha::Memory) {
  const bool sixteen = bitDepth == 16;
  if (bitDepth != 8 && !sixteen) return nullptr;
  if (colourType == ctTrueColour) {
    return sixteen ? EncodeColourRow<2, TLentAlpha::None> : EncodeColourRow<1, TLentAlpha::None>;
  }
  if (colourType != ctTrueColourAlpha) return nullptr;
  if (alpha == TLentAlpha::BlackKey) {
    if (!sixteen) return EncodeColourRow<1, TLentAlpha::BlackKey>;
    return identityTable ? EncodeRgba16ColoursUntabled<TLentAlpha::BlackKey> : EncodeColourRow<2, TLentAlpha::BlackKey>;
  }
  if (alpha == TLentAlpha::InColours) {
    if (!sixteen) return EncodeColourRow<1, TLentAlpha::InColours>;
    return identityTable ? EncodeRgba16ColoursUntabled<TLentAlpha::InColours>
                         : EncodeColourRow<2, TLentAlpha::InColours>;
  }
  if (!sixteen) return EncodeColourRow<1, TLentAlpha::Memory>;
  return identityTable ? EncodeRgba16ColoursUntabled<TLentAlpha::Memory> : EncodeColourRow<2, TLentAlpha::Memory>;
}

// The encoder for a colour type and bit depth; the packed kinds have a
// separate Adam7 twin, the others serve both walks. Null where the picture
// memory has no such format.
TRowEncoder SelectRowEncoder(std::uint8_t colourType, std::uint8_t bitDepth, bool interlaced,
                             bool identityTable = false) {
  const bool eightOrSixteen = bitDepth == 8 || bitDepth == 16;
  switch (colourType) {
    case ctGreyscale:
      if (bitDepth == 16) return EncodeGrey16Row;
      [[fallthrough]];
    case ctIndexed:
      if (bitDepth == 1 || bitDepth == 4 || bitDepth == 8) return interlaced ? EncodePackedPassRow : EncodePackedRow;
      return nullptr;
    case ctTrueColour:
      if (!eightOrSixteen) return nullptr;
      return bitDepth == 8 ? EncodeRgb8Row : EncodeRgb16Row;
    case ctGreyscaleAlpha:
      if (!eightOrSixteen) return nullptr;
      return bitDepth == 8 ? EncodeGreyAlpha8Row : EncodeGreyAlpha16Row;
    case ctTrueColourAlpha:
      if (!eightOrSixteen) return nullptr;
      if (bitDepth == 8) return EncodeRgba8Row;
      return identityTable && std::endian::native == std::endian::little ? EncodeRgba16RowUntabled : EncodeRgba16Row;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Filtering and the choice of the filter type.

// The types that make a line of their own; ftNone is the raw line itself.
constexpr TFilterType kFilteringTypes[] = {ftSub, ftUp, ftAverage, ftPaeth};

std::uint8_t PaethPredictor(int left, int above, int upperLeft) {
  const int pa = std::abs(above - upperLeft);
  const int pb = std::abs(left - upperLeft);
  const int pc = std::abs(left + above - 2 * upperLeft);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(above);
  return static_cast<std::uint8_t>(upperLeft);
}

// Bytes from index 2 on that repeat one of the two bytes before them: a
// cheap guess at how well deflate will do on the line.
std::int64_t RepeatScore(const std::uint8_t* line, std::int32_t size) {
  std::int64_t score = 0;
  for (std::int32_t k = 2; k < size; ++k) {
    score += (line[k] == line[k - 1] || line[k] == line[k - 2]) ? 1 : 0;
  }
  return score;
}

// The line buffers of one save and the filtering of each scanline.
// After a scanline has been emitted the two line buffers trade places, so
// the line just encoded becomes the prior line without a copy.
class TScanlineFilter {
 public:
  TScanlineFilter(std::uint8_t filterSet, std::int32_t maxLineSize, std::int32_t pixelStride)
      : filterSet_(static_cast<std::uint8_t>(filterSet & ((1u << kFilterTypes) - 1))), stride_(pixelStride) {
    // Unfiltered lines are encoded straight into the sink: no line of ours
    // is ever used (a map's would take a quarter of a megabyte).
    if (Unfiltered()) return;
    raw_.resize(static_cast<std::size_t>(maxLineSize));
    prior_.resize(static_cast<std::size_t>(maxLineSize));
    for (const TFilterType t : kFilteringTypes) {
      if (InSet(t)) candidates_[t].resize(static_cast<std::size_t>(maxLineSize));
    }
  }

  // A new image or Adam7 pass: its first scanline sees a prior line of zeros.
  void StartPass(std::int32_t lineSize) {
    lineSize_ = lineSize;
    if (!Unfiltered()) std::fill_n(prior_.begin(), lineSize, std::uint8_t{0});
  }

  std::uint8_t* RawLine() { return raw_.data(); }
  // Every line goes out as it is, with filter type None, and no line needs
  // the one before it.
  bool Unfiltered() const { return filterSet_ == 0 || filterSet_ == 1; }

  // Filters the raw line, feeds its filter-type byte and filtered bytes,
  // and keeps the raw line as the next one's prior line.
  void Emit(TScanlineSink& sink) {
    const TFilterType type = ChooseFilter();
    const std::uint8_t typeByte = type;
    sink.Feed(std::span(&typeByte, 1));
    sink.Feed(std::span(Candidate(type), static_cast<std::size_t>(lineSize_)));
    std::swap(raw_, prior_);
  }

 private:
  bool InSet(TFilterType type) const { return (filterSet_ & FilterBit(type)) != 0; }
  const std::uint8_t* Candidate(TFilterType type) const {
    return type == ftNone ? raw_.data() : candidates_[type].data();
  }

  TFilterType ChooseFilter() {
    for (const TFilterType t : kFilteringTypes) {
      if (InSet(t)) ApplyFilter(t, candidates_[t].data());
    }
    if (filterSet_ == 0 || filterSet_ == FilterBit(ftNone)) return ftNone;
    std::int64_t bestScore = 0;
    TFilterType result = ftNone;
    for (const TFilterType t : {ftNone, ftSub, ftUp, ftAverage, ftPaeth}) {
      if (!InSet(t)) continue;
      if (filterSet_ == FilterBit(t)) return t;
      const std::int64_t score = RepeatScore(Candidate(t), lineSize_);
      if (score > bestScore) {
        bestScore = score;
        result = t;
      }
    }
    return result;
  }

  void ApplyFilter(TFilterType type, std::uint8_t* out) const {
    const std::uint8_t* x = raw_.data();
    const std::uint8_t* above = prior_.data();
    const std::int32_t n = lineSize_;
    const std::int32_t s = std::min(stride_, n);
    // Left and upper-left are 0 for the first pixel's bytes.
    auto put = [out](std::int32_t i, int predicted, std::uint8_t value) {
      out[i] = static_cast<std::uint8_t>(value - predicted);
    };
    switch (type) {
      case ftSub:
        for (std::int32_t i = 0; i < s; ++i) put(i, 0, x[i]);
        for (std::int32_t i = s; i < n; ++i) put(i, x[i - s], x[i]);
        break;
      case ftUp:
        for (std::int32_t i = 0; i < n; ++i) put(i, above[i], x[i]);
        break;
      case ftAverage:
        for (std::int32_t i = 0; i < s; ++i) put(i, above[i] >> 1, x[i]);
        for (std::int32_t i = s; i < n; ++i) put(i, (above[i] + x[i - s]) >> 1, x[i]);
        break;
      case ftPaeth:
        for (std::int32_t i = 0; i < s; ++i) put(i, PaethPredictor(0, above[i], 0), x[i]);
        for (std::int32_t i = s; i < n; ++i) put(i, PaethPredictor(x[i - s], above[i], above[i - s]), x[i]);
        break;
      case ftNone:
        break;
    }
  }

  std::uint8_t filterSet_;
  std::int32_t stride_;
  std::int32_t lineSize_ = 0;
  std::vector<std::uint8_t> raw_;
  std::vector<std::uint8_t> prior_;
  std::array<std::vector<std::uint8_t>, kFilterTypes> candidates_;  // [0] unused: None is the raw line
};

// ---------------------------------------------------------------------------
// The scanline walks.

struct TAdam7Pass {
  std::int32_t Row, Column, RowStep, ColumnStep;
};
constexpr TAdam7Pass kAdam7Passes[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};

constexpr std::array<std::uint8_t, 256> kIdentityTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return table;
}();

// A row of the picture and the encoder that turns it into a scanline.
struct TPictureRow {
  TRowArgs Args;
  TRowEncoder Encode;
};

class TPictureRows {
 public:
  TPictureRows(const TImageDataSource& source, const std::uint8_t* table)
      : source_(source), table_(table) {
    const bool identity = std::equal(table, table + 256, kIdentityTable.begin());
    memoryEncoder_ = SelectRowEncoder(source.ColorType, source.BitDepth, source.InterlaceMode == 1, identity);
    coloursEncoder_ = SelectColourEncoder(source.ColorType, source.BitDepth, identity);
    keyedEncoder_ = SelectColourEncoder(source.ColorType, source.BitDepth, identity, TLentAlpha::BlackKey);
    alphaColoursEncoder_ = SelectColourEncoder(source.ColorType, source.BitDepth, identity, TLentAlpha::InColours);
  }

  // Row y counted from the top: pixel memory is stored bottom-up, alpha
  // top-down. Nothing where a lent row is missing.
  std::optional<TPictureRow> Row(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                                 std::int32_t lineSize) const {
    TRowArgs args{};
    TRowEncoder encode = memoryEncoder_;
    if (source_.RowsLent) {
      const TMemoryRow lent = source_.Rows->LentRow(y);
      const TRowEncoder coloursEncoder = lent.BlackTransparent ? keyedEncoder_
                                         : lent.AlphaInColours ? alphaColoursEncoder_
                                                               : coloursEncoder_;
      const bool asColours = lent.Colours != nullptr && coloursEncoder != nullptr;
      const bool alphaKnown = !HasAlphaChannel(source_.ColorType) || lent.Alpha != nullptr ||
                              (asColours && (lent.BlackTransparent || lent.AlphaInColours));
      if ((lent.Pixels == nullptr && !asColours) || !alphaKnown) return std::nullopt;
      args.Pixels = lent.Pixels;
      args.Alpha = lent.Alpha;
      if (asColours) {
        args.Colours = lent.Colours;
        encode = coloursEncoder;
      }
    } else {
      const std::ptrdiff_t fromBottom = std::ptrdiff_t{source_.Height} - 1 - y;
      args.Pixels = source_.PixelMemory + fromBottom * source_.RowStride;
      args.Alpha = source_.AlphaMemory ? source_.AlphaMemory + std::ptrdiff_t{y} * source_.Width : nullptr;
    }
    args.Table = table_;
    args.First = first;
    args.Step = step;
    args.Count = count;
    args.LineSize = lineSize;
    args.BitDepth = source_.BitDepth;
    return TPictureRow{args, encode};
  }

 private:
  const TImageDataSource& source_;
  const std::uint8_t* table_;
  TRowEncoder memoryEncoder_;
  TRowEncoder coloursEncoder_;
  TRowEncoder keyedEncoder_;  // for colours whose black is transparent
  TRowEncoder alphaColoursEncoder_;  // for colours that carry their alpha
};

// One scanline. Where no filter can apply, the raw line is the scanline,
// so it is encoded straight into the sink's memory.
void EncodeLine(const TPictureRow& row, TScanlineFilter& filter, TScanlineSink& sink) {
  if (filter.Unfiltered()) {
    const std::span<std::uint8_t> line = sink.Claim(1 + static_cast<std::size_t>(row.Args.LineSize));
    line[0] = 0;
    row.Encode(row.Args, line.data() + 1);
    sink.Commit();
  } else {
    row.Encode(row.Args, filter.RawLine());
    filter.Emit(sink);
  }
}

bool EncodeScanlines(const TImageDataSource& source, const TPictureRows& rows, TScanlineFilter& filter,
                     TScanlineSink& sink) {
  const std::int32_t lineSize = LineSizeFor(source.Width, source.ColorType, source.BitDepth);
  filter.StartPass(lineSize);
  for (std::int32_t y = 0; y < source.Height; ++y) {
    if (source.Rows != nullptr) source.Rows->PrepareRows(y + 1);
    const std::optional<TPictureRow> row = rows.Row(y, 0, 1, source.Width, lineSize);
    if (!row) return false;
    EncodeLine(*row, filter, sink);
  }
  return true;
}

// Lent rows never come here: WriteImageData refuses them for an interlaced picture.
bool EncodeAdam7(const TImageDataSource& source, const TPictureRows& rows, TScanlineFilter& filter,
                 TScanlineSink& sink) {
  if (source.Rows != nullptr) source.Rows->PrepareRows(source.Height);
  for (const TAdam7Pass& pass : kAdam7Passes) {
    const std::int32_t pixels = (source.Width - pass.Column + pass.ColumnStep - 1) / pass.ColumnStep;
    const std::int32_t lineSize = LineSizeFor(pixels, source.ColorType, source.BitDepth);
    if (lineSize == 0) continue;
    filter.StartPass(lineSize);
    for (std::int32_t y = pass.Row; y < source.Height; y += pass.RowStep) {
      const std::optional<TPictureRow> row = rows.Row(y, pass.Column, pass.ColumnStep, pixels, lineSize);
      if (!row) return false;
      EncodeLine(*row, filter, sink);
    }
  }
  return true;
}

// Why a picture whose rows are lent cannot be written; empty when it can.
std::string_view LentRowsRefusal(const TImageDataSource& s) {
  if (!s.RowsLent) return {};
  if (s.Rows == nullptr) return "the picture keeps no rows and has no source to lend them";
  if (s.InterlaceMode != 0) return "an interlaced picture needs all of its rows, and this one keeps none";
  return {};
}

bool HasImageData(const TImageDataSource& s) {
  if (s.Width < 1 || s.Height < 1) return false;
  if (s.InterlaceMode > 1) return false;
  if (SelectRowEncoder(s.ColorType, s.BitDepth, s.InterlaceMode == 1) == nullptr) return false;
  if (s.RowsLent) return LentRowsRefusal(s).empty();
  if (s.PixelMemory == nullptr) return false;
  return !HasAlphaChannel(s.ColorType) || s.AlphaMemory != nullptr;
}

}  // namespace

bool EncodeImageData(const TImageDataSource& source, TScanlineSink& sink) {
  if (HasImageData(source)) {
    static constexpr std::array<std::uint8_t, 256> kIdentity = IdentityTable();
    const std::uint8_t* table = source.OutputTable ? source.OutputTable : kIdentity.data();
    const TPictureRows rows(source, table);
    TScanlineFilter filter(source.FilterSet, LineSizeFor(source.Width, source.ColorType, source.BitDepth),
                           PixelStrideFor(source.ColorType, source.BitDepth));
    const bool complete = source.InterlaceMode == 0 ? EncodeScanlines(source, rows, filter, sink)
                                                    : EncodeAdam7(source, rows, filter, sink);
    if (!complete) return false;
  }
  sink.Finish();
  return true;
}

namespace {

bool DeflateImageData(const TImageDataSource& source, TStream& destination, TScanlineSink& sink) {
  if (!EncodeImageData(source, sink) && !destination.Failed()) {
    destination.Fail("a row of the picture was not there to be written");
  }
  return !destination.Failed();
}

}  // namespace

bool WriteImageData(const TImageDataSource& source, TStream& destination, TDeflateWatcher* watcher) {
  if (destination.Failed()) return false;
  if (const std::string_view refusal = LentRowsRefusal(source); !refusal.empty()) {
    destination.Fail(std::string(refusal));
    return false;
  }
  const int level = ZlibLevel(source.DeflateLevel);
  const std::int32_t chunkSize = source.IdatChunkSize >= 1 ? source.IdatChunkSize : 65535;
  TIdatChunker chunker(destination, chunkSize);
  // Every save deflates in the same fixed blocks, on however many threads:
  // the thread count decides only how soon the file is written.
  TBlockCoder coder;
  if (source.Engine == TDeflateEngine::TileMap) {
    // Interlaced passes have lines of their own sizes: there the grid is
    // only the pixel's.
    const auto lineSize = source.InterlaceMode == 0 ? LineSizeFor(source.Width, source.ColorType, source.BitDepth) : 0;
    coder.Engine = TDeflateEngine::TileMap;
    coder.Layout = TileLayoutFor(static_cast<std::size_t>(std::max(lineSize, 0)),
                                 static_cast<std::size_t>(std::max(LineSizeFor(8, source.ColorType, source.BitDepth), 1)));
    if (lineSize <= 0) coder.Layout.LineSize = 0;
  }
  TBlockDeflater sink(destination, level, chunker, source.CompressionThreads, kDeflateBlockSize, coder);
  sink.Watch(watcher);
  return DeflateImageData(source, destination, sink);
}

}  // namespace zarquex
