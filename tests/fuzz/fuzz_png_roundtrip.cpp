// The PNG encoder on small pictures of every colour type and bit depth, with
// any filter set, deflate level, IDAT chunk size, interlacing, thread count
// and ancillary chunks. Each file goes to a memory stream and is checked
// twice over: its chunk frames and CRCs directly, and its pixels, text and
// header decoded back by libpng, pixel for pixel against ReadPixel and the
// alpha memory. A second save with the other thread count must give the
// same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_input.h"
#include "pngwriter/pngwriter.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"

using namespace zarquex;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_png_roundtrip: %s\n", what.c_str());
  std::abort();
}

// The settings and content one input describes.
struct TCase {
  fuzz::TPngCombo Combo{};
  std::int32_t Width = 1, Height = 1;
  std::uint8_t FilterSet = 0, DeflateLevel = 0, Interlace = 0;
  unsigned Threads = 1;
  bool ThroughWritePixel = false;
  std::int32_t IdatChunkSize = 65535;
  std::uint8_t Chunks = 0;  // bit 0 gAMA, 1 pHYs, 2 tIME, 3 tEXt, 4 zTXt, 5 tRNS
};
enum : std::uint8_t { kGama = 1, kPhys = 2, kTime = 4, kText = 8, kZtxt = 16, kTrns = 32 };

struct TText {
  std::string Keyword, Text;
};

// Keywords of 1-79 letters and texts without NUL bytes, so that libpng
// gives them back as they were written.
TText ReadText(fuzz::TInputReader& in) {
  TText t;
  const std::size_t keywordLength = 1 + in.Byte() % 79;
  const std::size_t textLength = in.BE16() % 1200;
  for (const std::uint8_t b : in.Take(keywordLength)) t.Keyword += static_cast<char>('A' + b % 26);
  if (t.Keyword.empty()) t.Keyword = "K";
  for (const std::uint8_t b : in.Take(textLength)) t.Text += static_cast<char>(b == 0 ? ' ' : b);
  return t;
}

// Stores `value` in the memory field of pixel (x, y) as the memory layout
// has it, for the palette-based memories (1, 4 or 8 bits per pixel).
void StoreIndex(TPNGPicture& picture, std::int32_t x, std::int32_t y, unsigned bits, std::uint8_t value) {
  std::uint8_t* row = picture.RowPointer(y);
  const unsigned perByte = 8 / bits;
  const unsigned shift = 8 - bits - (static_cast<unsigned>(x) % perByte) * bits;
  const unsigned mask = (1u << bits) - 1u;
  std::uint8_t& byte = row[static_cast<unsigned>(x) / perByte];
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((value & mask) << shift));
}

void FillPixels(TPNGPicture& picture, const TCase& c, std::span<const std::uint8_t> values) {
  std::size_t next = 0;
  auto value = [&]() -> std::uint8_t { return values.empty() ? 0 : values[next++ % values.size()]; };
  const bool hasAlpha = c.Combo.ColourType == 4 || c.Combo.ColourType == 6;
  const unsigned memoryBits = picture.HeaderChunk()->MemoryBitsPerPixel();
  for (std::int32_t y = 0; y < c.Height; ++y) {
    for (std::int32_t x = 0; x < c.Width; ++x) {
      if (c.ThroughWritePixel) {
        const std::uint8_t r = value(), g = value(), b = value();
        picture.WritePixel(x, y, MakeRgb(r, g, b) | std::uint32_t{value()} << 24);
      } else if (memoryBits == 24) {
        std::uint8_t* p = picture.RowPointer(y) + 3 * x;
        p[0] = value();
        p[1] = value();
        p[2] = value();
      } else {
        StoreIndex(picture, x, y, memoryBits, value());
      }
      if (hasAlpha) picture.AlphaRowPointer(y)[x] = value();
    }
  }
}

// --- The file's own structure -------------------------------------------

