// LZHUF unpacking of the ROM's packed resources.
#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace zarquex {

// Unpacks LZHUF data from `source` (starting at its position) to
// `destination` (from its position on) until at least `size` bytes are
// produced. The data carries no length of its own. A match is always copied
// whole, so up to 59 bytes more than `size` may be written; a source that
// runs dry delivers zero bits, so the output always reaches `size`. Every
// call starts from the same fresh state. On return the source stands just
// past the last byte whose bits were fetched (at most one byte beyond the
// last bit used) and the destination just past the last byte written.
// Returns how many bits of the stream the decoding used, the zero bits of
// a dry source included: the stream takes that many bits rounded up to
// whole bytes, which is the room a repacked resource may have in its place.
std::uint64_t LzhUnpack(TStream& source, TStream& destination, std::uint32_t size);

}  // namespace zarquex
