#ifndef KELPIN_TOOLKIT_BITS_H_
#define KELPIN_TOOLKIT_BITS_H_

#include <cstdint>

// The number of the lowest bit set in bits, which is not 0.
inline unsigned lowest_bit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned n = 0;
  for (; (bits & 1) == 0; bits >>= 1) {
    ++n;
  }
  return n;
#endif
}

#endif  // KELPIN_TOOLKIT_BITS_H_
