#pragma once
// KORV_CHECK(condition): an invariant of the program, not a check of data.
// Bad input is answered with the caller's own result; a false invariant is a
// programming error, reported with where it failed, and the process ends
// there rather than go on in a state nobody designed.
namespace korv {

[[noreturn]] void CheckFailed(const char* file, int line, const char* condition);

}  // namespace korv

#define KORV_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::korv::CheckFailed(__FILE__, __LINE__, #condition))
