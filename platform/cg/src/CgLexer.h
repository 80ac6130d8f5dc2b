#ifndef TOMO_PLATFORM_CG_CGLEXER_H
#define TOMO_PLATFORM_CG_CGLEXER_H

#include "CgDiagnostic.h"

#include <string>
#include <vector>

namespace tomo::cg {

enum class TokenKind { Identifier, IntLiteral, FloatLiteral, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  // Identifier or punctuation as written; for float literals the text without
  // its f/h suffix, so that it can be written into the generated code as is.
  std::string text;
  SourcePos pos;
};

// Splits a program text into tokens.  Comments are skipped; preprocessor
// lines and characters outside the language are errors.
class CgLexer {
 public:
  static std::vector<Token> tokenize(const std::string& source);

 private:
  explicit CgLexer(const std::string& source);

  bool skipSpaceOrComment();
  bool startsIdentifier() const;
  bool startsNumber() const;
  Token identifier();
  Token number();
  bool punctuation(Token& token);
  [[noreturn]] void rejectCharacter() const;

  // The character `ahead` places after the next one; '\0' past the end,
  // which no rule of the language accepts.
  char peek(size_t ahead = 0) const;
  size_t scanDigits(size_t from) const;
  // Position of the character `ahead` places on, within the current line.
  SourcePos positionAhead(size_t ahead) const;
  void advance(size_t count);

  const std::string& Source;
  size_t Offset = 0;
  SourcePos Pos;
};

}  // namespace tomo::cg

#endif
