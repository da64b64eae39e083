// The palette chunk and the ancillary chunks a picture can carry besides its
// header, image data and end chunk (the text chunks are in textchunks.h).
// Each keeps its content in fields and makes its data from them when written;
// no field is checked against the ranges PNG allows, except that nothing is
// written that would take an unbounded amount of memory.
#pragma once

#include <array>
#include <cstdint>

#include "pngwriter/chunk.h"

namespace zarquex {

class TChunkPLTE final : public TChunk {
 public:
  static constexpr char kType[5] = "PLTE";
  static const TChunkClass kClass;

  explicit TChunkPLTE(TPNGPicture* owner) : TChunk(kClass, owner) {}

  // Entries written; 0 takes the header's count of used colours at the next
  // write and keeps it. More than 256 make the write fail.
  std::int32_t EntryCount = 0;

  void CopyFrom(const TChunk& other) override;
  // The header palette's colours through the picture's OutputTable; entries
  // the palette lacks are written black.
  bool WriteChunk(TStream& destination) override;
};

class TChunktRNS final : public TChunk {
 public:
  static constexpr char kType[5] = "tRNS";
  static const TChunkClass kClass;

  explicit TChunktRNS(TPNGPicture* owner) : TChunk(kClass, owner) {}

  std::array<std::uint8_t, 256> TransparencyTable{};

  void CopyFrom(const TChunk& other) override;
  // Writes as many bytes of TransparencyTable as the data size set
  // beforehand (SetDataSize); a data size above 256 is written as it is.
  bool WriteChunk(TStream& destination) override;
};

// The gamma value lives in the four data bytes, big-endian.
class TChunkgAMA final : public TChunk {
 public:
  static constexpr char kType[5] = "gAMA";
  static const TChunkClass kClass;

  explicit TChunkgAMA(TPNGPicture* owner) : TChunk(kClass, owner) { AssignGamma(1); }

  // The stored value; 1 when the data is not four bytes long.
  std::uint32_t CurrentGamma() const;
  void AssignGamma(std::uint32_t value);

  void CopyFrom(const TChunk& other) override;
};

class TChunkpHYs final : public TChunk {
 public:
  static constexpr char kType[5] = "pHYs";
  static const TChunkClass kClass;

  explicit TChunkpHYs(TPNGPicture* owner) : TChunk(kClass, owner) {}

  std::uint32_t PixelsPerUnitX = 0;
  std::uint32_t PixelsPerUnitY = 0;
  std::uint8_t UnitSpecifier = 0;

  void CopyFrom(const TChunk& other) override;
  bool WriteChunk(TStream& destination) override;
};

class TChunktIME final : public TChunk {
 public:
  static constexpr char kType[5] = "tIME";
  static const TChunkClass kClass;

  explicit TChunktIME(TPNGPicture* owner) : TChunk(kClass, owner) {}

  std::uint16_t Year = 0;
  std::uint8_t Month = 0;
  std::uint8_t Day = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Minute = 0;
  std::uint8_t Second = 0;

  void CopyFrom(const TChunk& other) override;
  bool WriteChunk(TStream& destination) override;
};

}  // namespace zarquex
