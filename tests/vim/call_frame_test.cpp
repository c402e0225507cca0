// The frame of the entry points: the library check, the recovery point
// for fatal engine errors, unusable sessions, handles that are closed,
// forged or stale, the default session and the close of a session with
// everything made under it.

#include "vim/call_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/vim/vim_session_fixture.h"
#include "vim/library_state.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

// Marks the library initialised by hand, so the work runs without VIMInitialize. A fatal engine
// error gives code 2 in the low half and the engine's code in the high half, where 0xFFEC is -20
// as a signed number. Memory exhaustion gives 8, an exception of another type 1, and a returned
// status passes unchanged. The reset at the end keeps this state from later tests.
TEST(CallFrame, WhatTheWorkThrowsBecomesAStatus) {
  ResetLibraryState();
  MarkLibraryInitialised();
  EXPECT_EQ(RunEntry({}, [](const CallContext&) -> VimStatus { throw FatalEngineError(err::kLockFailed); }),
            0xFFEC0002u);
  EXPECT_EQ(RunEntry({}, [](const CallContext&) -> VimStatus { throw std::bad_alloc(); }), St(8));
  EXPECT_EQ(RunEntry({}, [](const CallContext&) -> VimStatus { throw 42; }), St(1));
  EXPECT_EQ(RunEntry({}, [](const CallContext&) { return St(6); }), St(6));
  ResetLibraryState();
}

// Some of the handles passed here belong to no session, yet the answer is 1 and not 10: the
// library check comes before the handle is looked up. Text buffers must stay as they were, while
// the session targets of the open calls are cleared.
TEST(CallFrame, EveryEntryBeforeInitializeAnswersOne) {
  ResetLibraryState();
  char text[8] = "x";
  VimAddress address{};
  VimAttrDesc item{2, sizeof address, &address};
  VimHandle session = 0x1234;
  EXPECT_EQ(VIMOpenSession("x", "y", "z", 100, 17, &session), St(1));
  EXPECT_EQ(session, VIM_NO_HANDLE) << "the out target is cleared first";
  session = 0x1234;
  EXPECT_EQ(VIMOpenSessionAsPostOffice("x", "y", "z", 100, 17, &session), St(1));
  EXPECT_EQ(session, VIM_NO_HANDLE);
  EXPECT_EQ(VIMTerminate(), St(1));
  EXPECT_EQ(VIMQueryCapability(5, sizeof text, text), St(1));
  EXPECT_EQ(VIMGetDefaultSessionInfo(sizeof text, text, sizeof text, text), St(1));
  EXPECT_EQ(VIMGetEntityName(VIM_NO_HANDLE, &address), St(1));
  EXPECT_EQ(VIMCloseSession(0x10001), St(1));
  EXPECT_EQ(VIMStatusText(0, sizeof text, text, 0, nullptr), St(1));
  EXPECT_EQ(VIMGetSessionAttributes(0x10001, 1, &item), St(1));
  EXPECT_EQ(VIMSetSessionAttributes(0x10001, 1, &item), St(1));
  EXPECT_STREQ(text, "x");
}

