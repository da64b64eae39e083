// Small pictures in the memory layout the image data encoder reads, and
// the shared independent readers (frames, inflate, libpng) wrapped in the
// expectations every image data test has.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "pngwriter/imagedata.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"

namespace zarquex::testing {

using Bytes = std::vector<std::uint8_t>;

// A picture's memory: pixel rows bottom-up with 4-byte padded stride
// (3 bytes blue, green, red for types 2 and 6; one byte per pixel for
// type 4 and grey 16; packed samples otherwise) and top-down alpha rows.
class TTestPicture {
 public:
  TTestPicture(std::uint8_t colourType, std::uint8_t bitDepth, std::int32_t width, std::int32_t height)
      : colourType_(colourType), bitDepth_(bitDepth) {
    const int memoryBits = (colourType == 2 || colourType == 6) ? 24
                           : (colourType == 4 || bitDepth == 16) ? 8
                                                                 : bitDepth;
    stride_ = (memoryBits * width + 31) / 32 * 4;
    pixels_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height), 0);
    if (colourType == 4 || colourType == 6) alpha_.assign(static_cast<std::size_t>(width) * height, 0);
    for (int i = 0; i < 256; ++i) table_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    source_.ColorType = colourType;
    source_.BitDepth = bitDepth;
    source_.Width = width;
    source_.Height = height;
    source_.RowStride = stride_;
  }

  std::uint8_t* Row(std::int32_t y) { return pixels_.data() + static_cast<std::size_t>(source_.Height - 1 - y) * stride_; }
  std::uint8_t& Alpha(std::int32_t x, std::int32_t y) { return alpha_[static_cast<std::size_t>(y) * source_.Width + x]; }
  std::array<std::uint8_t, 256>& Table() { return table_; }
  TImageDataSource& Settings() { return source_; }

  void SetRgb(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = Row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  // A sample of a grey or palette picture (or the grey byte of type 4).
  void SetSample(std::int32_t x, std::int32_t y, unsigned value) {
    const int bits = (bitDepth_ == 16 || colourType_ == 4) ? 8 : bitDepth_;
    const int bit = x * bits;
    const int shift = 8 - bits - bit % 8;
    std::uint8_t& byte = Row(y)[bit / 8];
    const unsigned mask = ((1u << bits) - 1) << shift;
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << shift) & mask));
  }
  unsigned Sample(std::int32_t x, std::int32_t y) {
    const int bits = (bitDepth_ == 16 || colourType_ == 4) ? 8 : bitDepth_;
    const int bit = x * bits;
    return (Row(y)[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }

  // Every pixel and alpha byte at random (padding stays zero).
  void Randomise(unsigned seed) {
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < source_.Height; ++y) {
      for (std::int32_t x = 0; x < source_.Width; ++x) {
        const auto v = [&] { return static_cast<std::uint8_t>(random()); };
        if (colourType_ == 2 || colourType_ == 6) {
          SetRgb(x, y, v(), v(), v());
        } else {
          SetSample(x, y, v());
        }
        if (!alpha_.empty()) Alpha(x, y) = v();
      }
    }
  }

  // The bytes libpng should deliver for pixel (x, y): one byte per sample
  // below 8 bits (unpacked), big-endian samples at 16 bits.
  Bytes ExpectedPixel(std::int32_t x, std::int32_t y) {
    const bool wide = bitDepth_ == 16;
    Bytes out;
    auto put = [&](std::uint8_t v) {
      out.push_back(v);
      if (wide) out.push_back(v);
    };
    switch (colourType_) {
      case 2:
      case 6: {
        const std::uint8_t* p = Row(y) + 3 * x;
        put(table_[p[2]]);
        put(table_[p[1]]);
        put(table_[p[0]]);
        if (colourType_ == 6) put(Alpha(x, y));
        break;
      }
      case 4:
        put(Row(y)[x]);
        put(Alpha(x, y));
        break;
      default:
        put(static_cast<std::uint8_t>(Sample(x, y)));
        break;
    }
    return out;
  }

  const TImageDataSource& Source() {
    source_.PixelMemory = pixels_.data();
    source_.AlphaMemory = alpha_.empty() ? nullptr : alpha_.data();
    source_.OutputTable = table_.data();
    return source_;
  }

 private:
  std::uint8_t colourType_, bitDepth_;
  std::int32_t stride_ = 0;
  Bytes pixels_, alpha_;
  std::array<std::uint8_t, 256> table_{};
  TImageDataSource source_;
};

