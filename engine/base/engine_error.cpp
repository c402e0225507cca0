/*
 * Holds one process-wide hook for each kind of error report and raises the engine's errors. A
 * fatal error calls its hook and then throws; a reported one calls its hook and returns. The I/O
 * hook is only stored here and handed out on request.
 */
#include "engine/base/engine_error.h"

#include <string>

namespace po {
namespace {
FatalHook g_fatal_hook = nullptr;
ErrorHook g_error_hook = nullptr;
IoErrorHook g_io_error_hook = nullptr;
}  // namespace

FatalEngineError::FatalEngineError(EngineError code)
    : std::runtime_error("fatal engine error " + std::to_string(code)), code_(code) {}

FatalHook SetFatalHook(FatalHook hook) { return g_fatal_hook = hook; }
ErrorHook SetErrorHook(ErrorHook hook) { return g_error_hook = hook; }
IoErrorHook SetIoErrorHook(IoErrorHook hook) { return g_io_error_hook = hook; }
IoErrorHook CurrentIoErrorHook() { return g_io_error_hook; }

void RaiseFatal(EngineError code) {
  // A hook that returns does not stop the error: the throw still follows.
  if (g_fatal_hook != nullptr) g_fatal_hook(code, 0, 0, 0);
  throw FatalEngineError(code);
}

void ReportError(EngineError code) {
  if (g_error_hook != nullptr) g_error_hook(code);
}

void RaiseOutOfMemory() { RaiseFatal(err::kOutOfMemory); }

}  // namespace po