// A handle carries its slot in the low 16 bits and a generation above them. Closing frees the slot
// for the next object, and the changed generation is what keeps the old handle from finding the
// newcomer.
TEST(HandleTableTest, ClosedForgedAndStaleHandlesFindNothing) {
  HandleTable table;
  VimHandle first = table.Add(std::make_unique<VimObject>(), VIM_NO_HANDLE);
  EXPECT_NE(table.Find(first), nullptr);
  table.Close(first);
  EXPECT_EQ(table.Find(first), nullptr);
  VimHandle second = table.Add(std::make_unique<VimObject>(), VIM_NO_HANDLE);
  EXPECT_EQ(second & 0xFFFF, first & 0xFFFF) << "the slot is used again";
  EXPECT_NE(second, first) << "under a new generation";
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_NE(table.Find(second), nullptr);
  // Tries a zero handle, a neighbouring slot and the right slot under a neighbouring generation,
  // among others. Closing such a value must do nothing, as the lookup of the second object after
  // the loop confirms.
  for (VimHandle forged : {0u, 0xFFFFu, 0x00010000u, second + 1, second ^ 0x10000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(table.Find(forged), nullptr) << std::hex << forged;
    table.Close(forged);
  }
  EXPECT_NE(table.Find(second), nullptr);
}

// An object made under a session that notes when its close call runs.
class NotingObject : public VimObject {
 public:
  NotingObject(VimSession* session, int number, std::vector<int>* closed)
      : session_(session), number_(number), closed_(closed) {}
  VimSession* OwningSession() const override { return session_; }
  // The list belongs to the test and must outlive this object, so the tests close the owning
  // session before they end.
  void Close() override { closed_->push_back(number_); }

 private:
  VimSession* session_;
  int number_;
  std::vector<int>* closed_;
};

// Object 2 is closed by hand, so closing the session has 3 and 1 left, in that order, and must not
// run the close of 2 again. Object 9 hangs under the other session and stays until that one is
// closed.
TEST_F(VimSessionTest, ClosingASessionClosesWhatWasMadeUnderItNewestFirst) {
  VimHandle session = Open("Ann Brown", "pw");
  VimHandle other = Open("John Smith", "pw");
  std::vector<int> closed;
  std::vector<VimHandle> made;
  for (int n = 1; n <= 3; ++n) {
    made.push_back(Handles().Add(std::make_unique<NotingObject>(SessionOf(session), n, &closed), session));
  }
  VimHandle elsewhere = Handles().Add(std::make_unique<NotingObject>(SessionOf(other), 9, &closed), other);
  Handles().Close(made[1]);
  EXPECT_EQ(closed, std::vector<int>({2}));
  EXPECT_EQ(VIMCloseSession(session), 0u);
  EXPECT_EQ(closed, std::vector<int>({2, 3, 1}));
  for (VimHandle h : made) EXPECT_EQ(Handles().Find(h), nullptr);
  EXPECT_NE(Handles().Find(elsewhere), nullptr);
  EXPECT_EQ(VIMCloseSession(other), 0u);
  EXPECT_EQ(closed, std::vector<int>({2, 3, 1, 9}));
}

TEST_F(VimSessionTest, AClosedForgedOrStaleHandleAnswersTen) {
  VimHandle session = Open("Ann Brown", "pw");
  EXPECT_EQ(VIMCloseSession(session), 0u);
  VimAddress address{};
  VimAttrDesc item{2, sizeof address, &address};
  VimHandle reused = Open("John Smith", "pw");
  // A stale handle, the next slot, a made-up one, and the live slot under another generation.
  // Setting zero attributes still answers 10, so the handle is checked even when there is nothing
  // to set.
  for (VimHandle bad : {session, reused + 1, 0xFFFF0001u, reused ^ 0x20000u}) {
    EXPECT_EQ(VIMCloseSession(bad), St(10)) << std::hex << bad;
    EXPECT_EQ(VIMGetEntityName(bad, &address), St(10));
    EXPECT_EQ(VIMGetSessionAttributes(bad, 1, &item), St(10));
    EXPECT_EQ(VIMSetSessionAttributes(bad, 0, nullptr), St(10));
  }
  // For the close, no handle does not stand for the default session, although one is open at this
  // point; VIMGetEntityName does read it that way.
  EXPECT_EQ(VIMCloseSession(VIM_NO_HANDLE), St(10));
  // A handle of another kind is refused as well.
  std::vector<int> closed;
  // The handle is live but its object is no session. Being refused must not close it: its number
  // is noted once, when the owning session goes.
  VimHandle plain = Handles().Add(std::make_unique<NotingObject>(SessionOf(reused), 1, &closed), reused);
  EXPECT_EQ(VIMCloseSession(plain), St(10));
  EXPECT_EQ(VIMGetEntityName(plain, &address), St(10));
  EXPECT_EQ(VIMGetSessionAttributes(reused, 1, &item), 0u);
  Handles().Add(std::make_unique<VimObject>(), reused);  // closed with its session
  EXPECT_EQ(VIMCloseSession(reused), 0u);
  EXPECT_EQ(Handles().Find(plain), nullptr);
  EXPECT_EQ(closed, std::vector<int>({1}));
}

// Age is counted by opening and not by handle value. The third session may take the slot the first
// one left, and still the second becomes the default.
TEST_F(VimSessionTest, TheDefaultSessionIsTheOldestOpenOne) {
  VimHandle a = Open("Ann Brown", "pw");
  VimHandle b = Open("HEADOFFICE", "Secret");
  EXPECT_EQ(OpenSessions().Default(), a);
  EXPECT_EQ(VIMCloseSession(a), 0u);
  VimHandle c = Open("John Smith", "pw");
  EXPECT_EQ(OpenSessions().Default(), b);
  EXPECT_EQ(EntityName(VIM_NO_HANDLE), "HEADOFFICE");
  EXPECT_EQ(VIMCloseSession(b), 0u);
  EXPECT_EQ(OpenSessions().Default(), c);
  EXPECT_EQ(VIMCloseSession(c), 0u);
  EXPECT_EQ(OpenSessions().Default(), VIM_NO_HANDLE);
}

TEST_F(VimSessionTest, AFatalEngineErrorEndsTheCallAndLeavesTheSessionUnusable) {
  VimHandle session = Open("Ann Brown", "pw");
  char password[] = "fresh";
  VimAttrDesc item{275, sizeof password, password};
  // The lock fails while the new password is being saved, which ends the call with engine code
  // -20. The failure is lifted before the next calls, so their answer comes from the mark left on
  // the session and not from a lock that still fails.
  fixture_.env().FailAlways(FaultOp::kLock, kDosLockViolation);
  EXPECT_EQ(VIMSetSessionAttributes(session, 1, &item), 0xFFEC0002u);
  fixture_.env().ClearFaults();

  const VimStatus unusable = 0xFFEA0002u;
  VimAddress address{};
  VimAttrDesc administrator{2, sizeof address, &address};
  EXPECT_EQ(VIMGetEntityName(session, &address), unusable);
  EXPECT_EQ(VIMGetSessionAttributes(session, 1, &administrator), unusable);
  EXPECT_EQ(VIMSetSessionAttributes(session, 1, &item), unusable);
  // Closing is refused as well, and a second close gives the same status instead of 10, so the
  // handle stays in the table as unusable.
  EXPECT_EQ(VIMCloseSession(session), unusable);
  EXPECT_EQ(VIMCloseSession(session), unusable);

  // The program goes on: other sessions open, work and close.
  VimHandle other = Open("John Smith", "pw");
  EXPECT_EQ(VIMGetSessionAttributes(other, 1, &administrator), 0u);
  EXPECT_EQ(VIMCloseSession(other), 0u);
  // The old password still holds: the change never reached the file.
  VimHandle again = Open("Ann Brown", "pw");
  EXPECT_EQ(VIMCloseSession(again), 0u);
}

// Reading fails while the session is being opened. The engine's code is checked for its sign
// alone, so the test does not depend on which read failed first. Afterwards the target is cleared,
// no default session exists, and asking for the default one's name answers 18. The last open shows
// that the failed one left nothing in the way.
TEST_F(VimSessionTest, AnOpenInterruptedByAFatalErrorHandsNothingOut) {
  fixture_.env().FailAlways(FaultOp::kRead, kDosAccessDenied);
  VimHandle session = 0x1234;
  const VimStatus result = VIMOpenSession(path(), "Ann Brown", "pw", kVersion, kCodePage437, &session);
  fixture_.env().ClearFaults();
  EXPECT_EQ(VimStatusCode(result), 2) << std::hex << result;
  EXPECT_LT(VimEngineCode(result), 0);
  EXPECT_EQ(session, VIM_NO_HANDLE);
  EXPECT_EQ(OpenSessions().Default(), VIM_NO_HANDLE);
  VimAddress address{};
  EXPECT_EQ(VIMGetEntityName(VIM_NO_HANDLE, &address), St(18));
  VimHandle later = Open("Ann Brown", "pw");
  EXPECT_EQ(VIMCloseSession(later), 0u);
}

}  // namespace
}  // namespace po::vim
