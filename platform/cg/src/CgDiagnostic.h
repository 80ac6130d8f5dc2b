#ifndef TOMO_PLATFORM_CG_CGDIAGNOSTIC_H
#define TOMO_PLATFORM_CG_CGDIAGNOSTIC_H

#include <stdexcept>
#include <string>

namespace tomo::cg {

// A place in the program text, both counted from 1.
struct SourcePos {
  int line = 1;
  int column = 1;
};

// The first problem found in a program: compilation stops there, so that
// nothing the subset does not cover is silently left out of the result.
class CompileError : public std::runtime_error {
 public:
  CompileError(SourcePos pos, const std::string& message)
      : std::runtime_error(message), Pos(pos), HasPos(true) {}
  // A problem of the program as a whole (no entry function, bad options).
  explicit CompileError(const std::string& message) : std::runtime_error(message), HasPos(false) {}

  // The listing line, e.g. "(1) : error at column 57: 'while' is not supported".
  std::string listing() const {
    if (!HasPos) return std::string("(0) : error: ") + what();
    return "(" + std::to_string(Pos.line) + ") : error at column " + std::to_string(Pos.column) + ": " +
           what();
  }

  SourcePos Pos;
  bool HasPos;
};

}  // namespace tomo::cg

#endif
