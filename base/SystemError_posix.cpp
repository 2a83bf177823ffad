#include <cerrno>
#include <cstring>

#include "base/SystemError.h"

namespace korv {

void ClearSystemError() { errno = 0; }

std::string LastSystemError() { return errno ? SystemErrorText(static_cast<unsigned long>(errno)) : std::string(); }

std::string SystemErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace korv
