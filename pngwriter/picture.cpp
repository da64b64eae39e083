/*
 * Makes, empties and writes a picture kept as a list of chunks. CreateImage starts from an empty
 * picture, adds the chunks and has the header chunk allocate the pixel memory; the size queries
 * then read that header. ownedChunks_ keeps the chunks alive, while Chunks gives the order in
 * which WritePng sends them. Errors travel in the destination stream, where WritePngFile picks
 * them up at its commit.
 */
#include "pngwriter/picture.h"

#include "pngwriter/ancillary.h"
#include "pngwriter/idat.h"
#include "pngwriter/imagedata.h"

namespace zarquex {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Takes full integers so that a large number is refused before CreateImage narrows it to a byte:
// 259 would otherwise become 3, ctIndexed.
bool IsAccepted(std::int32_t colorType, std::int32_t bitDepth) {
  switch (colorType) {
    case ctGreyscale:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case ctIndexed:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case ctTrueColour:
    case ctGreyscaleAlpha:
    case ctTrueColourAlpha:
      return bitDepth == 8 || bitDepth == 16;
    default:
      return false;
  }
}

}  // namespace

TPNGPicture::~TPNGPicture() { RemoveAllChunks(); }

void TPNGPicture::CreateEmpty() {
  RemoveAllChunks();
  FilterSet = kDefaultFilterSet;
  DeflateLevel = kDefaultDeflateLevel;
  IdatChunkSize = kDefaultIdatChunkSize;
  InterlaceMode = 0;
  CompressionThreads = 1;
  DeflateEngine = TDeflateEngine::Zlib;
  RowSource = nullptr;
}

bool TPNGPicture::CreateImage(std::int32_t colorType, std::int32_t bitDepth, std::int32_t width,
                              std::int32_t height, TImageMemory memory) {
  CreateEmpty();
  if (!IsAccepted(colorType, bitDepth)) return false;
  // From here on depth 2 counts as 4, so an indexed picture gets 1 << 4 = 16 palette entries
  // rather than 4.
  if (bitDepth == 2) bitDepth = 4;
  ResetTables();

  // The order of these calls is not the order of the list, where IHDR has to be entry 0 for
  // HeaderChunk to find it.
  Chunks.AddChunk<TChunkIEND>();
  TChunkIHDR* header = Chunks.AddChunk<TChunkIHDR>();
  header->HeaderRecord.ColorType = static_cast<std::uint8_t>(colorType);
  header->HeaderRecord.BitDepth = static_cast<std::uint8_t>(bitDepth);
  header->HeaderRecord.Width = width;
  header->HeaderRecord.Height = height;
  if (!header->AllocateImageMemory(memory)) {
    // Drops the two chunks already added, so that a refusal leaves the picture empty.
    CreateEmpty();
    return false;
  }
  if (colorType == ctIndexed) Chunks.AddChunk<TChunkPLTE>()->EntryCount = 1 << bitDepth;
  Chunks.AddChunk<TChunkIDAT>();
  return true;
}

void TPNGPicture::RemoveAllChunks() {
  ResetTables();
  // The list is emptied before the chunks are freed, so that it never names a freed one.
  Chunks.SetCount(0);
  for (auto& chunk : ownedChunks_) chunk.reset();
  ownedChunks_.clear();
}

void TPNGPicture::ResetTables() {
  InputTable = IdentityTable();
  OutputTable = IdentityTable();
}

TChunk* TPNGPicture::AdoptChunk(std::unique_ptr<TChunk> chunk) {
  // The vector may move its owning pointers as it grows, but not the chunks, so the pointer
  // returned stays good until RemoveAllChunks.
  ownedChunks_.push_back(std::move(chunk));
  return ownedChunks_.back().get();
}

std::int32_t TPNGPicture::Width() const {
  const TChunkIHDR* header = HeaderChunk();
  return header != nullptr ? header->HeaderRecord.Width : 0;
}

std::int32_t TPNGPicture::Height() const {
  const TChunkIHDR* header = HeaderChunk();
  return header != nullptr ? header->HeaderRecord.Height : 0;
}

TLineLayout TPNGPicture::GetLineLayout() const {
  const TChunkIHDR* header = HeaderChunk();
  if (header == nullptr) return {};
  const THeaderRecord& record = header->HeaderRecord;
  return {LineSizeFor(record.Width, record.ColorType, record.BitDepth),
          PixelStrideFor(record.ColorType, record.BitDepth)};
}

bool TPNGPicture::WritePng(TStream& destination) {
  if (!destination.WriteAll(kSignature, sizeof kSignature)) return false;
  for (std::int32_t i = 0; i < Chunks.Count(); ++i) {
    TChunk* chunk = Chunks.ChunkAt(i);
    if (chunk == nullptr || chunk->WriteChunk(destination)) continue;
    // A chunk class of someone else's may fail without saying why.
    destination.Fail("cannot write the " + std::string(chunk->Name()) + " chunk");
    return false;
  }
  // Catches a failure the stream recorded although WriteChunk gave true.
  return !destination.Failed();
}

TResult<void> TPNGPicture::WritePngFile(const std::string& fileName) {
  TReplaceFileStream file(fileName);
  return WritePngFile(file);
}

TResult<void> TPNGPicture::WritePngFile(TReplaceFileStream& file) {
  // The result can be dropped: a failed write leaves the stream failed, and Commit then fails too.
  if (file.IsOpen()) WritePng(file);
  // Commit fails, and the temporary file goes, when anything failed before;
  // the stream holds the first cause.
  if (!file.Commit()) return file.Failure();
  return {};
}

}  // namespace zarquex
