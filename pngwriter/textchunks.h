// Text chunks: a keyword and a text, stored as they are (tEXt) or with the
// text deflated (zTXt). Both are byte strings written unchecked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "pngwriter/chunk.h"

namespace zarquex {

class TChunktEXt : public TChunk {
 public:
  static constexpr char kType[5] = "tEXt";
  static const TChunkClass kClass;

  explicit TChunktEXt(TPNGPicture* owner) : TChunktEXt(kClass, owner) {}

  std::string Keyword;
  std::string Text;

  // From a tEXt or zTXt chunk: keyword and text.
  void CopyFrom(const TChunk& other) override;
  // Keyword, one 0 byte, text (no terminating 0).
  bool WriteChunk(TStream& destination) override;

 protected:
  TChunktEXt(const TChunkClass& chunkClass, TPNGPicture* owner) : TChunk(chunkClass, owner) {}
};

class TChunkzTXt final : public TChunktEXt {
 public:
  static constexpr char kType[5] = "zTXt";
  static const TChunkClass kClass;

  explicit TChunkzTXt(TPNGPicture* owner) : TChunktEXt(kClass, owner) {}

  // Keyword, 0, compression method 0, then the text as one zlib stream at the
  // owning picture's DeflateLevel, read as the image data reads it (above 9
  // is 9). An empty text becomes " " for good (a stream of nothing is not
  // much of a comment). When zlib refuses, nothing is written, the
  // destination is failed with zlib's cause and the result is false.
  bool WriteChunk(TStream& destination) override;
};


}  // namespace zarquex
