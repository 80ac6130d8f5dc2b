#include "CgParser.h"

#include <algorithm>
#include <cstring>

namespace tomo::cg {

namespace {

// Words of Cg (or of C, which Cg reserves) that the subset does not handle.
const char* const UnsupportedWords[] = {
    "while",         "do",      "switch",   "case",     "default",   "struct",    "typedef",   "goto",
    "static",        "extern",  "register", "volatile", "packed",    "interface", "technique", "pass",
    "sampler_state", "asm",     "class",    "template", "typename",  "operator",  "union",     "enum",
    "unsigned",      "signed",  "long",     "short",    "char",      "sizeof",    "this",      "new",
    "delete",        "try",     "catch",    "throw",    "namespace", "using",     "public",    "private",
    "protected",     "virtual", "friend",   "inline",   "compile",   "emit"};

bool isUnsupportedWord(const std::string& w) {
  return std::any_of(std::begin(UnsupportedWords), std::end(UnsupportedWords),
                     [&](const char* u) { return w == u; });
}

std::unique_ptr<Expr> makeExpr(Expr::Kind kind, SourcePos pos, std::string text = {}) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->pos = pos;
  e->start = pos;
  e->text = std::move(text);
  return e;
}

std::string describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::End:
      return "the end of the program";
    case TokenKind::Identifier:
      return "'" + t.text + "'";
    case TokenKind::IntLiteral:
    case TokenKind::FloatLiteral:
      return "number '" + t.text + "'";
    case TokenKind::Punct:
      return "'" + t.text + "'";
  }
  return "'" + t.text + "'";
}

}  // namespace

CgParser::CgParser(std::vector<Token> tokens) : Tokens(std::move(tokens)) {}

const Token& CgParser::peek(size_t ahead) const {
  const size_t i = std::min(Next + ahead, Tokens.size() - 1);
  return Tokens[i];
}

Token CgParser::take() {
  Token t = peek();
  if (Next < Tokens.size() - 1) ++Next;
  return t;
}

bool CgParser::isPunct(const char* p, size_t ahead) const {
  const Token& t = peek(ahead);
  return t.kind == TokenKind::Punct && t.text == p;
}

bool CgParser::isWord(const char* w, size_t ahead) const {
  const Token& t = peek(ahead);
  return t.kind == TokenKind::Identifier && t.text == w;
}

void CgParser::unexpected(const Token& t, const std::string& expected) const {
  rejectUnsupportedWord(t);
  throw CompileError(t.pos, "syntax error: unexpected " + describe(t) + ", expecting " + expected);
}

void CgParser::rejectUnsupportedWord(const Token& t) const {
  if (t.kind != TokenKind::Identifier) return;
  if (isUnsupportedWord(t.text)) throw CompileError(t.pos, "'" + t.text + "' is not supported");
  if (isUnsupportedTypeWord(t.text)) throw CompileError(t.pos, "type '" + t.text + "' is not supported");
}

Token CgParser::expectPunct(const char* p, const char* context) {
  if (!isPunct(p))
    unexpected(peek(),
               std::string("'") + p + "'" + (context[0] ? std::string(" ") + context : std::string()));
  return take();
}

Token CgParser::expectIdentifier(const char* context) {
  const Token& t = peek();
  if (t.kind != TokenKind::Identifier) unexpected(t, context);
  rejectUnsupportedWord(t);
  Type dummy;
  if (typeFromKeyword(t.text, dummy))
    throw CompileError(t.pos, "syntax error: type name '" + t.text + "' used as " + context);
  return take();
}

bool CgParser::startsType(size_t ahead) const {
  const Token& t = peek(ahead);
  Type dummy;
  return t.kind == TokenKind::Identifier && typeFromKeyword(t.text, dummy);
}

Type CgParser::parseType() {
  const Token& t = peek();
  Type type;
  if (t.kind != TokenKind::Identifier || !typeFromKeyword(t.text, type)) unexpected(t, "a type name");
  take();
  return type;
}

TranslationUnit CgParser::parseTranslationUnit() {
  TranslationUnit unit;
  while (peek().kind != TokenKind::End) unit.functions.push_back(parseFunction());
  return unit;
}

