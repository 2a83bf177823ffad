#pragma once
// Executable copies of method stubs. Code pages are written while read-write
// and then switched to execute-read: never writable and executable at once.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

// The shared return block in executable memory; 0 until first needed, then
// kept until the process ends.
extern void* viewThunk;

// Makes viewThunk on first use; nullptr when no executable memory could be
// had (a later call tries again).
void* EnsureViewThunk();

// Owns one execute-read copy of some code bytes.
class ExecutableCode {
 public:
  ExecutableCode() = default;
  ~ExecutableCode() { Free(); }
  ExecutableCode(ExecutableCode&& other) noexcept : address_(other.address_), size_(other.size_) {
    other.address_ = nullptr;
    other.size_ = 0;
  }
  ExecutableCode& operator=(ExecutableCode&& other) noexcept;
  ExecutableCode(const ExecutableCode&) = delete;
  ExecutableCode& operator=(const ExecutableCode&) = delete;

  // Empty when the bytes are empty or the memory could not be made.
  static ExecutableCode FromBytes(const Bytes& code);
  void* address() const { return address_; }
  std::size_t size() const { return size_; }
  bool empty() const { return address_ == nullptr; }
  void Free();

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

// The stub for operation `operationNumber` (1-based entry of the table that
// the object's first word points to). Empty when the return block is missing,
// so a stub that would return to address 0 is never made.
ExecutableCode MakeMethodStub(const void* object, int operationNumber, int argumentCount,
                              bool passEbx, bool calleePops);

// Test seams: the allocator of read-write pages (default VirtualAlloc), and
// forgetting viewThunk so that its creation can be exercised again.
using PageAllocator = void* (*)(std::size_t size);
void SetPageAllocatorForTest(PageAllocator allocator);  // nullptr restores the default
void ForgetViewThunkForTest();

}  // namespace korv
