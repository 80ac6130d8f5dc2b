#ifndef TOMO_PLATFORM_CG_CGLEXER_H
#define TOMO_PLATFORM_CG_CGLEXER_H

#include "CgDiagnostic.h"

#include <string>
#include <vector>

namespace tomo::cg
{

enum class TokenKind
{
  Identifier,
  IntLiteral,
  FloatLiteral,
  Punct,
  End
};

struct Token
{
  TokenKind kind = TokenKind::End;
  // Identifier or punctuation as written; for float literals the text without
  // its f/h suffix, so that it can be written into the generated code as is.
  std::string text;
  SourcePos pos;
};

// Splits a program text into tokens.  Comments are skipped; preprocessor
// lines and characters outside the language are errors.
class CgLexer
{
public:
  static std::vector<Token> tokenize(const std::string& source);
};

} // namespace tomo::cg

#endif