Function CgParser::parseFunction() {
  Function f;
  const Token& first = peek();
  if (first.kind == TokenKind::Identifier && (first.text == "uniform" || first.text == "const"))
    throw CompileError(first.pos, "global variables are not supported; declare '" + first.text +
                                      "' parameters on the entry function");
  f.returnType = parseType();
  const Token name = expectIdentifier("a function name");
  f.name = name.text;
  f.pos = name.pos;
  if (!isPunct("(")) {
    if (isPunct(";") || isPunct("=") || isPunct(","))
      throw CompileError(name.pos, "global variables are not supported");
    unexpected(peek(), "'(' after the function name");
  }
  take();
  if (isWord("void") && isPunct(")", 1)) take();
  if (!isPunct(")")) {
    for (;;) {
      f.params.push_back(parseParam());
      if (isPunct(",")) {
        take();
        continue;
      }
      break;
    }
  }
  expectPunct(")", "after the parameters");
  if (isPunct(":")) {
    take();
    const Token sem = expectIdentifier("a semantic");
    f.returnSemantic = sem.text;
    f.returnSemanticPos = sem.pos;
  }
  if (isPunct(";")) {
    take();
    return f;
  }
  if (!isPunct("{")) unexpected(peek(), "'{' or ';' after the function header");
  f.body = parseBlock();
  return f;
}

Param CgParser::parseParam() {
  Param p;
  bool sawDirection = false;
  for (;;) {
    const Token& t = peek();
    if (t.kind != TokenKind::Identifier) break;
    if (t.text == "in" || t.text == "out" || t.text == "inout") {
      if (sawDirection) throw CompileError(t.pos, "more than one of in, out and inout on a parameter");
      sawDirection = true;
      p.qualifier = t.text == "in"    ? ParamQualifier::In
                    : t.text == "out" ? ParamQualifier::Out
                                      : ParamQualifier::InOut;
      take();
    } else if (t.text == "uniform") {
      p.uniform = true;
      take();
    } else if (t.text == "const") {
      p.isConst = true;
      take();
    } else
      break;
  }
  p.type = parseType();
  if (p.type.isVoid()) throw CompileError(peek().pos, "a parameter cannot be void");
  const Token name = expectIdentifier("a parameter name");
  p.name = name.text;
  p.pos = name.pos;
  if (isPunct("[")) throw CompileError(peek().pos, "array parameters are not supported");
  if (isPunct(":")) {
    take();
    const Token sem = expectIdentifier("a semantic");
    p.semantic = sem.text;
    p.semanticPos = sem.pos;
  }
  if (isPunct("=")) throw CompileError(peek().pos, "default values of parameters are not supported");
  return p;
}

std::unique_ptr<Stmt> CgParser::parseBlock() {
  auto block = std::make_unique<Stmt>();
  block->kind = Stmt::Kind::Block;
  block->pos = expectPunct("{", "").pos;
  while (!isPunct("}")) {
    if (peek().kind == TokenKind::End) unexpected(peek(), "'}' to close the block");
    block->children.push_back(parseStatement());
  }
  take();
  return block;
}

std::unique_ptr<Stmt> CgParser::parseDeclaration(bool requireSemicolon) {
  auto s = std::make_unique<Stmt>();
  s->kind = Stmt::Kind::Declaration;
  s->pos = peek().pos;
  if (isWord("const")) {
    s->isConst = true;
    take();
  }
  if (isWord("uniform") || isWord("static"))
    throw CompileError(peek().pos, "'" + peek().text + "' is not supported on a local variable");
  s->declType = parseType();
  if (s->declType.isVoid()) throw CompileError(s->pos, "a variable cannot be void");
  for (;;) {
    Declarator d;
    const Token name = expectIdentifier("a variable name");
    d.name = name.text;
    d.pos = name.pos;
    if (isPunct("[")) throw CompileError(peek().pos, "arrays are not supported");
    if (isPunct(":")) throw CompileError(peek().pos, "semantics on local variables are not supported");
    if (isPunct("=")) {
      take();
      if (isPunct("{")) throw CompileError(peek().pos, "initializer lists are not supported");
      d.init = parseAssignment();
    }
    s->declarators.push_back(std::move(d));
    if (isPunct(",")) {
      take();
      continue;
    }
    break;
  }
  if (requireSemicolon) expectPunct(";", "after the declaration");
  return s;
}

