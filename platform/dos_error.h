#pragma once
// DOS error numbers, as the engine's retry loops and the error log see them.
// The POSIX environment maps errno onto these so that logs read the same on
// every station.

#include <cstdint>

namespace po {

using DosError = std::uint16_t;

inline constexpr DosError kDosOk = 0;
inline constexpr DosError kDosInvalidFunction = 1;
inline constexpr DosError kDosFileNotFound = 2;
inline constexpr DosError kDosPathNotFound = 3;
inline constexpr DosError kDosTooManyOpenFiles = 4;
inline constexpr DosError kDosAccessDenied = 5;
inline constexpr DosError kDosInvalidHandle = 6;
inline constexpr DosError kDosOutOfMemory = 8;
inline constexpr DosError kDosInvalidDrive = 15;
inline constexpr DosError kDosWriteFault = 29;
inline constexpr DosError kDosReadFault = 30;
inline constexpr DosError kDosGeneralFailure = 31;
inline constexpr DosError kDosSharingViolation = 32;
inline constexpr DosError kDosLockViolation = 33;
inline constexpr DosError kDosDiskFull = 39;
inline constexpr DosError kDosFileExists = 80;
inline constexpr DosError kDosInvalidParameter = 87;

// Maps a POSIX errno value to the DOS error a DOS share would have given.
DosError DosErrorFromErrno(int err);

}  // namespace po
