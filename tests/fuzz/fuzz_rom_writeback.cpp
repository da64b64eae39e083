// The write-back over a ROM of any directory records and data: a plane
// rebuilt from edited words shows exactly those words, a refusal changes
// nothing, and the replaced resource unpacks to what was given, with the
// record's other bytes, the size limit and the header's state kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "format/layout.h"
#include "fuzz_input.h"
#include "platform/byteorder.h"
#include "rom/block_rebuild.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"

using namespace zarquex;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_rom_writeback: %s\n", what);
  std::abort();
}

std::vector<std::uint16_t> ShownWords(std::span<const std::uint8_t> layout, TPlane plane) {
  std::vector<std::uint16_t> words = PlaneWords(layout, plane);
  for (std::uint16_t& w : words) w &= kShownWordBits;
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const fuzz::TWritebackInput input = fuzz::TWritebackInput::Parse({data, length});
  const std::uint32_t recordsEnd = RecordOffset(fuzz::kWritebackFirstRecord + fuzz::kWritebackRecords);
  std::vector<std::uint8_t> rom(recordsEnd + input.Data.size(), 0);
  std::copy(input.Records.begin(), input.Records.end(), rom.begin() + RecordOffset(fuzz::kWritebackFirstRecord));
  std::copy(input.Data.begin(), input.Data.end(), rom.begin() + recordsEnd);
  const std::size_t sizeField = RecordOffset(fuzz::kWritebackRecord) + 6;
  StoreBE32(&rom[sizeField], ReadBE32(rom, sizeField) & fuzz::kWritebackMaxSize);
  if ((input.Flags & 2) != 0) {
    StoreBE32(&rom[kHeaderRomEnd], static_cast<std::uint32_t>(rom.size() - 1));
    StoreBE16(&rom[kHeaderChecksum], RomChecksum(rom));
  }

  TResult<std::vector<std::uint8_t>> read = ReadResource(rom, fuzz::kWritebackRecord);
  if (!read) Fail("the record's fields are whole, yet it could not be read");
  std::vector<std::uint8_t> layout = std::move(*read);
  const std::vector<std::uint8_t> before = layout;

  const TPlane plane = (input.Flags & 1) != 0 ? TPlane::B : TPlane::A;
  std::vector<std::uint16_t> words = ShownWords(layout, plane);
  for (const auto& edit : input.Edits) words[edit.Cell % words.size()] = edit.Word;
  const TResult<TPlaneRebuild> rebuilt = RebuildPlane(layout, plane, words);
  if (!rebuilt) {
    if (layout != before) Fail("a refused rebuild changed the layout");
  } else {
    for (std::uint16_t& w : words) w &= kShownWordBits;
    if (ShownWords(layout, plane) != words) Fail("the rebuilt plane does not show the words given");
    if (rebuilt->ChangedCells == 0 && layout != before) Fail("an unchanged plane changed the layout");
    if (layout.size() > std::max<std::size_t>(before.size(), kLayoutBytesUsed)) Fail("the layout grew too far");
  }

  const std::vector<std::uint8_t> original = rom;
  const THeaderState header = ReadHeaderState(rom);
  const TResult<TResourceUpdate> update = ReplaceResource(rom, fuzz::kWritebackRecord, layout);
  if (!update) {
    if (rom != original) Fail("a refused replacement changed the ROM");
    return 0;
  }
  UpdateHeader(rom, header);
  if (!update->Changed && rom != original) Fail("an unchanged resource changed the ROM");
  if (rom.size() > std::max<std::uint64_t>(original.size(), kMaxRomBytes)) Fail("the ROM grew past 4 MiB");
  const std::size_t record = RecordOffset(fuzz::kWritebackRecord);
  for (const std::size_t k : {record, record + 1, record + 10, record + 11}) {
    if (rom[k] != original[k]) Fail("a record byte other than the offset and size changed");
  }
  TResult<std::vector<std::uint8_t>> back = ReadResource(rom, fuzz::kWritebackRecord);
  if (!back || *back != layout) Fail("the replaced resource does not unpack to what was given");
  const THeaderState after = ReadHeaderState(rom);
  if ((header.EndAddressRight && !after.EndAddressRight) || (header.ChecksumRight && !after.ChecksumRight)) {
    Fail("a right header field is no longer right");
  }
  return 0;
}