std::vector<testsupport::TChunkFrame> CheckFrames(std::span<const std::uint8_t> file, const TCase& c) {
  if (file.size() < 8 || std::memcmp(file.data(), testsupport::kPngSignature, 8) != 0) Fail("no PNG signature");
  testsupport::TChunkFrames frames = testsupport::ReadChunkFrames(file);
  if (!frames.Error.empty()) Fail(frames.Error);
  for (const testsupport::TChunkFrame& f : frames.Frames) {
    if (!f.CrcMatches) Fail("bad CRC in a " + f.Type + " chunk");
  }
  if (frames.Frames.empty() || frames.Frames.front().Type != "IHDR" || frames.Frames.back().Type != "IEND") {
    Fail("not IHDR ... IEND");
  }
  const testsupport::TIdatRun run = testsupport::JoinIdatRun(frames.Frames);
  if (!run.Error.empty()) Fail(run.Error);
  const std::string sizes = testsupport::IdatSizeFault(run, static_cast<std::size_t>(c.IdatChunkSize));
  if (!sizes.empty()) Fail(sizes);
  return std::move(frames.Frames);
}

// --- Decoding with libpng --------------------------------------------------

// libpng's complaints about ancillary chunk contents, which the encoder
// writes unchecked by design. Anything else (image data, CRCs, framing) is
// a fault of the encoder.
bool IsAncillaryComplaint(const std::string& warning) {
  if (warning.find("CRC") != std::string::npos) return false;
  for (const char* type : {"gAMA: ", "pHYs: ", "tIME: ", "tEXt: ", "zTXt: ", "tRNS: "}) {
    if (warning.rfind(type, 0) == 0) return true;
  }
  return warning == "Ignoring invalid time value" || warning == "tRNS chunk has out-of-range samples for bit_depth";
}

// The 8-bit memory value as the file's sample: the byte twice at 16 bits.
unsigned Widened(std::uint8_t v, int bitDepth) { return bitDepth == 16 ? v * 257u : v; }

