/*
 * Converts between byte arrays and string views, and writes and reads integers lowest byte first
 * on any host. The Put functions grow a vector, the Store functions overwrite memory the caller
 * provides, and the Load functions take the buffer's length. Signed values pass through the
 * unsigned forms, so -2 becomes FE FF FF FF.
 */
#pragma once
// Owned byte arrays and bounds-checked little-endian access.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

using Bytes = std::vector<std::uint8_t>;

// A GBK (code page 936) byte string; empty and missing are the same value.
using Text = std::string;

// The view borrows the vector's storage, so it must not be used after the vector grows, moves its
// storage or is destroyed.
inline std::string_view AsView(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline Bytes ToBytes(std::string_view s) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()),
               reinterpret_cast<const std::uint8_t*>(s.data()) + s.size());
}

inline void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutI32(Bytes& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }

// There is no length to check here: p must point to two writable bytes.
inline void StoreU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void StoreI32(std::uint8_t* p, std::int32_t v) { StoreU32(p, static_cast<std::uint32_t>(v)); }

// Reads at `off` from a buffer of `len` bytes; bytes beyond the end read as 0.
inline std::uint32_t LoadU32(const std::uint8_t* p, std::size_t len, std::size_t off) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The second test rejects an offset that wraps round to the start. Bytes 01 02 03 read at
    // offset 1 give 0x0302.
    if (off + i < len && off + i >= off) v |= static_cast<std::uint32_t>(p[off + i]) << (8 * i);
  }
  return v;
}
inline std::int32_t LoadI32(const std::uint8_t* p, std::size_t len, std::size_t off) {
  return static_cast<std::int32_t>(LoadU32(p, len, off));
}
inline std::uint16_t LoadU16(const std::uint8_t* p, std::size_t len, std::size_t off) {
  std::uint16_t v = 0;
  if (off < len) v |= p[off];
  if (off + 1 < len) v |= static_cast<std::uint16_t>(p[off + 1] << 8);
  return v;
}

}  // namespace korv
