#include "testing/RemoteToolbar_win.h"

#include <commctrl.h>

namespace korv::test {
namespace {

// A block of memory in another process, for messages that write through a
// pointer.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, SIZE_T size) : process_(process) {
    ptr_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (ptr_) VirtualFreeEx(process_, ptr_, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  void* get() const { return ptr_; }
  bool Read(void* to, SIZE_T n) const { return ptr_ && ReadProcessMemory(process_, ptr_, to, n, nullptr); }

 private:
  HANDLE process_;
  void* ptr_ = nullptr;
};

}  // namespace

std::wstring ToolbarButtonText(HANDLE process, HWND toolbar, int commandId) {
  constexpr SIZE_T kBytes = 512;
  RemoteBuffer remote(process, kBytes);
  if (!remote.get()) return L"?";
  DWORD_PTR r = 0;
  SendMessageTimeoutW(toolbar, TB_GETBUTTONTEXTW, commandId, reinterpret_cast<LPARAM>(remote.get()),
                      SMTO_ABORTIFHUNG, 5000, &r);
  wchar_t local[kBytes / sizeof(wchar_t)] = {};
  remote.Read(local, kBytes - sizeof(wchar_t));
  return local;
}

bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out) {
  RemoteBuffer remote(process, sizeof(RECT));
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.get()),
                           SMTO_ABORTIFHUNG, 5000, &r) ||
      !r)
    return false;
  if (!remote.Read(&out, sizeof out)) return false;
  MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&out), 2);
  return true;
}

}  // namespace korv::test
