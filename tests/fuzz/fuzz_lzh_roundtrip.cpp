// The packer and the unpacker together: whatever bytes LzhPack packs,
// LzhUnpack given their count gives them back exactly. The tests and the
// demo ROM rely on the packer, so its mistakes would hide the unpacker's.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "rom/uCompression.h"
#include "rom/lzhpack.h"

using namespace zarquex;

namespace {

// Longer inputs mostly repeat what shorter ones already show; the first
// byte can stretch the input by repetition to reach tree rebuilds
// (32,455 symbols) without a large corpus.
constexpr std::size_t kMaxUnpacked = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  fuzz::TInputReader in({data, length});
  const unsigned repeats = 1u + (in.Byte() & 0x3Fu);
  const auto body = in.Rest();
  std::vector<std::uint8_t> plain;
  for (unsigned i = 0; i < repeats && plain.size() + body.size() <= kMaxUnpacked; ++i) {
    plain.insert(plain.end(), body.begin(), body.end());
  }

  const std::vector<std::uint8_t> packed = LzhPack(plain);
  TMemoryStream source(packed);
  TMemoryStream output;
  LzhUnpack(source, output, static_cast<std::uint32_t>(plain.size()));
  if (output.Bytes() != plain) {
    std::fprintf(stderr, "fuzz_lzh_roundtrip: %llu bytes packed to %llu came back as %llu different bytes\n",
                 static_cast<unsigned long long>(plain.size()), static_cast<unsigned long long>(packed.size()),
                 static_cast<unsigned long long>(output.Size()));
    std::abort();
  }
  return 0;
}
