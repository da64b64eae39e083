// LzhUnpack on any bytes and any size: it must always produce at least the
// size it is asked for and at most one match more, touch nothing outside
// its tables, and give the same bytes when called again.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "rom/uCompression.h"

using namespace zarquex;

namespace {

constexpr std::uint64_t kLongestOvershoot = 59;  // a last match of 60 bytes that began one byte short
constexpr std::uint32_t kRepeatBelow = 1u << 14;  // the determinism check doubles the work: keep it for small sizes

[[noreturn]] void Fail(const char* what, std::uint32_t size, std::uint64_t got) {
  std::fprintf(stderr, "fuzz_lzh_unpack: %s (size %u, output %llu)\n", what, size,
               static_cast<unsigned long long>(got));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  fuzz::TInputReader in({data, length});
  const std::uint32_t size = fuzz::LzhSizeFromField(in.BE24());
  const auto packed = in.Rest();

  TMemoryStream source(std::vector<std::uint8_t>(packed.begin(), packed.end()));
  TMemoryStream output;
  LzhUnpack(source, output, size);

  const std::uint64_t produced = output.Size();
  if (size == 0 && (produced != 0 || source.Position() != 0)) Fail("size 0 read or wrote something", size, produced);
  if (produced < size) Fail("output shorter than the size", size, produced);
  if (size != 0 && produced > size + kLongestOvershoot) Fail("output longer than one match past the size", size, produced);
  if (output.Position() != produced) Fail("destination not left at its end", size, produced);
  if (source.Position() > packed.size()) Fail("source moved past its end", size, source.Position());

  if (size < kRepeatBelow) {
    TMemoryStream again;
    TMemoryStream source2(std::vector<std::uint8_t>(packed.begin(), packed.end()));
    LzhUnpack(source2, again, size);
    if (again.Bytes() != output.Bytes()) Fail("a second call gave other bytes", size, again.Size());
  }
  return 0;
}
