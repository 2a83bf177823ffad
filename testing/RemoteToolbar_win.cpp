/*
 * Asks a toolbar in another process for texts, pictures and rectangles. Each query allocates a
 * block in that process, passes its address in a message with a 5 second limit, and copies the
 * answer back. The handle must therefore allow memory operations and belong to the process that
 * owns the toolbar. Structures are laid out as in this process, so both need the same pointer
 * size.
 */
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
    // MEM_RELEASE requires a size of 0 and frees the whole block.
    if (ptr_) VirtualFreeEx(process_, ptr_, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  void* get() const { return ptr_; }
  // False also when the allocation failed, so callers that test Read or Write need no check of
  // their own.
  bool Read(void* to, SIZE_T n) const { return ptr_ && ReadProcessMemory(process_, ptr_, to, n, nullptr); }
  bool Write(const void* from, SIZE_T n) const { return ptr_ && WriteProcessMemory(process_, ptr_, from, n, nullptr); }
  // An address `offset` bytes into the block, as the other process sees it.
  void* At(SIZE_T offset) const { return static_cast<char*>(ptr_) + offset; }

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
  // Reads 510 of the 512 bytes; the last character of `local` stays zero and ends the text in any
  // case.
  remote.Read(local, kBytes - sizeof(wchar_t));
  return local;
}

int ToolbarButtonImage(HANDLE process, HWND toolbar, int commandId) {
  RemoteBuffer remote(process, sizeof(TBBUTTONINFOW));
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE;
  // The toolbar reads cbSize and dwMask from the block before it answers, so the request has to be
  // copied over first.
  if (!remote.Write(&info, sizeof info)) return -1;
  DWORD_PTR r = 0;
  // Two failures are told apart from an answer: the message timing out, and a negative result,
  // which means the toolbar has no such button.
  if (!SendMessageTimeoutW(toolbar, TB_GETBUTTONINFOW, commandId, reinterpret_cast<LPARAM>(remote.get()),
                           SMTO_ABORTIFHUNG, 5000, &r) ||
      static_cast<LRESULT>(r) < 0 || !remote.Read(&info, sizeof info))
    return -1;
  return info.iImage;
}

std::wstring ToolbarTooltipText(HANDLE process, HWND toolbar, int commandId) {
  DWORD_PTR tips = 0;
  SendMessageTimeoutW(toolbar, TB_GETTOOLTIPS, 0, 0, SMTO_ABORTIFHUNG, 5000, &tips);
  if (!tips) return L"?";
  constexpr SIZE_T kChars = 256;
  // One block holds the structure and, right behind it, the text buffer.
  RemoteBuffer remote(process, sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The tooltip identifies a tool by window and id together; here these are the toolbar and the
  // button's command id.
  tool.hwnd = toolbar;
  tool.uId = static_cast<UINT_PTR>(commandId);
  // The tooltip follows this pointer, so it must be an address in the other process and cannot be
  // used here.
  tool.lpszText = static_cast<wchar_t*>(remote.At(sizeof tool));
  const wchar_t none[1] = {};
  if (!remote.Write(&tool, sizeof tool)) return L"?";
  WriteProcessMemory(process, remote.At(sizeof tool), none, sizeof none, nullptr);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(reinterpret_cast<HWND>(tips), TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote.get()),
                      SMTO_ABORTIFHUNG, 5000, &r);
  wchar_t text[kChars] = {};
  ReadProcessMemory(process, remote.At(sizeof tool), text, (kChars - 1) * sizeof(wchar_t), nullptr);
  return text;
}

// Takes the button's position in the toolbar, not its command id as the functions above do.
bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out) {
  RemoteBuffer remote(process, sizeof(RECT));
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.get()),
                           SMTO_ABORTIFHUNG, 5000, &r) ||
      !r)
    return false;
  if (!remote.Read(&out, sizeof out)) return false;
  // Mapping two points converts both corners; a null target window means screen coordinates.
  MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&out), 2);
  return true;
}

}  // namespace korv::test
