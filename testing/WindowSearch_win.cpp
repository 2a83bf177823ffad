/*
 * Finds windows by enumerating them and testing each against a small search record. The public
 * functions fill in the record, the callback stores the first match in it and stops, and a null
 * result means nothing matched. Zero or empty fields of Search match anything.
 */
#include "testing/WindowSearch_win.h"

#include "testing/MessagePump_win.h"
#include "testing/WindowText_win.h"

namespace korv::test {
namespace {

struct Search {
  DWORD pid = 0;     // 0: any process
  DWORD thread = 0;  // 0: any thread
  std::wstring title;
  std::wstring cls;
  bool visibleOnly = true;
  HWND found = nullptr;
};

// TRUE goes on to the next window and FALSE ends the enumeration. The title is compared last
// because TextOf sends a message and can wait five seconds on a window that does not answer.
BOOL CALLBACK MatchTopLevel(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(h, &pid);
  if ((s->pid && pid != s->pid) || (s->thread && thread != s->thread)) return TRUE;
  if (s->visibleOnly && !IsWindowVisible(h)) return TRUE;
  if (!s->cls.empty() && ClassOf(h) != s->cls) return TRUE;
  if (!s->title.empty() && TextOf(h) != s->title) return TRUE;
  s->found = h;
  return FALSE;
}

HWND Find(Search s) {
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (GetDlgCtrlID(h) == s->id) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls) {
  Search s;
  s.pid = pid;
  s.title = title;
  s.cls = cls;
  return Find(s);
}

HWND WaitTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls, DWORD timeoutMs) {
  HWND found = nullptr;
  // Each poll overwrites `found`, so it is null after a timeout without a match.
  WaitFor([&] { return (found = FindTopLevel(pid, title, cls)) != nullptr; }, timeoutMs);
  return found;
}

HWND FindThreadWindow(const std::wstring& title, const wchar_t* cls) {
  Search s;
  s.thread = GetCurrentThreadId();
  s.title = title;
  if (cls) s.cls = cls;
  return Find(s);
}

HWND FindMessageBox(const wchar_t* caption) {
  Search s;
  s.thread = GetCurrentThreadId();
  s.title = caption;
  // The class of system dialogs, which other dialogs share, so the caption has to tell them apart.
  s.cls = L"#32770";
  s.visibleOnly = false;
  return Find(s);
}

HWND FindDescendant(HWND parent, int id) {
  ChildSearch s{id, nullptr};
  // This also reaches children of children, which GetDlgItem does not. With duplicate ids the
  // first one enumerated wins.
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace korv::test