void CompareDecoded(TPNGPicture& picture, const TCase& c, std::span<const std::uint8_t> file,
                    const std::vector<TText>& texts) {
  const testsupport::TDecodedPng png = testsupport::DecodePng(file, true);
  if (!png.Ok) Fail("libpng: " + png.Error);
  const int bitDepth = png.BitDepth;
  const int heldDepth = c.Combo.BitDepth == 2 ? 4 : c.Combo.BitDepth;
  if (png.Width != static_cast<std::uint32_t>(c.Width) || png.Height != static_cast<std::uint32_t>(c.Height) ||
      bitDepth != heldDepth || png.ColorType != c.Combo.ColourType || png.Interlace != c.Interlace) {
    Fail("header read back differs");
  }
  if (png.ColorType == 3 && png.Palette.empty()) Fail("palette picture without PLTE");

  for (std::int32_t y = 0; y < c.Height; ++y) {
    const std::uint8_t* alpha = picture.AlphaRowPointer(y);
    for (std::int32_t x = 0; x < c.Width; ++x) {
      const RgbValue want = picture.ReadPixel(x, y);
      const auto px = static_cast<std::uint32_t>(x), py = static_cast<std::uint32_t>(y);
      const auto sample = [&](int channel) { return png.Sample(px, py, channel); };
      const bool grey = RedOf(want) == GreenOf(want) && RedOf(want) == BlueOf(want);
      bool same = true;
      switch (png.ColorType) {
        case 0:
          same = grey && (bitDepth == 16 ? sample(0) == Widened(RedOf(want), 16)
                                         : sample(0) * 255 / ((1u << bitDepth) - 1) == RedOf(want));
          break;
        case 2:
        case 6:
          same = sample(0) == Widened(RedOf(want), bitDepth) && sample(1) == Widened(GreenOf(want), bitDepth) &&
                 sample(2) == Widened(BlueOf(want), bitDepth) &&
                 (png.ColorType == 2 || sample(3) == Widened(alpha[x], bitDepth));
          break;
        case 3:
          same = sample(0) < png.Palette.size() && png.Palette[sample(0)] == want;
          break;
        case 4:
          same = grey && sample(0) == Widened(RedOf(want), bitDepth) && sample(1) == Widened(alpha[x], bitDepth);
          break;
        default:
          same = false;
      }
      if (!same) Fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs");
    }
  }

  if (png.Texts.size() != texts.size()) Fail("text chunks read back: " + std::to_string(png.Texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].Keyword != png.Texts[i].Keyword || texts[i].Text != png.Texts[i].Text) {
      Fail("text chunk " + std::to_string(i) + " read back differs");
    }
  }
  for (const std::string& w : png.Warnings) {
    if (!IsAncillaryComplaint(w)) Fail("libpng: " + w);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  fuzz::TInputReader in({data, length});
  TCase c;
  c.Combo = fuzz::kPngCombos[in.Byte() % fuzz::kPngCombos.size()];
  c.Width = 1 + in.Byte() % fuzz::kPngMaxSide;
  c.Height = 1 + in.Byte() % fuzz::kPngMaxSide;
  c.FilterSet = in.Byte();
  const std::uint8_t mode = in.Byte();
  c.Interlace = mode & 1;
  c.DeflateLevel = static_cast<std::uint8_t>((mode >> 1 & 0x0F) % 10);
  c.Threads = (mode & 0x20) != 0 ? 2 : 1;
  c.ThroughWritePixel = (mode & 0x40) != 0;
  const std::uint16_t chunkSize = in.BE16();
  c.IdatChunkSize = chunkSize == 0 ? 65535 : chunkSize;
  c.Chunks = in.Byte();

  TPNGPicture picture;
  if (!picture.CreateImage(c.Combo.ColourType, c.Combo.BitDepth, c.Width, c.Height)) Fail("an accepted pair was refused");
  picture.FilterSet = c.FilterSet;
  picture.DeflateLevel = c.DeflateLevel;
  picture.InterlaceMode = c.Interlace;
  picture.IdatChunkSize = c.IdatChunkSize;
  picture.CompressionThreads = c.Threads;

  std::map<std::string, int> expectedChunks;
  std::vector<TText> texts;
  if (c.Chunks & kGama) {
    picture.Chunks.AddChunk<TChunkgAMA>()->AssignGamma(in.BE32());
    ++expectedChunks["gAMA"];
  }
  if (c.Chunks & kPhys) {
    auto* phys = picture.Chunks.AddChunk<TChunkpHYs>();
    phys->PixelsPerUnitX = in.BE32();
    phys->PixelsPerUnitY = in.BE32();
    phys->UnitSpecifier = in.Byte();
    ++expectedChunks["pHYs"];
  }
  if (c.Chunks & kTime) {
    auto* time = picture.Chunks.AddChunk<TChunktIME>();
    time->Year = in.BE16();
    time->Month = in.Byte();
    time->Day = in.Byte();
    time->Hour = in.Byte();
    time->Minute = in.Byte();
    time->Second = in.Byte();
    ++expectedChunks["tIME"];
  }
  if (c.Chunks & kText) {
    texts.push_back(ReadText(in));
    auto* chunk = picture.Chunks.AddChunk<TChunktEXt>();
    chunk->Keyword = texts.back().Keyword;
    chunk->Text = texts.back().Text;
    ++expectedChunks["tEXt"];
  }
  if (c.Chunks & kZtxt) {
    texts.push_back(ReadText(in));
    auto* chunk = picture.Chunks.AddChunk<TChunkzTXt>();
    chunk->Keyword = texts.back().Keyword;
    chunk->Text = texts.back().Text;
    if (texts.back().Text.empty()) texts.back().Text = " ";  // an empty text goes out as one space
    ++expectedChunks["zTXt"];
  }
  if (c.Chunks & kTrns) {
    auto* trns = picture.Chunks.AddChunk<TChunktRNS>();
    const std::uint8_t size = in.Byte();
    for (auto& b : trns->TransparencyTable) b = in.Byte();
    trns->SetDataSize(size);
    ++expectedChunks["tRNS"];
  }
  if (c.Combo.ColourType == 3) ++expectedChunks["PLTE"];
  FillPixels(picture, c, in.Rest());

  TMemoryStream file;
  picture.WritePng(file);
  const std::vector<testsupport::TChunkFrame> frames = CheckFrames(file.Data(), c);
  std::map<std::string, int> ancillary;
  for (const testsupport::TChunkFrame& f : frames) {
    if (f.Type != "IHDR" && f.Type != "IDAT" && f.Type != "IEND") ++ancillary[f.Type];
  }
  if (ancillary != expectedChunks) Fail("the file's chunks are not the ones added");

  CompareDecoded(picture, c, file.Data(), texts);

  picture.CompressionThreads = c.Threads == 1 ? 2 : 1;
  TMemoryStream again;
  picture.WritePng(again);
  if (again.Bytes() != file.Bytes()) Fail("a save with another thread count gave other bytes");
  return 0;
}
