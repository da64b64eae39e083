// The image data chunk. It holds no data of its own: whenever the picture is
// written it encodes the picture's memory into the run of IDAT chunks.
#pragma once

#include "pngwriter/chunk.h"
#include "pngwriter/imagedata.h"

namespace zarquex {

class TChunkIDAT final : public TChunk {
 public:
  static constexpr char kType[5] = "IDAT";
  static const TChunkClass kClass;

  explicit TChunkIDAT(TPNGPicture* owner) : TChunk(kClass, owner) {}

  // The IDAT run from the owner's header memory and encoding settings;
  // writes nothing when the picture has no header chunk at entry 0.
  bool WriteChunk(TStream& destination) override;

  // What the image data encoder needs of `picture`: its memory and its
  // encoding settings. False when the picture has no header chunk.
  static bool DescribeImageData(const TPNGPicture& picture, TImageDataSource& source);
};

}  // namespace zarquex
