#include "CgLexer.h"

#include <cctype>

namespace tomo::cg
{

std::vector<Token> CgLexer::tokenize(const std::string& src)
{
  std::vector<Token> tokens;
  size_t i = 0;
  SourcePos pos;
  auto advance = [&](size_t n) {
    for (size_t k = 0; k < n && i < src.size(); ++k, ++i)
    {
      if (src[i] == '\n')
      {
        ++pos.line;
        pos.column = 1;
      }
      else
        ++pos.column;
    }
  };
  auto isIdentChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };

  while (i < src.size())
  {
    const char c = src[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')
    {
      advance(1);
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/')
    {
      while (i < src.size() && src[i] != '\n')
        advance(1);
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*')
    {
      const SourcePos start = pos;
      const size_t end = src.find("*/", i + 2);
      if (end == std::string::npos)
        throw CompileError(start, "comment is not closed");
      advance(end + 2 - i);
      continue;
    }
    if (c == '#')
      throw CompileError(pos, "preprocessor directives are not supported");

    Token t;
    t.pos = pos;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
    {
      size_t j = i;
      while (j < src.size() && isIdentChar(src[j]))
        ++j;
      t.kind = TokenKind::Identifier;
      t.text = src.substr(i, j - i);
      advance(j - i);
      tokens.push_back(t);
      continue;
    }
    const bool startsNumber =
      std::isdigit(static_cast<unsigned char>(c)) ||
      (c == '.' && i + 1 < src.size() && std::isdigit(static_cast<unsigned char>(src[i + 1])));
    if (startsNumber)
    {
      if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X'))
        throw CompileError(pos, "hexadecimal literals are not supported");
      size_t j = i;
      bool isFloat = false;
      while (j < src.size() && std::isdigit(static_cast<unsigned char>(src[j])))
        ++j;
      if (j < src.size() && src[j] == '.')
      {
        isFloat = true;
        ++j;
        while (j < src.size() && std::isdigit(static_cast<unsigned char>(src[j])))
          ++j;
      }
      if (j < src.size() && (src[j] == 'e' || src[j] == 'E'))
      {
        size_t k = j + 1;
        if (k < src.size() && (src[k] == '+' || src[k] == '-'))
          ++k;
        if (k >= src.size() || !std::isdigit(static_cast<unsigned char>(src[k])))
        {
          SourcePos at = pos;
          at.column += static_cast<int>(j - i);
          throw CompileError(at, "exponent of a number has no digits");
        }
        while (k < src.size() && std::isdigit(static_cast<unsigned char>(src[k])))
          ++k;
        j = k;
        isFloat = true;
      }
      std::string text = src.substr(i, j - i);
      if (j < src.size() && (src[j] == 'f' || src[j] == 'F' || src[j] == 'h' || src[j] == 'H'))
      {
        isFloat = true;
        ++j;
      }
      if (j < src.size() && isIdentChar(src[j]))
      {
        SourcePos at = pos;
        at.column += static_cast<int>(j - i);
        throw CompileError(at, "unexpected character '" + std::string(1, src[j]) + "' in a number");
      }
      // The generated code needs a decimal point to read the literal as a float.
      if (isFloat && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
      t.kind = isFloat ? TokenKind::FloatLiteral : TokenKind::IntLiteral;
      t.text = text;
      advance(j - i);
      tokens.push_back(t);
      continue;
    }

    static const char* const twoChar[] = {"+=", "-=", "*=", "/=", "==", "!=", "<=", ">=", "&&", "||", "++", "--"};
    bool matched = false;
    for (const char* op : twoChar)
    {
      if (src.compare(i, 2, op) == 0)
      {
        t.kind = TokenKind::Punct;
        t.text = op;
        advance(2);
        matched = true;
        break;
      }
    }
    if (matched)
    {
      tokens.push_back(t);
      continue;
    }
    static const std::string oneChar = "(){}[],;:.+-*/=<>!?";
    if (oneChar.find(c) != std::string::npos)
    {
      t.kind = TokenKind::Punct;
      t.text = std::string(1, c);
      advance(1);
      tokens.push_back(t);
      continue;
    }
    if (std::isprint(static_cast<unsigned char>(c)))
      throw CompileError(pos, "'" + std::string(1, c) + "' is not supported");
    throw CompileError(pos, "unexpected character code " + std::to_string(static_cast<unsigned char>(c)));
  }
  Token end;
  end.kind = TokenKind::End;
  end.pos = pos;
  tokens.push_back(end);
  return tokens;
}

} // namespace tomo::cg
