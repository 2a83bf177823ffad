#include "view/MethodStub.h"

namespace korv {

const std::uint8_t kReturnBlock[kReturnBlockSize] = {
    0x8B, 0x4D, 0xFC,        // mov ecx, [ebp-4]   argument byte count
    0x8B, 0x5D, 0xF8,        // mov ebx, [ebp-8]
    0x8B, 0x75, 0xF4,        // mov esi, [ebp-12]
    0x8B, 0x7D, 0xF0,        // mov edi, [ebp-16]
    0xD9, 0x6D, 0xEC,        // fldcw [ebp-20]
    0x8B, 0xE5,              // mov esp, ebp
    0x5D,                    // pop ebp
    0x8D, 0x64, 0x0C, 0x04,  // lea esp, [esp+ecx+4]
    0xF7, 0xD9,              // neg ecx
    0x8B, 0x4C, 0x0C, 0xFC,  // mov ecx, [esp+ecx-4]  the stub's return address
    0xFF, 0xE1,              // jmp ecx
};

Bytes BuildMethodStub(std::uint32_t objectAddress, std::uint32_t operationAddress,
                      std::int32_t argumentCount, bool passEbx, bool calleePops,
                      std::uint32_t returnBlockAddress) {
  if (argumentCount < 0) return {};
  // The return count travels as one sign-extended byte.
  if (!calleePops && argumentCount > 31) return {};
  const std::uint32_t n = 4u * static_cast<std::uint32_t>(argumentCount);
  const std::uint8_t r = calleePops ? 0 : static_cast<std::uint8_t>(n);

  Bytes s;
  s.reserve(64);
  auto emit = [&s](std::initializer_list<std::uint8_t> bytes) { s.insert(s.end(), bytes); };
  emit({0x55});                    // push ebp
  emit({0x8B, 0xEC});              // mov ebp, esp
  emit({0x6A, r});                 // push r
  emit({0x53, 0x56, 0x57});        // push ebx, esi, edi
  emit({0x6A, 0x00});              // push 0
  emit({0xD9, 0x3C, 0x24});        // fnstcw [esp]
  emit({0xDB, 0xE3});              // fninit
  emit({0x68});                    // push object
  PutU32(s, objectAddress);
  emit({0x8B, 0xC4});              // mov eax, esp
  if (argumentCount != 0) {
    emit({0xB9});                  // mov ecx, n
    PutU32(s, n);
    emit({0x2B, 0xE1});            // sub esp, ecx
    emit({0x8D, 0x75, 0x08});      // lea esi, [ebp+8]
    emit({0x8D, 0x3C, 0x24});      // lea edi, [esp]
    emit({0xFC});                  // cld
    emit({0xF3, 0xA4});            // rep movsb
    emit({0x8B, 0x4D, 0xF8});      // mov ecx, [ebp-8]   the caller's ebx
    emit({0x8B, 0x75, 0xF4});      // mov esi, [ebp-12]
    emit({0x8B, 0x7D, 0xF0});      // mov edi, [ebp-16]
  }
  if (passEbx) emit({0x51});       // push ecx
  emit({0x50});                    // push eax
  emit({0xB8});                    // mov eax, operation
  PutU32(s, operationAddress);
  emit({0x68});                    // push return block
  PutU32(s, returnBlockAddress);
  emit({0xFF, 0xE0});              // jmp eax
  return s;
}

}  // namespace korv
