/*
 * Decodes a PNG held in memory with libpng and interprets the raw rows it yields. DecodePng owns
 * the result, the reader state and the row pointers, and DecodeInto makes the libpng calls, which
 * come back through the three callbacks with the reader as their shared state. An error jumps to
 * the setjmp in DecodeInto and surfaces as false, with the message left in the reader.
 */
#include "tests/support/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>

#include "tests/support/files.h"

namespace zarquex::testsupport {

namespace {

// Everything libpng's callbacks touch; plain data only, because libpng's
// error path longjmps over their frames.
struct TReader {
  std::span<const std::uint8_t> Bytes;
  // Never exceeds the size of Bytes, which keeps the subtraction in ReadBytes from wrapping.
  std::size_t Position = 0;
  char Error[256] = {};
  // Must be set before decoding starts, because OnWarning uses it without a check.
  std::vector<std::string>* Warnings = nullptr;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<TReader*>(png_get_io_ptr(png));
  if (reader->Bytes.size() - reader->Position < count) png_error(png, "read past the end of the data");
  std::memcpy(out, reader->Bytes.data() + reader->Position, count);
  reader->Position += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<TReader*>(png_get_error_ptr(png));
  // Copies at most 255 characters; the array starts zeroed, so the last byte still ends the text.
  std::strncpy(reader->Error, message, sizeof reader->Error - 1);
  // libpng requires that an error handler does not return.
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  static_cast<TReader*>(png_get_error_ptr(png))->Warnings->emplace_back(message);
}

// The longjmp target. Nothing with a destructor may live in this frame or
// change after setjmp, so the results and row pointers live in the caller's.
bool DecodeInto(TReader& reader, bool lenient, TDecodedPng& out, std::vector<png_bytep>& rowPointers) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
  if (png == nullptr) {
    std::strncpy(reader.Error, "libpng could not start", sizeof reader.Error - 1);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Raised only now because png_error needs the jump target set above.
  if (info == nullptr) png_error(png, "no memory for the header");
  png_set_read_fn(png, &reader, ReadBytes);
  if (lenient) png_set_benign_errors(png, 1);
  png_read_info(png, info);
  out.Width = png_get_image_width(png, info);
  out.Height = png_get_image_height(png, info);
  out.BitDepth = png_get_bit_depth(png, info);
  out.ColorType = png_get_color_type(png, info);
  out.Interlace = png_get_interlace_type(png, info);
  png_colorp palette = nullptr;
  int paletteCount = 0;
  if (png_get_PLTE(png, info, &palette, &paletteCount) != 0) {
    for (int i = 0; i < paletteCount; ++i) out.Palette.push_back(MakeRgb(palette[i].red, palette[i].green, palette[i].blue));
  }
  // Has to come before png_read_update_info, which settles the row size used for the buffers
  // below.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.Rows.assign(out.Height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
  // The pointers lead into the rows' own buffers, so the rows must not be resized until the image
  // is read.
  for (auto& row : out.Rows) rowPointers.push_back(row.data());
  png_read_image(png, rowPointers.data());
  // Texts may also follow the image data, so they are collected only after this call.
  png_read_end(png, info);
  png_textp texts = nullptr;
  int textCount = 0;
  png_get_text(png, info, &texts, &textCount);
  for (int i = 0; i < textCount; ++i) out.Texts.push_back({texts[i].key, std::string(texts[i].text, texts[i].text_length)});
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

int TDecodedPng::Channels() const {
  switch (ColorType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      // Grey and palette images have one sample per pixel.
      return 1;
  }
}

unsigned TDecodedPng::Sample(std::uint32_t x, std::uint32_t y, int channel) const {
  const std::vector<std::uint8_t>& row = Rows[y];
  if (BitDepth < 8) {
    const std::size_t bit = std::size_t{x} * BitDepth;
    // Below 8 bits PNG has one sample per pixel, so the channel plays no part. Samples fill a byte
    // from the high end: at depth 4, pixel 2 starts at bit 8 and is shifted by 4, and pixel 3
    // starts at bit 12 and is shifted by 0.
    return (row[bit / 8] >> (8 - BitDepth - bit % 8)) & ((1u << BitDepth) - 1);
  }
  const std::size_t bytes = BitDepth / 8;
  // For 16-bit RGBA, channel 1 of pixel 2 is at (2 * 4 + 1) * 2 = 18, with its low byte at 19.
  const std::size_t at = (std::size_t{x} * Channels() + channel) * bytes;
  return bytes == 1 ? row[at] : unsigned{row[at]} << 8 | row[at + 1];
}

TDecodedPng DecodePng(std::span<const std::uint8_t> bytes, bool lenient) {
  TDecodedPng out;
  TReader reader{bytes};
  reader.Warnings = &out.Warnings;
  std::vector<png_bytep> rowPointers;
  out.Ok = DecodeInto(reader, lenient, out, rowPointers);
  if (!out.Ok) {
    out.Error = reader.Error;
    out.Rows.clear();  // never half an image
  }
  return out;
}

TDecodedPng DecodePngFile(const std::string& path) {
  std::error_code error;
  // ReadFileBytes gives empty data for a file it cannot open, which would otherwise surface as a
  // decoding error.
  if (!std::filesystem::is_regular_file(path, error)) {
    TDecodedPng out;
    out.Error = "no file " + path;
    return out;
  }
  return DecodePng(ReadFileBytes(path));
}

}  // namespace zarquex::testsupport
