#pragma once
// Scope-bound owners of Win32 handles: each handle is released in exactly one
// place, the owner's destructor. Move-only; reset() releases early, release()
// gives the handle up without closing it. An owner converts to its raw handle
// for calls that only borrow it.
#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace korv {

template <class Traits>
class Scoped {
 public:
  using Handle = typename Traits::Handle;
  Scoped() = default;
  explicit Scoped(Handle h) : h_(h) {}
  Scoped(Scoped&& o) noexcept : h_(o.release()) {}
  Scoped& operator=(Scoped&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  ~Scoped() { reset(); }

  Handle get() const { return h_; }
  operator Handle() const { return h_; }
  explicit operator bool() const { return Traits::Valid(h_); }
  void reset(Handle h = Traits::Empty()) {
    if (Traits::Valid(h_)) Traits::Close(h_);
    h_ = h;
  }
  Handle release() { return std::exchange(h_, Traits::Empty()); }

 private:
  Handle h_ = Traits::Empty();
};

// Kernel handles: files, events, threads, processes, mappings. Both null and
// INVALID_HANDLE_VALUE mean "none", since CreateFile returns the latter.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};
using ScopedHandle = Scoped<KernelHandleTraits>;

// A memory DC from CreateCompatibleDC (or CreateDC).
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteDC(h); }
};
using ScopedMemoryDC = Scoped<MemoryDcTraits>;

// A pen, brush, font, bitmap or region.
template <class T>
struct GdiObjectTraits {
  using Handle = T;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteObject(h); }
};
template <class T>
using ScopedGdiObject = Scoped<GdiObjectTraits<T>>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;
using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;

struct IconTraits {
  using Handle = HICON;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DestroyIcon(h); }
};
using ScopedIcon = Scoped<IconTraits>;

struct ModuleTraits {
  using Handle = HMODULE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { FreeLibrary(h); }
};
using ScopedModule = Scoped<ModuleTraits>;

struct GlobalTraits {
  using Handle = HGLOBAL;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { GlobalFree(h); }
};
using ScopedGlobal = Scoped<GlobalTraits>;

struct MenuTraits {
  using Handle = HMENU;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DestroyMenu(h); }
};
// A menu not (yet) attached to a window: a window destroys its own menu bar.
using ScopedMenu = Scoped<MenuTraits>;

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle h) { return h && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { FindClose(h); }
};
// A FindFirstFile search.
using ScopedFind = Scoped<FindHandleTraits>;

struct MappedViewTraits {
  using Handle = const void*;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { UnmapViewOfFile(h); }
};
// A view from MapViewOfFile.
using ScopedMappedView = Scoped<MappedViewTraits>;

// A window's DC from GetDC (null window: the screen), given back with ReleaseDC.
class ScopedWindowDC {
 public:
  ScopedWindowDC() = default;
  explicit ScopedWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ScopedWindowDC(ScopedWindowDC&& o) noexcept : window_(o.window_), dc_(std::exchange(o.dc_, nullptr)) {}
  ScopedWindowDC& operator=(ScopedWindowDC&& o) noexcept {
    if (this != &o) {
      reset();
      window_ = o.window_;
      dc_ = std::exchange(o.dc_, nullptr);
    }
    return *this;
  }
  ScopedWindowDC(const ScopedWindowDC&) = delete;
  ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
  ~ScopedWindowDC() { reset(); }
  HDC get() const { return dc_; }
  operator HDC() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset() {
    if (dc_) ReleaseDC(window_, dc_);
    dc_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// An object selected into a DC; the previous one is selected back, so the
// object can be deleted after this goes out of scope. Not assignable: a new
// selection into the same DC must restore the old one first, as reset(dc,
// object) does.
class ScopedSelect {
 public:
  ScopedSelect() = default;
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ScopedSelect(ScopedSelect&& o) noexcept
      : dc_(std::exchange(o.dc_, nullptr)), previous_(std::exchange(o.previous_, nullptr)) {}
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;
  ScopedSelect& operator=(ScopedSelect&&) = delete;
  ~ScopedSelect() { reset(); }
  void reset() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
    dc_ = nullptr;
    previous_ = nullptr;
  }
  void reset(HDC dc, HGDIOBJ object) {
    reset();
    dc_ = dc;
    previous_ = dc && object ? SelectObject(dc, object) : nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A COM interface pointer that owns one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// An auto-reset event, initially set, used as a lock: waiting takes it,
// setting gives it back. The event is owned here; once closed, locking does
// nothing.
class EventLock {
 public:
  EventLock() : event_(CreateEventW(nullptr, FALSE, TRUE, nullptr)) {}
  explicit operator bool() const { return static_cast<bool>(event_); }
  void Close() { event_.reset(); }
  void Lock() const {
    if (event_) WaitForSingleObject(event_.get(), INFINITE);
  }
  void Unlock() const {
    if (event_) SetEvent(event_.get());
  }
  HANDLE handle() const { return event_.get(); }

 private:
  ScopedHandle event_;
};

class EventLockGuard {
 public:
  explicit EventLockGuard(const EventLock& lock) : lock_(lock) { lock_.Lock(); }
  EventLockGuard(const EventLockGuard&) = delete;
  EventLockGuard& operator=(const EventLockGuard&) = delete;
  ~EventLockGuard() { lock_.Unlock(); }

 private:
  const EventLock& lock_;
};

}  // namespace korv
