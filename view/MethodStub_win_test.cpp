/*
 * Runs real stubs and checks what both sides of the call see. Call fills korvStubIn and enters the
 * assembly caller, which loads marker values into the registers, calls the stub and writes the
 * outcome to korvStubOut; the operation records what it received in korvOpSeen. These arrays are
 * shared by the tests and overwritten by each Call, so results must be read before the next one.
 * The remaining tests look at page protection and at recovery after a failed allocation.
 */
#include "view/MethodStub_win.h"

#include <gtest/gtest.h>

#include "testing/NoPages.h"
#include "view/MethodStub.h"

// The caller and the operations are hand-written so that the test sees the
// registers exactly as the stub leaves them.
extern "C" {
// The explicit symbol names let the assembly refer to these without depending on how the compiler
// decorates C names. They are volatile because the compiler cannot see the assembly reading and
// writing them.
volatile std::uint32_t korvStubIn[6] __asm__("korv_stub_in");    // stub, a1..a4, control word
volatile std::uint32_t korvStubOut[8] __asm__("korv_stub_out");  // eax ebx esi edi ebp esp-delta cw
volatile std::uint32_t korvOpSeen[8] __asm__("korv_op_seen");    // object a1..a4|ebx cw
volatile std::uint32_t korvSavedEsp __asm__("korv_saved_esp");
void KorvCallStub() __asm__("korv_call_stub");
void KorvOp4() __asm__("korv_op4");
void KorvOp4Ebx() __asm__("korv_op4_ebx");
void KorvOp0() __asm__("korv_op0");
}

// The caller saves its own registers and control word, notes esp, then pushes a4 down to a1 so
// that a1 lies lowest, as stdcall expects. After the call it stores saved esp minus current esp,
// which is the number of bytes left on the stack, and reloads esp from the saved value so that it
// can return even if the stub removed the wrong amount. The operations overwrite registers on
// purpose. Their ret counts cover the object word's address too: 4 + 4 * 4 = 20, or 24 with ebx.
asm(R"(
  .text
  .globl korv_call_stub
korv_call_stub:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  subl $4, %esp
  fnstcw (%esp)
  movl %esp, korv_saved_esp
  fldcw korv_stub_in+20
  movl $0x11111111, %ebx
  movl $0x22222222, %esi
  movl $0x33333333, %edi
  movl $0x44444444, %ebp
  pushl korv_stub_in+16
  pushl korv_stub_in+12
  pushl korv_stub_in+8
  pushl korv_stub_in+4
  movl korv_stub_in, %eax
  call *%eax
  movl %eax, korv_stub_out
  movl %ebx, korv_stub_out+4
  movl %esi, korv_stub_out+8
  movl %edi, korv_stub_out+12
  movl %ebp, korv_stub_out+16
  movl korv_saved_esp, %eax
  subl %esp, %eax
  movl %eax, korv_stub_out+20
  fnstcw korv_stub_out+24
  movl korv_saved_esp, %esp
  fldcw (%esp)
  addl $4, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret

  .globl korv_op4
korv_op4:
  movl 4(%esp), %eax
  movl (%eax), %eax
  movl %eax, korv_op_seen
  movl 8(%esp), %eax
  movl %eax, korv_op_seen+4
  movl 12(%esp), %eax
  movl %eax, korv_op_seen+8
  movl 16(%esp), %eax
  movl %eax, korv_op_seen+12
  movl 20(%esp), %eax
  movl %eax, korv_op_seen+16
  fnstcw korv_op_seen+20
  movl $0xDEAD0001, %ebx
  movl $0xDEAD0002, %esi
  movl $0xDEAD0003, %edi
  pushl $0x0C7F
  fldcw (%esp)
  addl $4, %esp
  movl $0x5A5A1234, %eax
  ret $20

  .globl korv_op4_ebx
korv_op4_ebx:
  movl 4(%esp), %eax
  movl (%eax), %eax
  movl %eax, korv_op_seen
  movl 8(%esp), %eax
  movl %eax, korv_op_seen+4
  movl 12(%esp), %eax
  movl %eax, korv_op_seen+8
  movl 24(%esp), %eax
  movl %eax, korv_op_seen+12
  movl $0xDEAD0001, %ebx
  movl $0x600D, %eax
  ret $24

  .globl korv_op0
korv_op0:
  movl 4(%esp), %eax
  movl (%eax), %eax
  movl %eax, korv_op_seen
  fnstcw korv_op_seen+20
  movl $0xDEAD0002, %esi
  movl $0x0BAD0, %eax
  ret $4
)");

