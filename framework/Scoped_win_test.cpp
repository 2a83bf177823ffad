// The scope-bound owners: a handle is closed once, by its last owner, and a
// selection is undone before the object it selected is deleted.
#include "framework/Scoped_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace korv {
namespace {

// The query fails for a closed handle. Handle values can be reused, so the answer holds only while
// no new handle has been opened since the close.
bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// Ownership of first travels from a to b to c, out through release() and back in, and must survive
// every step until the block ends.
TEST(ScopedHandle, MovesHandTheHandleOnAndOnlyTheLastOwnerClosesIt) {
  HANDLE first = NewEvent();
  HANDLE second = NewEvent();
  ASSERT_TRUE(first && second);
  {
    ScopedHandle a(first);
    ScopedHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), first);
    ScopedHandle c(second);
    c = std::move(b);  // gives up second
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(IsOpen(first)) << "a moved-from owner closed it";
    { ScopedHandle d(std::move(c)); c = std::move(d); }
    EXPECT_TRUE(IsOpen(first)) << "a moved-from owner closed it";
    // release() empties c without closing; the handle is then given back to c, so that the end of
    // the block closes it.
    HANDLE given = c.release();
    EXPECT_FALSE(c);
    EXPECT_TRUE(IsOpen(given));
    c.reset(given);
  }
  EXPECT_FALSE(IsOpen(first));
  // What CreateFile returns on failure holds nothing.
  EXPECT_FALSE(ScopedHandle(INVALID_HANDLE_VALUE));
}

// Follows what is selected in the DC through a reset, a scope end and a move, then deletes both
// bitmaps, which works only if neither is still selected.
TEST(ScopedSelect, PutsThePreviousObjectBackSoTheBitmapsReallyGo) {
  ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
  HBITMAP first = CreateCompatibleBitmap(dc, 4, 4);
  HBITMAP second = CreateCompatibleBitmap(dc, 4, 4);
  ASSERT_TRUE(first && second);
  {
    ScopedSelect s(dc, first);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), first);
    s.reset(dc, second);  // first goes back out before second goes in
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), second);
  }
  // Because first was put back before second went in, the object remembered was the original one
  // and not first.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);

  // ScopedSelect can be moved but not assigned; the optional lets it be built later and ended at a
  // chosen point.
  std::optional<ScopedSelect> kept;
  {
    ScopedSelect s(dc, first);
    kept.emplace(std::move(s));
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), first) << "a moved-from selection was undone";
  kept.reset();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);

  // A selected bitmap cannot be deleted (Windows refuses, Wine defers it).
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(second));
  // GetObjectType returns 0 for a handle that is no longer a GDI object.
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetObjectType(second), 0u);
}

// The raw handles are copied out so that they can still be queried once the owners are gone.
// Nothing is selected into the DC, so the order of deletion does not matter here.
TEST(ScopedGdiObjects, EachKindIsDeletedByItsOwner) {
  HDC dcHandle = nullptr;
  HBITMAP bitmapHandle = nullptr;
  HFONT fontHandle = nullptr;
  {
    ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
    ScopedBitmap bitmap(CreateCompatibleBitmap(dc, 2, 2));
    ScopedFont font(static_cast<HFONT>(CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                                   L"Tahoma")));
    dcHandle = dc;
    bitmapHandle = bitmap;
    fontHandle = font;
    EXPECT_EQ(GetObjectType(dcHandle), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(bitmapHandle), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(fontHandle), static_cast<DWORD>(OBJ_FONT));
  }
  EXPECT_EQ(GetObjectType(dcHandle), 0u);
  EXPECT_EQ(GetObjectType(bitmapHandle), 0u);
  EXPECT_EQ(GetObjectType(fontHandle), 0u);
}

TEST(ScopedWindowDC, TheLastOwnerGivesTheDcBack) {
  HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // A DC given back once is not given back again: that is what shows the close.
  HDC raw = GetDC(w);
  ASSERT_EQ(ReleaseDC(w, raw), 1);
  // Sets the measure for the check at the end: a second ReleaseDC of the same DC returns 0.
  ASSERT_EQ(ReleaseDC(w, raw), 0);

  HDC dc = nullptr;
  {
    ScopedWindowDC a(w);
    ASSERT_TRUE(a);
    dc = a;
    ScopedWindowDC b(std::move(a));
    EXPECT_FALSE(a);
    ScopedWindowDC c;
    // The window must move along with the DC, since ReleaseDC needs both.
    c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c.get(), dc);
  }
  EXPECT_EQ(ReleaseDC(w, dc), 0) << "the DC was not given back";
  DestroyWindow(w);
}

// Counts the references it is given back.
struct Counted : IUnknown {
  // The objects live on the stack, so Release only counts and deletes nothing.
  int released = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A fixed answer is enough: ComPtr takes over a reference and does not call AddRef itself.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    ++released;
    return 0;
  }
};

TEST(ComPtr, GivesBackItsOneReferenceOnce) {
  Counted a, b;
  {
    ComPtr<IUnknown> p(&a);
    ComPtr<IUnknown> q(std::move(p));
    EXPECT_FALSE(p);
    ComPtr<IUnknown> r(&b);
    r = std::move(q);
    // Taking over a's pointer gives up the one to b, while a itself is only passed along.
    EXPECT_EQ(b.released, 1);
    EXPECT_EQ(a.released, 0);
    IUnknown** slot = r.put();  // an out-parameter slot: what was held goes first
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(*slot, nullptr);
    *slot = &b;
  }
  EXPECT_EQ(a.released, 1);
  // Once when r took over a, and once at the end of the block for the pointer written through the
  // slot.
  EXPECT_EQ(b.released, 2);
}

TEST(EventLock, GuardHoldsItForItsScopeAndAClosedLockNeverWaits) {
  EventLock lock;
  ASSERT_TRUE(lock);
  {
    EventLockGuard guard(lock);
    // A wait of zero tests the lock without blocking: the guard's own wait has reset the event.
    EXPECT_EQ(WaitForSingleObject(lock.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  // This successful wait takes the lock itself, so it has to be given back by hand.
  ASSERT_EQ(WaitForSingleObject(lock.handle(), 0), WAIT_OBJECT_0);
  lock.Unlock();
  // Copied before closing, as handle() returns null afterwards.
  const HANDLE event = lock.handle();
  lock.Close();
  EXPECT_FALSE(lock);
  EXPECT_FALSE(IsOpen(event));
  { EventLockGuard guard(lock); }  // returns at once
}

}  // namespace
}  // namespace korv
