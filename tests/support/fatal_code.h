#pragma once
// Runs a body that may raise a fatal engine error and gives the error's
// code, or 0 when the body ran through.

#include <functional>

#include "engine/base/engine_error.h"

namespace po::test {

inline EngineError FatalCode(const std::function<void()>& body) {
  try {
    body();
  } catch (const FatalEngineError& e) {
    return e.code();
  }
  return err::kOk;
}

}  // namespace po::test
