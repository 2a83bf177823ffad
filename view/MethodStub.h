#pragma once
// Machine code that lets Windows call an object's operation as a plain
// stdcall function: the stub saves ebx, esi, edi and the FPU control word,
// passes the address of a stack word holding the object, copies the caller's
// arguments and returns through the shared return block.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

inline constexpr std::size_t kReturnBlockSize = 30;
// The return block shared by every stub; it restores what the stub saved and
// removes the argument byte count that the stub pushed first.
extern const std::uint8_t kReturnBlock[kReturnBlockSize];

// Exact stub bytes: 60 for four arguments, 35 for none. The operation must be
// stdcall and take the object word's address first (then the caller's ebx when
// passEbx is set, then the arguments). With calleePops clear the stub's return
// removes 4 * argumentCount bytes, which one sign-extended byte carries: an
// argument count outside 0..31 then yields no stub (empty), as does a negative
// count.
Bytes BuildMethodStub(std::uint32_t objectAddress, std::uint32_t operationAddress,
                      std::int32_t argumentCount, bool passEbx, bool calleePops,
                      std::uint32_t returnBlockAddress);

}  // namespace korv