std::unique_ptr<Stmt> CgParser::parseStatement() {
  const Token& t = peek();
  auto s = std::make_unique<Stmt>();
  s->pos = t.pos;
  if (isPunct("{")) return parseBlock();
  if (isPunct(";")) {
    take();
    s->kind = Stmt::Kind::Empty;
    return s;
  }
  if (t.kind == TokenKind::Identifier) {
    rejectUnsupportedWord(t);
    if (t.text == "if") {
      take();
      s->kind = Stmt::Kind::If;
      expectPunct("(", "after 'if'");
      s->expr = parseExpression();
      expectPunct(")", "after the condition");
      s->children.push_back(parseStatement());
      if (isWord("else")) {
        take();
        s->children.push_back(parseStatement());
      }
      return s;
    }
    if (t.text == "for") {
      take();
      s->kind = Stmt::Kind::For;
      expectPunct("(", "after 'for'");
      if (isPunct(";"))
        take();
      else if (startsType() || isWord("const")) {
        s->init = parseDeclaration(false);
        expectPunct(";", "after the loop initialisation");
      } else {
        auto init = std::make_unique<Stmt>();
        init->kind = Stmt::Kind::Expression;
        init->pos = peek().pos;
        init->expr = parseExpression();
        s->init = std::move(init);
        expectPunct(";", "after the loop initialisation");
      }
      if (!isPunct(";")) s->expr = parseExpression();
      expectPunct(";", "after the loop condition");
      if (!isPunct(")")) s->step = parseExpression();
      expectPunct(")", "after the loop step");
      s->children.push_back(parseStatement());
      return s;
    }
    if (t.text == "else") throw CompileError(t.pos, "syntax error: 'else' without 'if'");
    if (t.text == "return") {
      take();
      s->kind = Stmt::Kind::Return;
      if (!isPunct(";")) s->expr = parseExpression();
      expectPunct(";", "after the return value");
      return s;
    }
    if (t.text == "break" || t.text == "continue" || t.text == "discard") {
      s->kind = t.text == "break"      ? Stmt::Kind::Break
                : t.text == "continue" ? Stmt::Kind::Continue
                                       : Stmt::Kind::Discard;
      take();
      expectPunct(";", "");
      return s;
    }
    if (t.text == "const" || (startsType() && peek(1).kind == TokenKind::Identifier))
      return parseDeclaration(true);
  }
  s->kind = Stmt::Kind::Expression;
  s->expr = parseExpression();
  expectPunct(";", "after the expression");
  return s;
}

std::unique_ptr<Expr> CgParser::parseExpression() {
  auto e = parseAssignment();
  if (isPunct(",")) throw CompileError(peek().pos, "the comma operator is not supported");
  return e;
}

std::unique_ptr<Expr> CgParser::parseAssignment() {
  auto lhs = parseConditional();
  static const char* const ops[] = {"=", "+=", "-=", "*=", "/="};
  for (const char* op : ops) {
    if (isPunct(op)) {
      const Token t = take();
      auto e = makeExpr(Expr::Kind::Assign, t.pos, op);
      e->start = lhs->start;
      e->operands.push_back(std::move(lhs));
      e->operands.push_back(parseAssignment());
      return e;
    }
  }
  return lhs;
}

std::unique_ptr<Expr> CgParser::parseConditional() {
  auto cond = parseBinary(0);
  if (!isPunct("?")) return cond;
  const Token q = take();
  auto e = makeExpr(Expr::Kind::Conditional, q.pos);
  e->start = cond->start;
  e->operands.push_back(std::move(cond));
  e->operands.push_back(parseAssignment());
  expectPunct(":", "in the conditional expression");
  e->operands.push_back(parseConditional());
  return e;
}

