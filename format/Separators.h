#pragma once
// The three 14-byte GBK separators "(*^__^*) N……" (N = 3, 1, 2). They are
// assembled at run time so that no executable image that links them holds a
// literal copy (the player's image must not contain them).
#include <string_view>

namespace korv {

std::string_view ContainerSeparator();  // "(*^__^*) 3……"
std::string_view FieldSeparator();      // "(*^__^*) 1……"
std::string_view FrameSeparator();      // "(*^__^*) 2……"

// True when `gbk` holds one of them: as a title or a size text it would cut
// a recording's fields apart.
bool ContainsSeparator(std::string_view gbk);

}  // namespace korv
