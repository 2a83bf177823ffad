#include "base/Check.h"

#include <cstdio>
#include <cstdlib>

namespace korv {

void CheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "korv: check failed at %s:%d: %s\n", file, line, condition);
  std::fflush(stderr);
#ifdef _WIN32
  // abort() may stop at a message box first, which nobody answers in a
  // hidden recording; 3 is the code abort() itself ends with there.
  std::_Exit(3);
#else
  std::abort();
#endif
}

}  // namespace korv