std::unique_ptr<Expr> CgParser::parseBinary(int level) {
  static const std::vector<std::vector<const char*>> levels = {
      {"||"}, {"&&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"+", "-"}, {"*", "/"}};
  if (level >= static_cast<int>(levels.size())) return parseUnary();
  auto lhs = parseBinary(level + 1);
  for (;;) {
    const char* found = nullptr;
    for (const char* op : levels[level])
      if (isPunct(op)) found = op;
    if (!found) return lhs;
    const Token t = take();
    auto e = makeExpr(Expr::Kind::Binary, t.pos, found);
    e->start = lhs->start;
    e->operands.push_back(std::move(lhs));
    e->operands.push_back(parseBinary(level + 1));
    lhs = std::move(e);
  }
}

std::unique_ptr<Expr> CgParser::parseUnary() {
  if (isPunct("-") || isPunct("+") || isPunct("!")) {
    const Token t = take();
    auto e = makeExpr(Expr::Kind::Unary, t.pos, t.text);
    e->operands.push_back(parseUnary());
    return e;
  }
  if (isPunct("++") || isPunct("--")) {
    const Token t = take();
    auto e = makeExpr(Expr::Kind::PreIncDec, t.pos, t.text);
    e->operands.push_back(parseUnary());
    return e;
  }
  if (isPunct("(") && startsType(1) && isPunct(")", 2))
    throw CompileError(peek().pos,
                       "casts are not supported; write a constructor such as " + peek(1).text + "(...)");
  return parsePostfix();
}

std::unique_ptr<Expr> CgParser::parsePostfix() {
  auto e = parsePrimary();
  for (;;) {
    if (isPunct(".")) {
      take();
      const Token& m = peek();
      if (m.kind != TokenKind::Identifier) unexpected(m, "a swizzle after '.'");
      take();
      auto member = makeExpr(Expr::Kind::Member, m.pos, m.text);
      member->start = e->start;
      member->operands.push_back(std::move(e));
      e = std::move(member);
    } else if (isPunct("[")) {
      const Token t = take();
      auto index = makeExpr(Expr::Kind::Index, t.pos);
      index->start = e->start;
      index->operands.push_back(std::move(e));
      index->operands.push_back(parseExpression());
      expectPunct("]", "after the index");
      e = std::move(index);
    } else if (isPunct("++") || isPunct("--")) {
      const Token t = take();
      auto inc = makeExpr(Expr::Kind::PostIncDec, t.pos, t.text);
      inc->start = e->start;
      inc->operands.push_back(std::move(e));
      e = std::move(inc);
    } else if (isPunct("("))
      throw CompileError(peek().pos, "only named functions can be called");
    else
      return e;
  }
}

std::vector<std::unique_ptr<Expr>> CgParser::parseArguments() {
  std::vector<std::unique_ptr<Expr>> args;
  expectPunct("(", "");
  if (isPunct(")")) {
    take();
    return args;
  }
  for (;;) {
    args.push_back(parseAssignment());
    if (isPunct(",")) {
      take();
      continue;
    }
    expectPunct(")", "or ',' in the argument list");
    return args;
  }
}

std::unique_ptr<Expr> CgParser::parsePrimary() {
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::IntLiteral:
      take();
      return makeExpr(Expr::Kind::IntLiteral, t.pos, t.text);
    case TokenKind::FloatLiteral:
      take();
      return makeExpr(Expr::Kind::FloatLiteral, t.pos, t.text);
    case TokenKind::Identifier: {
      rejectUnsupportedWord(t);
      if (t.text == "true" || t.text == "false") {
        const Token b = take();
        return makeExpr(Expr::Kind::BoolLiteral, b.pos, b.text);
      }
      Type ctorType;
      if (typeFromKeyword(t.text, ctorType)) {
        const Token typeTok = take();
        if (!isPunct("(")) unexpected(peek(), "'(' after the type name " + typeTok.text + " (a constructor)");
        if (ctorType.isVoid() || ctorType.isSampler())
          throw CompileError(typeTok.pos, "type '" + typeTok.text + "' cannot be constructed");
        auto e = makeExpr(Expr::Kind::Construct, typeTok.pos, typeTok.text);
        e->constructedType = ctorType;
        e->operands = parseArguments();
        return e;
      }
      static const char* const statementWords[] = {"if",      "else", "for", "return", "break",   "continue",
                                                   "discard", "in",   "out", "inout",  "uniform", "const"};
      for (const char* w : statementWords)
        if (t.text == w) unexpected(t, "an expression");
      const Token id = take();
      if (isPunct("(")) {
        auto e = makeExpr(Expr::Kind::Call, id.pos, id.text);
        e->operands = parseArguments();
        return e;
      }
      return makeExpr(Expr::Kind::Identifier, id.pos, id.text);
    }
    case TokenKind::Punct:
      if (t.text == "(") {
        const SourcePos open = take().pos;
        auto e = parseExpression();
        e->start = open;
        expectPunct(")", "to close the parenthesis");
        return e;
      }
      if (t.text == "{") throw CompileError(t.pos, "initializer lists are not supported");
      break;
    case TokenKind::End:
      break;
  }
  unexpected(t, "an expression");
}

}  // namespace tomo::cg
