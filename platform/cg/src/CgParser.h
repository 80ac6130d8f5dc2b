#ifndef TOMO_PLATFORM_CG_CGPARSER_H
#define TOMO_PLATFORM_CG_CGPARSER_H

#include "CgAst.h"
#include "CgLexer.h"

namespace tomo::cg {

// Recursive-descent parser of the supported Cg subset.  Constructs of Cg
// outside the subset are rejected by name ("'while' is not supported") at the
// place they appear.
class CgParser {
 public:
  explicit CgParser(std::vector<Token> tokens);
  TranslationUnit parseTranslationUnit();

 private:
  const Token& peek(size_t ahead = 0) const;
  Token take();
  bool isPunct(const char* p, size_t ahead = 0) const;
  bool isWord(const char* w, size_t ahead = 0) const;
  Token expectPunct(const char* p, const char* context);
  Token expectIdentifier(const char* context);
  [[noreturn]] void unexpected(const Token& t, const std::string& expected) const;
  void rejectUnsupportedWord(const Token& t) const;
  bool startsType(size_t ahead = 0) const;
  Type parseType();

  Function parseFunction();
  Param parseParam();
  std::unique_ptr<Stmt> parseStatement();
  std::unique_ptr<Stmt> parseBlock();
  std::unique_ptr<Stmt> parseDeclaration(bool requireSemicolon);

  std::unique_ptr<Expr> parseExpression();
  std::unique_ptr<Expr> parseAssignment();
  std::unique_ptr<Expr> parseConditional();
  std::unique_ptr<Expr> parseBinary(int level);
  std::unique_ptr<Expr> parseUnary();
  std::unique_ptr<Expr> parsePostfix();
  std::unique_ptr<Expr> parsePrimary();
  std::vector<std::unique_ptr<Expr>> parseArguments();

  std::vector<Token> Tokens;
  size_t Next = 0;
};

}  // namespace tomo::cg

#endif