namespace korv {
namespace {

// The table pointer must stay the first member, because MakeMethodStub reads the object's first
// word as the table.
struct FakeObject {
  void* const* table;
  std::uint32_t payload = 0;
};

// Operation numbers start at 1, so KorvOp4 is 3, KorvOp4Ebx is 4 and KorvOp0 is 5.
void* const kTable[] = {nullptr, nullptr, reinterpret_cast<void*>(&KorvOp4),
                        reinterpret_cast<void*>(&KorvOp4Ebx), reinterpret_cast<void*>(&KorvOp0)};

void Call(const ExecutableCode& stub, std::uint16_t controlWord) {
  korvStubIn[0] = reinterpret_cast<std::uintptr_t>(stub.address());
  korvStubIn[1] = 0xA1;
  korvStubIn[2] = 0xA2;
  korvStubIn[3] = 0xA3;
  korvStubIn[4] = 0xA4;
  korvStubIn[5] = controlWord;
  // Cleared so that values recorded by an earlier call cannot satisfy a check.
  for (auto& v : korvOpSeen) v = 0;
  KorvCallStub();
}

// The expected register values are the markers set by the assembly caller. The control word is
// masked because it is 16 bits wide.
void ExpectCallerStateKept(std::uint16_t controlWord, std::uint32_t stackDelta) {
  EXPECT_EQ(korvStubOut[1], 0x11111111u) << "ebx";
  EXPECT_EQ(korvStubOut[2], 0x22222222u) << "esi";
  EXPECT_EQ(korvStubOut[3], 0x33333333u) << "edi";
  EXPECT_EQ(korvStubOut[4], 0x44444444u) << "ebp";
  EXPECT_EQ(korvStubOut[5], stackDelta) << "esp";
  EXPECT_EQ(korvStubOut[6] & 0xFFFF, controlWord) << "FPU control word";
}

TEST(MethodStubWin, FourArgumentStubKeepsTheCallersStateAndReturnsTheResult) {
  FakeObject object{kTable};
  ExecutableCode stub = MakeMethodStub(&object, 3, 4, false, false);
  ASSERT_FALSE(stub.empty());
  EXPECT_EQ(stub.size(), 60u);
  // 0x027F differs from both the 0x037F that fninit sets and the 0x0C7F that the operation loads,
  // so it comes back only if the return block restores it.
  Call(stub, 0x027F);
  EXPECT_EQ(korvStubOut[0], 0x5A5A1234u);
  // Pushed 4 arguments, the stub removed them: esp is back where it was.
  ExpectCallerStateKept(0x027F, 0);
  EXPECT_EQ(korvOpSeen[0], reinterpret_cast<std::uintptr_t>(&object));
  EXPECT_EQ(korvOpSeen[1], 0xA1u);
  EXPECT_EQ(korvOpSeen[2], 0xA2u);
  EXPECT_EQ(korvOpSeen[3], 0xA3u);
  EXPECT_EQ(korvOpSeen[4], 0xA4u);
  EXPECT_EQ(korvOpSeen[5] & 0xFFFF, 0x037Fu) << "the operation runs on a reset FPU";
}

// At entry to the operation, the word at esp+4 is the object word's address, esp+8 the caller's
// ebx, and a1 to a4 follow at esp+12 to esp+24. KorvOp4Ebx records ebx, a1 and a4, so the first
// and last arguments show whether the whole copy shifted by one word.
TEST(MethodStubWin, PassEbxHandsTheCallersEbxFirst) {
  FakeObject object{kTable};
  ExecutableCode stub = MakeMethodStub(&object, 4, 4, true, false);
  ASSERT_FALSE(stub.empty());
  Call(stub, 0x037F);
  EXPECT_EQ(korvStubOut[0], 0x600Du);
  ExpectCallerStateKept(0x037F, 0);
  EXPECT_EQ(korvOpSeen[1], 0x11111111u) << "caller's ebx";
  EXPECT_EQ(korvOpSeen[2], 0xA1u);
  EXPECT_EQ(korvOpSeen[3], 0xA4u);
}

// The assembly caller pushes four words whatever the stub expects. A stub for no arguments returns
// with count 0 and leaves 4 * 4 = 16 bytes behind.
TEST(MethodStubWin, ZeroArgumentStubRemovesNothing) {
  FakeObject object{kTable};
  ExecutableCode stub = MakeMethodStub(&object, 5, 0, false, false);
  ASSERT_FALSE(stub.empty());
  EXPECT_EQ(stub.size(), 35u);
  Call(stub, 0x007F);
  EXPECT_EQ(korvStubOut[0], 0x0BAD0u);
  // The four pushed words stay for the caller to remove.
  ExpectCallerStateKept(0x007F, 16);
  EXPECT_EQ(korvOpSeen[0], reinterpret_cast<std::uintptr_t>(&object));
}

DWORD Protection(const void* p) {
  MEMORY_BASIC_INFORMATION mbi{};
  VirtualQuery(p, &mbi, sizeof mbi);
  return mbi.Protect;
}

TEST(MethodStubWin, CodeIsExecuteReadNeverWritable) {
  FakeObject object{kTable};
  ExecutableCode stub = MakeMethodStub(&object, 3, 4, false, false);
  ASSERT_FALSE(stub.empty());
  ASSERT_NE(viewThunk, nullptr);
  EXPECT_EQ(Protection(stub.address()), static_cast<DWORD>(PAGE_EXECUTE_READ));
  EXPECT_EQ(Protection(viewThunk), static_cast<DWORD>(PAGE_EXECUTE_READ));
  EXPECT_EQ(0, std::memcmp(viewThunk, kReturnBlock, kReturnBlockSize));
  // The stub's last push is the return block.
  std::uint32_t pushed = 0;
  // A 60-byte stub ends with this 4-byte address and the 2-byte jmp, so the address starts at 60 -
  // 6 = 54.
  std::memcpy(&pushed, static_cast<const std::uint8_t*>(stub.address()) + 54, 4);
  EXPECT_EQ(pushed, reinterpret_cast<std::uintptr_t>(viewThunk));
}

using test::NoPages;

// A failed allocation must leave viewThunk null rather than remember the failure, so that the next
// MakeMethodStub tries again. The default allocator has to be back before that second attempt. The
// final call shows that the new block really returns.
TEST(MethodStubWin, NoStubWithoutAReturnBlockAndALaterCallRetries) {
  FakeObject object{kTable};
  void* const kept = viewThunk;
  ForgetViewThunkForTest();
  SetPageAllocatorForTest(NoPages);
  EXPECT_TRUE(MakeMethodStub(&object, 3, 4, false, false).empty());
  EXPECT_EQ(viewThunk, nullptr);
  SetPageAllocatorForTest(nullptr);
  ExecutableCode stub = MakeMethodStub(&object, 3, 4, false, false);
  EXPECT_FALSE(stub.empty());
  EXPECT_NE(viewThunk, nullptr);
  Call(stub, 0x027F);
  EXPECT_EQ(korvStubOut[0], 0x5A5A1234u);
  (void)kept;  // the earlier block stays mapped: stubs made before may still return through it
}

}  // namespace
}  // namespace korv
