#ifndef TOMO_PLATFORM_CG_CGAST_H
#define TOMO_PLATFORM_CG_CGAST_H

#include "CgDiagnostic.h"
#include "CgType.h"

#include <memory>
#include <string>
#include <vector>

namespace tomo::cg {

struct Expr {
  enum class Kind {
    IntLiteral,
    FloatLiteral,
    BoolLiteral,
    Identifier,
    Unary,   // text: "-", "+", "!"
    Binary,  // text: the operator
    Assign,  // text: "=", "+=", ...
    Conditional,
    Call,       // text: function name
    Construct,  // constructedType
    Member,     // text: the swizzle
    Index,
    PreIncDec,  // text: "++" or "--"
    PostIncDec
  };

  Kind kind;
  SourcePos pos;    // the operator, name or literal the node stands for
  SourcePos start;  // the first character of the whole expression
  std::string text;
  Type constructedType;
  std::vector<std::unique_ptr<Expr>> operands;
};

struct Declarator {
  std::string name;
  SourcePos pos;
  std::unique_ptr<Expr> init;
};

struct Stmt {
  enum class Kind { Block, Declaration, Expression, If, For, Return, Break, Continue, Discard, Empty };

  Kind kind;
  SourcePos pos;
  // Declaration
  Type declType;
  bool isConst = false;
  std::vector<Declarator> declarators;
  // Expression, Return, If/For condition
  std::unique_ptr<Expr> expr;
  // For: init statement and step expression
  std::unique_ptr<Stmt> init;
  std::unique_ptr<Expr> step;
  // Block children; If: then [, else]; For: body
  std::vector<std::unique_ptr<Stmt>> children;
};

enum class ParamQualifier { In, Out, InOut };

struct Param {
  std::string name;
  SourcePos pos;
  Type type;
  ParamQualifier qualifier = ParamQualifier::In;
  bool uniform = false;
  bool isConst = false;
  std::string semantic;  // as written, empty when none
  SourcePos semanticPos;
};

struct Function {
  std::string name;
  SourcePos pos;
  Type returnType;
  std::string returnSemantic;
  SourcePos returnSemanticPos;
  std::vector<Param> params;
  std::unique_ptr<Stmt> body;  // null for a prototype
};

struct TranslationUnit {
  std::vector<Function> functions;
};

}  // namespace tomo::cg

#endif
