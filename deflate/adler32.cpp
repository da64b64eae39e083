#include "deflate/adler32.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZARQUEX_ADLER32_SSE2 1
#endif

namespace zarquex {

namespace {

constexpr std::uint32_t kModulus = 65521;

// The checksum's two sums, each below kModulus between runs: A is 1 plus
// the bytes, B the sum of A after every byte.
struct TSums {
  std::uint32_t A;
  std::uint32_t B;
};

TSums Split(std::uint32_t adler) { return {(adler & 0xFFFFu) % kModulus, (adler >> 16) % kModulus}; }
std::uint32_t Join(TSums sums) { return sums.B << 16 | sums.A; }

// The largest B can reach after `n` bytes, all 0xFF, from sums just below
// the modulus. The byte-wise loop reduces only after the longest run that
// keeps this within 32 bits, as the modulo is its costliest step.
constexpr std::uint64_t LargestB(std::uint64_t n) { return (kModulus - 1) * (n + 1) + 255 * n * (n + 1) / 2; }
constexpr std::size_t kBytewiseRun = 5552;
static_assert(LargestB(kBytewiseRun) <= 0xFFFFFFFFu && LargestB(kBytewiseRun + 1) > 0xFFFFFFFFu);

void AddBytewise(TSums& sums, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t run = std::min(bytes.size(), kBytewiseRun);
    std::uint32_t a = sums.A;
    std::uint32_t b = sums.B;
    for (const std::uint8_t byte : bytes.first(run)) {
      a += byte;
      b += a;
    }
    sums = {a % kModulus, b % kModulus};
    bytes = bytes.subspan(run);
  }
}

#ifdef ZARQUEX_ADLER32_SSE2

// One step takes two vectors of 16 bytes. Over a run of steps the byte at
// offset j of step k (of n) adds to B once for every byte from it to the
// run's end: (n - 1 - k) * kStep + (kStep - j) times. The first term comes
// from the running byte sum added up once per step, the second from
// per-offset byte sums weighted at the run's end.
constexpr std::size_t kStep = 32;
// The per-offset sums are 16-bit lanes, weighted by a signed 16-bit
// multiply-add: 128 bytes of 0xFF (32640) stay below 32768.
constexpr std::size_t kStepsPerRun = 128;
static_assert(255 * kStepsPerRun < 32768);

std::uint64_t LaneTotal(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// Adds whole steps only; returns what is left, fewer than kStep bytes.
std::span<const std::uint8_t> AddSteps(TSums& sums, std::span<const std::uint8_t> bytes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  // kStep - j for the even and the odd offsets j of each vector: a 16-bit
  // lane holds the byte at the even offset in its low half.
  const __m128i weightEven0 = _mm_setr_epi16(32, 30, 28, 26, 24, 22, 20, 18);
  const __m128i weightOdd0 = _mm_setr_epi16(31, 29, 27, 25, 23, 21, 19, 17);
  const __m128i weightEven1 = _mm_setr_epi16(16, 14, 12, 10, 8, 6, 4, 2);
  const __m128i weightOdd1 = _mm_setr_epi16(15, 13, 11, 9, 7, 5, 3, 1);

  const std::uint8_t* p = bytes.data();
  std::size_t steps = bytes.size() / kStep;
  while (steps > 0) {
    const std::size_t run = std::min(steps, kStepsPerRun);
    __m128i byteSum = zero;     // the run's bytes so far, in lanes 0 and 2
    __m128i earlierSums = zero;  // byteSum before each step, added up
    __m128i even0 = zero, odd0 = zero, even1 = zero, odd1 = zero;
    for (std::size_t k = 0; k < run; ++k, p += kStep) {
      const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      earlierSums = _mm_add_epi32(earlierSums, byteSum);
      byteSum = _mm_add_epi32(byteSum, _mm_add_epi32(_mm_sad_epu8(x0, zero), _mm_sad_epu8(x1, zero)));
      even0 = _mm_add_epi16(even0, _mm_and_si128(x0, lowBytes));
      odd0 = _mm_add_epi16(odd0, _mm_srli_epi16(x0, 8));
      even1 = _mm_add_epi16(even1, _mm_and_si128(x1, lowBytes));
      odd1 = _mm_add_epi16(odd1, _mm_srli_epi16(x1, 8));
    }
    const __m128i weighted =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(even0, weightEven0), _mm_madd_epi16(odd0, weightOdd0)),
                      _mm_add_epi32(_mm_madd_epi16(even1, weightEven1), _mm_madd_epi16(odd1, weightOdd1)));
    const std::uint64_t b = sums.B + std::uint64_t{sums.A} * (run * kStep) + kStep * LaneTotal(earlierSums) +
                            LaneTotal(weighted);
    sums = {static_cast<std::uint32_t>((sums.A + LaneTotal(byteSum)) % kModulus),
            static_cast<std::uint32_t>(b % kModulus)};
    steps -= run;
  }
  return bytes.subspan(bytes.size() / kStep * kStep);
}

#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  TSums sums = Split(adler);
#ifdef ZARQUEX_ADLER32_SSE2
  bytes = AddSteps(sums, bytes);
#endif
  AddBytewise(sums, bytes);
  return Join(sums);
}

std::uint32_t Adler32Bytewise(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  TSums sums = Split(adler);
  AddBytewise(sums, bytes);
  return Join(sums);
}

}  // namespace zarquex
