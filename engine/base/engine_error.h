#pragma once
// Engine result codes and the engine-wide error frame.
//
// Engine operations return a signed 16-bit EngineError: 0 for success, -1 to
// -51 for failures. Fatal errors do not return: RaiseFatal calls the fatal
// hook and then throws FatalEngineError, which each program's main catches
// to exit with the code's low 8 bits (and the VIM call frame catches to turn
// into a status). Destructors never see it half-way through a file change:
// an unwound update drops its dirty pages.

#include <cstdint>
#include <stdexcept>

namespace po {

using EngineError = std::int16_t;

namespace err {
inline constexpr EngineError kOk = 0;
inline constexpr EngineError kFailure = -1;           // general engine failure
inline constexpr EngineError kFull = -2;              // collection at its maximum count
inline constexpr EngineError kNoDiskSpace = -3;
inline constexpr EngineError kInvalidFile = -4;
inline constexpr EngineError kOutOfMemory = -5;
inline constexpr EngineError kWrongPassword = -6;
inline constexpr EngineError kMustChangePassword = -7;
inline constexpr EngineError kPasswordExpired = -8;
inline constexpr EngineError kNotLoggedIn = -9;
inline constexpr EngineError kMailboxLocked = -10;
inline constexpr EngineError kPasswordTooShort = -11;
inline constexpr EngineError kMessageUnreadable = -12;
inline constexpr EngineError kPermissionDenied = -13;
inline constexpr EngineError kUnknownUser = -14;
inline constexpr EngineError kCantOpenDatabase = -15;
inline constexpr EngineError kNoContent = -16;
inline constexpr EngineError kUnknownSegment = -17;
inline constexpr EngineError kKeyIntoItself = -18;    // reported, not fatal
inline constexpr EngineError kSeekFailed = -19;       // fatal
inline constexpr EngineError kLockFailed = -20;       // fatal
inline constexpr EngineError kUnlockFailed = -21;     // fatal
inline constexpr EngineError kInvalidSession = -22;   // fatal
inline constexpr EngineError kSessionMismatch = -23;
inline constexpr EngineError kNoSpaceForPage = -24;   // fatal
inline constexpr EngineError kNoFreeBuffer = -25;     // fatal
inline constexpr EngineError kWriteOutsideUpdate = -26;  // fatal
inline constexpr EngineError kBadRecordId = -27;      // fatal
inline constexpr EngineError kUpdateBegunTwice = -28; // fatal
inline constexpr EngineError kUpdateEndedTwice = -29; // fatal
inline constexpr EngineError kProgramTooOld = -30;    // fatal
inline constexpr EngineError kBadFormatLevel = -31;   // reported
inline constexpr EngineError kMailboxMissing = -32;
inline constexpr EngineError kRemoteLogin = -33;      // reported
inline constexpr EngineError kFileTooLarge = -34;     // fatal
inline constexpr EngineError kBlockIndexRange = -35;  // fatal
inline constexpr EngineError kReadPastEnd = -36;      // fatal
inline constexpr EngineError kDuplicateName = -37;
inline constexpr EngineError kNoPageCache = -39;
inline constexpr EngineError kForeignBuffer = -40;
inline constexpr EngineError kTooLong = -41;
inline constexpr EngineError kPostOfficeParticipant = -42;
inline constexpr EngineError kTooManyRemoteUsers = -43;
inline constexpr EngineError kTooManyPostOffices = -44;
inline constexpr EngineError kCantCreateFolder = -45;
inline constexpr EngineError kArchiveDamaged = -46;
inline constexpr EngineError kArchiveFull = -47;
inline constexpr EngineError kNetworkFault = -48;
inline constexpr EngineError kShutDown = -49;
inline constexpr EngineError kInvalidRecipient = -50;
inline constexpr EngineError kVersionMismatch = -51;
}  // namespace err

// What a fatal engine error throws. Only RaiseFatal throws it.
class FatalEngineError : public std::runtime_error {
 public:
  explicit FatalEngineError(EngineError code);
  EngineError code() const { return code_; }
  // The exit status a program ends with: the code's low 8 bits.
  int ExitStatus() const { return static_cast<std::uint8_t>(code_); }

 private:
  EngineError code_;
};

using FatalHook = void (*)(std::int16_t code, std::int16_t, std::int16_t, std::int16_t);
using ErrorHook = void (*)(std::int16_t code);
// (file offset, operation 0 write / 1 read / 2 verify, severity, tries, file name)
using IoErrorHook = void (*)(std::int32_t offset, std::int16_t operation, std::int16_t severity,
                             std::int16_t tries, const char* file_name);

// Each setter stores the hook (null removes it) and returns what it stored.
FatalHook SetFatalHook(FatalHook hook);
ErrorHook SetErrorHook(ErrorHook hook);
IoErrorHook SetIoErrorHook(IoErrorHook hook);
IoErrorHook CurrentIoErrorHook();

// Calls the fatal hook with (code, 0, 0, 0) when one is installed, then
// throws FatalEngineError. Never returns.
[[noreturn]] void RaiseFatal(EngineError code);
// Calls the error hook with the code when one is installed, and returns.
void ReportError(EngineError code);
// Raises the fatal -5.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace po
