// The PNG encoder on small pictures of every colour type and bit depth, with
// any filter set, deflate level, IDAT chunk size, interlacing, thread count
// and ancillary chunks. Each file goes to a memory stream and is checked
// twice over: its chunk frames and CRCs directly, and its pixels, text and
// header decoded back by libpng, pixel for pixel against ReadPixel and the
// alpha memory. A second save with the other thread count must give the
// same bytes.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_chunks.h"
#include "fuzz_input.h"
#include "pngwriter/pngwriter.h"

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

std::vector<fuzz::TChunkFrame> CheckFrames(std::span<const std::uint8_t> file, const TCase& c) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) Fail("no PNG signature");
  std::vector<fuzz::TChunkFrame> frames;
  std::vector<std::uint8_t> stream;
  std::string error;
  if (!fuzz::ReadChunkFrames(file, 8, frames, error)) Fail(error);
  if (frames.empty() || frames.front().Type != "IHDR" || frames.back().Type != "IEND") Fail("not IHDR ... IEND");
  if (!fuzz::JoinIdatRun(frames, static_cast<std::uint32_t>(c.IdatChunkSize), stream, error)) Fail(error);
  return frames;
}

// --- Decoding with libpng --------------------------------------------------

struct TReader {
  std::span<const std::uint8_t> File;
  std::size_t Position = 0;
  std::jmp_buf Jump;
  std::string Error;
  std::vector<std::string> Warnings;
};

void ReadData(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<TReader*>(png_get_io_ptr(png));
  if (reader->File.size() - reader->Position < count) png_error(png, "read past the end of the file");
  std::memcpy(out, reader->File.data() + reader->Position, count);
  reader->Position += count;
}
void OnError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<TReader*>(png_get_error_ptr(png));
  reader->Error = message;
  std::longjmp(reader->Jump, 1);
}
void OnWarning(png_structp png, png_const_charp message) {
  static_cast<TReader*>(png_get_error_ptr(png))->Warnings.emplace_back(message);
}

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

std::uint16_t Sample(const png_byte* row, std::size_t index, int bitDepth) {
  return bitDepth == 16 ? static_cast<std::uint16_t>(row[2 * index] << 8 | row[2 * index + 1]) : row[index];
}

// The 8-bit memory value as the file's sample: the byte twice at 16 bits.
std::uint16_t Widened(std::uint8_t v, int bitDepth) { return bitDepth == 16 ? static_cast<std::uint16_t>(v * 257) : v; }

void CompareDecoded(TPNGPicture& picture, const TCase& c, std::span<const std::uint8_t> file,
                    const std::vector<TText>& texts) {
  TReader reader;
  reader.File = file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows;
  std::vector<png_bytep> pointers;
  if (setjmp(reader.Jump) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    Fail("libpng: " + reader.Error);
  }
  png_set_read_fn(png, &reader, ReadData);
  png_set_benign_errors(png, 1);  // the encoder writes ancillary fields unchecked: libpng may skip them
  png_read_info(png, info);

  const int bitDepth = png_get_bit_depth(png, info);
  const int colourType = png_get_color_type(png, info);
  const int heldDepth = c.Combo.BitDepth == 2 ? 4 : c.Combo.BitDepth;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(c.Width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(c.Height) || bitDepth != heldDepth ||
      colourType != c.Combo.ColourType || png_get_interlace_type(png, info) != c.Interlace) {
    Fail("header read back differs");
  }
  if (bitDepth < 8) png_set_packing(png);  // one byte per sample, values unscaled
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rows.assign(static_cast<std::size_t>(c.Height), std::vector<png_byte>(png_get_rowbytes(png, info)));
  for (auto& r : rows) pointers.push_back(r.data());
  png_read_image(png, pointers.data());
  png_read_end(png, info);

  png_colorp plte = nullptr;
  int plteCount = 0;
  if (colourType == 3 && png_get_PLTE(png, info, &plte, &plteCount) == 0) Fail("palette picture without PLTE");

  for (std::int32_t y = 0; y < c.Height; ++y) {
    const png_byte* row = rows[static_cast<std::size_t>(y)].data();
    const std::uint8_t* alpha = picture.AlphaRowPointer(y);
    for (std::int32_t x = 0; x < c.Width; ++x) {
      const RgbValue want = picture.ReadPixel(x, y);
      const auto ux = static_cast<std::size_t>(x);
      bool same = true;
      switch (colourType) {
        case 0: {
          const std::uint16_t v = Sample(row, ux, bitDepth);
          if (bitDepth == 16) {
            same = v == Widened(RedOf(want), 16);
          } else {
            same = v * 255 / ((1 << bitDepth) - 1) == RedOf(want);
          }
          same = same && RedOf(want) == GreenOf(want) && RedOf(want) == BlueOf(want);
          break;
        }
        case 2:
        case 6: {
          const std::size_t n = colourType == 2 ? 3 : 4;
          same = Sample(row, n * ux, bitDepth) == Widened(RedOf(want), bitDepth) &&
                 Sample(row, n * ux + 1, bitDepth) == Widened(GreenOf(want), bitDepth) &&
                 Sample(row, n * ux + 2, bitDepth) == Widened(BlueOf(want), bitDepth) &&
                 (n == 3 || Sample(row, n * ux + 3, bitDepth) == Widened(alpha[x], bitDepth));
          break;
        }
        case 3: {
          const int index = row[ux];
          same = index < plteCount && MakeRgb(plte[index].red, plte[index].green, plte[index].blue) == want;
          break;
        }
        case 4:
          same = Sample(row, 2 * ux, bitDepth) == Widened(RedOf(want), bitDepth) &&
                 Sample(row, 2 * ux + 1, bitDepth) == Widened(alpha[x], bitDepth) && RedOf(want) == GreenOf(want) &&
                 RedOf(want) == BlueOf(want);
          break;
        default:
          same = false;
      }
      if (!same) Fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs");
    }
  }

  png_textp text = nullptr;
  int textCount = 0;
  png_get_text(png, info, &text, &textCount);
  if (static_cast<std::size_t>(textCount) != texts.size()) Fail("text chunks read back: " + std::to_string(textCount));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].Keyword != text[i].key || texts[i].Text != std::string(text[i].text, text[i].text_length)) {
      Fail("text chunk " + std::to_string(i) + " read back differs");
    }
  }
  for (const std::string& w : reader.Warnings) {
    if (!IsAncillaryComplaint(w)) Fail("libpng: " + w);
  }
  png_destroy_read_struct(&png, &info, nullptr);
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
  const std::vector<fuzz::TChunkFrame> frames = CheckFrames(file.Data(), c);
  std::map<std::string, int> ancillary;
  for (const fuzz::TChunkFrame& f : frames) {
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