inline Bytes WriteIdatRun(const TImageDataSource& source) {
  TMemoryStream stream;
  WriteImageData(source, stream);
  return Bytes(stream.Data().begin(), stream.Data().end());
}

// Splits a run of chunks with the shared parser, expecting nothing but
// whole IDAT frames with good CRCs.
inline testsupport::TIdatRun ParseIdatRun(const Bytes& run) {
  const testsupport::TChunkFrames frames = testsupport::ReadChunkFrames(run, 0);
  EXPECT_EQ(frames.Error, "");
  for (const testsupport::TChunkFrame& frame : frames.Frames) EXPECT_EQ(frame.Type, "IDAT");
  testsupport::TIdatRun idat = testsupport::JoinIdatRun(frames.Frames);
  EXPECT_EQ(idat.Error, "");
  return idat;
}

// Inflates one complete zlib stream; the stream must end (Adler-32 checked
// by zlib) exactly at the end of the data.
inline Bytes InflateWhole(const Bytes& compressed) {
  testsupport::TInflated inflated = testsupport::Inflate(compressed);
  EXPECT_TRUE(inflated.Complete) << inflated.Error;
  return std::move(inflated.Data);
}

inline Bytes DecodeScanlines(const TImageDataSource& source) {
  return InflateWhole(ParseIdatRun(WriteIdatRun(source)).Stream);
}

// One scanline as it comes out of inflate: filter-type byte and data.
struct TScanline {
  int Filter;
  Bytes Data;
};

// Cuts the inflated stream into scanlines of the given sizes; the sizes
// must use it up exactly.
inline std::vector<TScanline> SplitScanlines(const Bytes& decoded, const std::vector<std::size_t>& lineSizes) {
  std::vector<TScanline> lines;
  std::size_t pos = 0;
  for (const std::size_t size : lineSizes) {
    if (pos + 1 + size > decoded.size()) {
      ADD_FAILURE() << "decoded data ends inside scanline " << lines.size();
      return lines;
    }
    lines.push_back({decoded[pos], Bytes(decoded.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                                          decoded.begin() + static_cast<std::ptrdiff_t>(pos + 1 + size))});
    pos += 1 + size;
  }
  EXPECT_EQ(pos, decoded.size()) << "decoded data longer than the scanlines";
  return lines;
}

// A whole PNG around an IDAT run: signature, IHDR, PLTE for palette
// pictures, the run, IEND.
inline Bytes FramePng(const TImageDataSource& source, const Bytes& idatRun) {
  Bytes png(std::begin(testsupport::kPngSignature), std::end(testsupport::kPngSignature));
  auto chunk = [&png](const char* type, const Bytes& data) {
    const Bytes frame = testsupport::MakeChunkFrame(type, data);
    png.insert(png.end(), frame.begin(), frame.end());
  };
  auto be32 = [](std::int32_t v) {
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  Bytes header = be32(source.Width);
  const Bytes height = be32(source.Height);
  header.insert(header.end(), height.begin(), height.end());
  header.insert(header.end(), {source.BitDepth, source.ColorType, 0, 0, source.InterlaceMode});
  chunk("IHDR", header);
  if (source.ColorType == 3) {
    Bytes palette;
    for (int i = 0; i < (1 << source.BitDepth); ++i) {
      palette.insert(palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    }
    chunk("PLTE", palette);
  }
  png.insert(png.end(), idatRun.begin(), idatRun.end());
  chunk("IEND", {});
  return png;
}

// libpng's reading of a framed PNG: rows of samples, one byte each below
// 8 bits, as they are (16-bit big-endian) otherwise.
inline std::vector<Bytes> DecodeWithLibpng(const TImageDataSource& source, const Bytes& png) {
  const testsupport::TDecodedPng decoded = testsupport::DecodePng(png);
  if (!decoded.Ok) {
    ADD_FAILURE() << "libpng refused the file: " << decoded.Error;
    return {};
  }
  if (decoded.Width != static_cast<std::uint32_t>(source.Width) ||
      decoded.Height != static_cast<std::uint32_t>(source.Height) || decoded.BitDepth != source.BitDepth ||
      decoded.ColorType != source.ColorType) {
    ADD_FAILURE() << "unexpected header";
    return {};
  }
  if (decoded.BitDepth >= 8) return decoded.Rows;
  std::vector<Bytes> rows(decoded.Height);
  for (std::uint32_t y = 0; y < decoded.Height; ++y) {
    for (std::uint32_t x = 0; x < decoded.Width; ++x) rows[y].push_back(static_cast<std::uint8_t>(decoded.Sample(x, y, 0)));
  }
  return rows;
}

}  // namespace zarquex::testing
