/*
 * Compares the stub builder's output with literal bytes, without running any of it. Two whole
 * stubs and the return block are pinned exactly. A table of cases then looks at the bytes that
 * depend on the count and the flags, and counts the builder refuses must give empty output. The
 * fixed offsets used here, such as 4 and 23, shift if an earlier instruction changes length.
 */
#include "view/MethodStub.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

Bytes Hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

TEST(MethodStub, FourArgumentsCanvasStub) {
  // Each address has four different bytes, so a wrong byte order shows: 0x11223344 must appear as
  // 44 33 22 11.
  const Bytes s = BuildMethodStub(0x00A1B2C3, 0x11223344, 4, false, false, 0x55667788);
  const Bytes expected = Hex({
      0x55, 0x8B, 0xEC, 0x6A, 0x10, 0x53, 0x56, 0x57, 0x6A, 0x00, 0xD9, 0x3C, 0x24, 0xDB, 0xE3,
      0x68, 0xC3, 0xB2, 0xA1, 0x00,  // push object
      0x8B, 0xC4,
      0xB9, 0x10, 0x00, 0x00, 0x00,  // mov ecx, 16
      0x2B, 0xE1, 0x8D, 0x75, 0x08, 0x8D, 0x3C, 0x24, 0xFC, 0xF3, 0xA4,
      0x8B, 0x4D, 0xF8, 0x8B, 0x75, 0xF4, 0x8B, 0x7D, 0xF0,
      0x50,
      0xB8, 0x44, 0x33, 0x22, 0x11,  // mov eax, operation
      0x68, 0x88, 0x77, 0x66, 0x55,  // push return block
      0xFF, 0xE0});
  EXPECT_EQ(s.size(), 60u);
  EXPECT_EQ(s, expected);
}

TEST(MethodStub, ZeroArgumentsLeaveOutTheCopy) {
  const Bytes s = BuildMethodStub(1, 2, 0, false, false, 3);
  // Without arguments the 25 bytes from mov ecx, n to the last register reload are gone, hence 35
  // instead of 60.
  const Bytes expected = Hex({0x55, 0x8B, 0xEC, 0x6A, 0x00, 0x53, 0x56, 0x57, 0x6A, 0x00, 0xD9, 0x3C,
                              0x24, 0xDB, 0xE3, 0x68, 1, 0, 0, 0, 0x8B, 0xC4, 0x50, 0xB8, 2, 0, 0,
                              0, 0x68, 3, 0, 0, 0, 0xFF, 0xE0});
  EXPECT_EQ(s.size(), 35u);
  EXPECT_EQ(s, expected);
}

TEST(MethodStub, FlagsAndReturnCount) {
  // 31 arguments give 4 * 31 = 124 = 0x7C, the largest count the byte can carry. With calleePops
  // the byte is 0, so 40 arguments are accepted.
  struct Case {
    std::int32_t args;
    bool passEbx;
    bool calleePops;
    std::size_t size;
    std::uint8_t returnCount;
    bool pushEcx;
  } cases[] = {
      {4, false, false, 60, 0x10, false},
      {4, true, false, 61, 0x10, true},
      {4, false, true, 60, 0x00, false},
      {31, false, false, 60, 0x7C, false},
      {0, true, false, 36, 0x00, true},
      {40, false, true, 60, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Bytes s = BuildMethodStub(0, 0, c.args, c.passEbx, c.calleePops, 0);
    ASSERT_EQ(s.size(), c.size);
    EXPECT_EQ(s[4], c.returnCount);
    // push eax precedes the last 12 bytes (mov eax, push, jmp); push ecx precedes it.
    EXPECT_EQ(s[s.size() - 13], 0x50);
    EXPECT_EQ(s[s.size() - 14] == 0x51, c.pushEcx);
    if (c.args) {
      EXPECT_EQ(LoadU32(s.data(), s.size(), 23), 4u * static_cast<std::uint32_t>(c.args));
    }
  }
}

TEST(MethodStub, ArgumentCountsThatTheReturnByteCannotCarryGiveNoStub) {
  // 4 * 32 = 128 would sign-extend to -128. A negative count is refused even when calleePops is
  // set.
  EXPECT_TRUE(BuildMethodStub(0, 0, 32, false, false, 0).empty());
  EXPECT_TRUE(BuildMethodStub(0, 0, -1, false, true, 0).empty());
}

TEST(MethodStub, ReturnBlockBytes) {
  const Bytes expected = Hex({0x8B, 0x4D, 0xFC, 0x8B, 0x5D, 0xF8, 0x8B, 0x75, 0xF4, 0x8B,
                              0x7D, 0xF0, 0xD9, 0x6D, 0xEC, 0x8B, 0xE5, 0x5D, 0x8D, 0x64,
                              0x0C, 0x04, 0xF7, 0xD9, 0x8B, 0x4C, 0x0C, 0xFC, 0xFF, 0xE1});
  EXPECT_EQ(Bytes(kReturnBlock, kReturnBlock + kReturnBlockSize), expected);
}

}  // namespace
}  // namespace korv
