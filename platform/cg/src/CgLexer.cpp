#include "CgLexer.h"

#include <cctype>

namespace tomo::cg {
namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

CgLexer::CgLexer(const std::string& source) : Source(source) {}

std::vector<Token> CgLexer::tokenize(const std::string& source) {
  CgLexer lexer(source);
  std::vector<Token> tokens;
  while (lexer.Offset < source.size()) {
    if (lexer.skipSpaceOrComment()) continue;
    if (lexer.peek() == '#') throw CompileError(lexer.Pos, "preprocessor directives are not supported");
    Token token;
    if (lexer.startsIdentifier())
      token = lexer.identifier();
    else if (lexer.startsNumber())
      token = lexer.number();
    else if (!lexer.punctuation(token))
      lexer.rejectCharacter();
    tokens.push_back(token);
  }
  Token end;
  end.kind = TokenKind::End;
  end.pos = lexer.Pos;
  tokens.push_back(end);
  return tokens;
}

bool CgLexer::skipSpaceOrComment() {
  if (isSpace(peek())) {
    advance(1);
    return true;
  }
  if (peek() == '/' && peek(1) == '/') {
    while (Offset < Source.size() && Source[Offset] != '\n') advance(1);
    return true;
  }
  if (peek() == '/' && peek(1) == '*') {
    const size_t end = Source.find("*/", Offset + 2);
    if (end == std::string::npos) throw CompileError(Pos, "comment is not closed");
    advance(end + 2 - Offset);
    return true;
  }
  return false;
}

bool CgLexer::startsIdentifier() const {
  return std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_';
}

bool CgLexer::startsNumber() const { return isDigit(peek()) || (peek() == '.' && isDigit(peek(1))); }

Token CgLexer::identifier() {
  size_t length = 0;
  while (isIdentifierChar(peek(length))) ++length;
  Token token;
  token.kind = TokenKind::Identifier;
  token.pos = Pos;
  token.text = Source.substr(Offset, length);
  advance(length);
  return token;
}

// Decimal literals: digits, an optional fraction, an optional exponent and an
// optional f/h suffix.  Any of the last three makes the literal a float.
Token CgLexer::number() {
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X'))
    throw CompileError(Pos, "hexadecimal literals are not supported");
  bool isFloat = false;
  size_t length = scanDigits(0);
  if (peek(length) == '.') {
    isFloat = true;
    length = scanDigits(length + 1);
  }
  if (peek(length) == 'e' || peek(length) == 'E') {
    size_t exponent = length + 1;
    if (peek(exponent) == '+' || peek(exponent) == '-') ++exponent;
    if (!isDigit(peek(exponent)))
      throw CompileError(positionAhead(length), "exponent of a number has no digits");
    length = scanDigits(exponent);
    isFloat = true;
  }
  std::string text = Source.substr(Offset, length);
  const char suffix = peek(length);
  if (suffix == 'f' || suffix == 'F' || suffix == 'h' || suffix == 'H') {
    isFloat = true;
    ++length;
  }
  if (isIdentifierChar(peek(length)))
    throw CompileError(positionAhead(length),
                       "unexpected character '" + std::string(1, peek(length)) + "' in a number");
  // The generated code needs a decimal point to read the literal as a float.
  if (isFloat && text.find_first_of(".eE") == std::string::npos) text += ".0";
  Token token;
  token.kind = isFloat ? TokenKind::FloatLiteral : TokenKind::IntLiteral;
  token.pos = Pos;
  token.text = text;
  advance(length);
  return token;
}

bool CgLexer::punctuation(Token& token) {
  static const char* const twoChar[] = {
      "+=", "-=", "*=", "/=", "==", "!=", "<=", ">=", "&&", "||", "++", "--"};
  static const std::string oneChar = "(){}[],;:.+-*/=<>!?";
  token.kind = TokenKind::Punct;
  token.pos = Pos;
  for (const char* op : twoChar) {
    if (Source.compare(Offset, 2, op) == 0) {
      token.text = op;
      advance(2);
      return true;
    }
  }
  if (oneChar.find(peek()) == std::string::npos) return false;
  token.text = std::string(1, peek());
  advance(1);
  return true;
}

void CgLexer::rejectCharacter() const {
  const char c = peek();
  if (std::isprint(static_cast<unsigned char>(c)))
    throw CompileError(Pos, "'" + std::string(1, c) + "' is not supported");
  throw CompileError(Pos, "unexpected character code " + std::to_string(static_cast<unsigned char>(c)));
}

char CgLexer::peek(size_t ahead) const {
  const size_t at = Offset + ahead;
  return at < Source.size() ? Source[at] : '\0';
}

size_t CgLexer::scanDigits(size_t from) const {
  while (isDigit(peek(from))) ++from;
  return from;
}

SourcePos CgLexer::positionAhead(size_t ahead) const {
  SourcePos at = Pos;
  at.column += static_cast<int>(ahead);
  return at;
}

void CgLexer::advance(size_t count) {
  for (size_t k = 0; k < count && Offset < Source.size(); ++k, ++Offset) {
    if (Source[Offset] == '\n') {
      ++Pos.line;
      Pos.column = 1;
    } else
      ++Pos.column;
  }
}

}  // namespace tomo::cg
