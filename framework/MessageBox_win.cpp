/*
 * Shows a task-modal box from UTF-16 views, copying both first because a view need not end in the
 * null that MessageBoxW reads up to.
 */
#include "framework/MessageBox_win.h"

#include <windows.h>

#include <string>

namespace korv {

int ShowMessage(std::u16string_view text, MessageIcon icon, std::u16string_view caption,
                MessageButtons buttons) {
  std::u16string t(text), c(caption);
  return MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(t.c_str()), reinterpret_cast<LPCWSTR>(c.c_str()),
                     MB_TASKMODAL | static_cast<unsigned>(icon) | static_cast<unsigned>(buttons));
}

}  // namespace korv
