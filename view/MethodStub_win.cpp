/*
 * Turns stub bytes into callable memory and ties them to a live object. MakeMethodStub first
 * secures the shared return block, because its address is written into the stub, then looks up the
 * operation, builds the bytes and hands them to ExecutableCode. Both kinds of code go through
 * PlaceCode.
 */
#include "view/MethodStub_win.h"

#include <cstring>

#include "view/MethodStub.h"

namespace korv {

// A plain pointer, so no destructor unmaps the block while stubs that push its address may still
// run.
void* viewThunk = nullptr;

namespace {

void* DefaultAllocate(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

PageAllocator pageAllocator = DefaultAllocate;

// Copies code into fresh read-write pages, then makes them execute-read.
void* PlaceCode(const std::uint8_t* code, std::size_t size) {
  if (size == 0) return nullptr;
  void* p = pageAllocator(size);
  if (!p) return nullptr;
  std::memcpy(p, code, size);
  DWORD old = 0;
  // VirtualProtect works on whole pages, so each piece of code gets an allocation of its own.
  if (!VirtualProtect(p, size, PAGE_EXECUTE_READ, &old)) {
    VirtualFree(p, 0, MEM_RELEASE);
    return nullptr;
  }
  FlushInstructionCache(GetCurrentProcess(), p, size);
  return p;
}

}  // namespace

void SetPageAllocatorForTest(PageAllocator allocator) {
  pageAllocator = allocator ? allocator : DefaultAllocate;
}

// Drops the pointer without freeing the pages, since existing stubs still return through them.
void ForgetViewThunkForTest() { viewThunk = nullptr; }

void* EnsureViewThunk() {
  // Only the GUI thread builds stubs, so no lock.
  if (!viewThunk) viewThunk = PlaceCode(kReturnBlock, kReturnBlockSize);
  return viewThunk;
}

// The code stays at its address, so pointers to it remain valid after a move. Without the self
// check, Free would release the code being moved.
ExecutableCode& ExecutableCode::operator=(ExecutableCode&& other) noexcept {
  if (this != &other) {
    Free();
    address_ = other.address_;
    size_ = other.size_;
    other.address_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

ExecutableCode ExecutableCode::FromBytes(const Bytes& code) {
  ExecutableCode c;
  c.address_ = PlaceCode(code.data(), code.size());
  if (c.address_) c.size_ = code.size();
  return c;
}

void ExecutableCode::Free() {
  if (address_) VirtualFree(address_, 0, MEM_RELEASE);
  address_ = nullptr;
  size_ = 0;
}

ExecutableCode MakeMethodStub(const void* object, int operationNumber, int argumentCount,
                              bool passEbx, bool calleePops) {
  static_assert(sizeof(void*) == 4, "method stubs are 32-bit x86 code");
  if (!object || operationNumber < 1) return {};
  void* thunk = EnsureViewThunk();
  if (!thunk) return {};
  // Operation 3 is table[2]. The entry is read once, here, so a later change to the table does not
  // reach the stub; the object must stay at this address while the stub is in use.
  void* const* table = *static_cast<void* const* const*>(object);
  const void* operation = table[operationNumber - 1];
  Bytes code = BuildMethodStub(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)),
                               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(operation)),
                               argumentCount, passEbx, calleePops,
                               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(thunk)));
  return ExecutableCode::FromBytes(code);
}

}  // namespace korv
