/*
 * Gathers the picture's settings and the header chunk's memory into one TImageDataSource and has
 * WriteImageData encode it. The source is built afresh at each write, so it reflects the picture
 * at that moment.
 */
#include "pngwriter/idat.h"

#include "pngwriter/header.h"
#include "pngwriter/imagedata.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunkIDAT::kClass{TChunkIDAT::kType, &TChunk::kClass, &CreateChunkOf<TChunkIDAT>};

bool TChunkIDAT::DescribeImageData(const TPNGPicture& picture, TImageDataSource& source) {
  const TChunkIHDR* header = picture.HeaderChunk();
  if (header == nullptr) return false;

  // The memory's own layout, not the record: the encoder must read exactly
  // the memory that exists.
  const TImageMemoryLayout& memory = header->MemoryLayout();
  source = TImageDataSource{};
  source.ColorType = memory.ColorType;
  source.BitDepth = memory.BitDepth;
  source.Width = memory.Width;
  source.Height = memory.Height;
  source.InterlaceMode = picture.InterlaceMode;
  source.FilterSet = picture.FilterSet;
  source.DeflateLevel = picture.DeflateLevel;
  source.IdatChunkSize = picture.IdatChunkSize;
  source.CompressionThreads = picture.CompressionThreads;
  source.Engine = picture.DeflateEngine;
  // The pointers are borrowed: the header's memory must not be reallocated or released until
  // encoding ends. For a lent picture the pixel pointer is null and Rows supplies the pixels.
  source.PixelMemory = header->PixelMemory();
  source.RowStride = memory.RowStride;
  source.AlphaMemory = header->AlphaMemory();
  source.OutputTable = picture.OutputTable.data();
  source.Rows = picture.RowSource;
  source.RowsLent = memory.Lent;
  return true;
}

bool TChunkIDAT::WriteChunk(TStream& destination) {
  const TPNGPicture* picture = Owner();
  TImageDataSource source;
  if (picture != nullptr && OwnerHeader() != nullptr && DescribeImageData(*picture, source)) {
    return WriteImageData(source, destination);
  }
  // A picture without a header gets no image data, and that alone is no failure.
  return !destination.Failed();
}

}  // namespace zarquex
