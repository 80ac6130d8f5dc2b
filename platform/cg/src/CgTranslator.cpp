#include "CgTranslator.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace tomo::cg {

std::string mangleIdentifier(const std::string& name) {
  std::string out = "cg_";
  for (char c : name) {
    if (c == '_')
      out += "0_";
    else
      out += c;
  }
  return out;
}

namespace {

struct Value {
  Type type;
  // Compound expressions are stored with their own parentheses, so callers can append a swizzle or
  // an index, or put an operator beside the text, without thinking about precedence.
  std::string code;
  // True for something that names storage, even if it is read-only; writable then tells whether it
  // may be changed. Keeping the two apart lets assign() give the specific reason why a constant or
  // a uniform is rejected.
  bool lvalue = false;
  bool writable = false;
  // Set for a bare integer literal and lost as soon as an operator is applied. It lets 2 be
  // written as 2.0 where a float is wanted, and lets index() check a constant index.
  bool intLiteral = false;
};

struct Symbol {
  Type type;
  std::string glsl;
  bool writable = true;
  // Full error text shown when the name is assigned; it is read just for symbols with writable set
  // to false.
  std::string readOnlyReason;
};

struct FunctionEntry {
  // The first appearance in the source, used for overload matching; it is the same object as the
  // definition when the function had no earlier declaration.
  const Function* decl = nullptr;
  // The appearance with a body, or null while none has been found. A call to a function where this
  // stays null is an error.
  const Function* definition = nullptr;
};

// Fixed-function variable that a semantic reads or writes.
struct SemanticBinding {
  std::string canonical;  // e.g. "TEXCOORD3"
  CGresource base = CG_UNDEFINED;
  unsigned long index = 0;
  std::string input;  // GLSL expression read for an input, empty if not an input here
  int inputSize = 4;
  std::string output;  // GLSL variable written for an output, empty if not an output here
  bool scalarOutput = false;
  std::string outputConversion;  // GLSL constructor the value is written through, e.g. "int"
  // GLSL extensions of which the variable needs one, none for none: each is
  // enabled, and a driver warns of those it lacks (the program compiles
  // where it has one of them).
  std::vector<std::string> extensions;
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const char* qualifierName(ParamQualifier q) {
  switch (q) {
    case ParamQualifier::In:
      return "in";
    case ParamQualifier::Out:
      return "out";
    case ParamQualifier::InOut:
      return "inout";
  }
  return "in";
}

std::string floatLiteralOf(const Value& v) { return v.code + ".0"; }

// The built-in functions of the subset, by family.  Names not in a table
// (nor "mul") are unknown functions.
struct TextureBuiltin {
  const char* cg;
  SamplerKind sampler;
  int coordinateSize;
  int projectiveSize;  // the other accepted coordinate size, 0 if none
  const char* glsl;
};

const TextureBuiltin textureBuiltins[] = {
    {"tex1D", SamplerKind::Sampler1D, 1, 0, "texture1D"},
    {"tex1Dproj", SamplerKind::Sampler1D, 2, 4, "texture1DProj"},
    {"tex2D", SamplerKind::Sampler2D, 2, 0, "texture2D"},
    {"tex2Dproj", SamplerKind::Sampler2D, 3, 4, "texture2DProj"},
    {"texRECT", SamplerKind::SamplerRect, 2, 0, "texture2DRect"},
    {"texRECTproj", SamplerKind::SamplerRect, 3, 4, "texture2DRectProj"},
    {"tex3D", SamplerKind::Sampler3D, 3, 0, "texture3D"},
    {"tex3Dproj", SamplerKind::Sampler3D, 4, 0, "texture3DProj"},
    {"tex1DARRAY", SamplerKind::Sampler1DArray, 2, 0, "texture1DArray"},
    {"tex2DARRAY", SamplerKind::Sampler2DArray, 3, 0, "texture2DArray"},
};

// Functions applied to each component.
struct ComponentwiseBuiltin {
  const char* cg;
  size_t arguments;
  const char* glsl;
  const char* trailingArguments;  // constant arguments the GLSL form adds
};

const ComponentwiseBuiltin componentwiseBuiltins[] = {
    {"abs", 1, "abs", ""},           {"sqrt", 1, "sqrt", ""},
    {"rsqrt", 1, "inversesqrt", ""}, {"floor", 1, "floor", ""},
    {"ceil", 1, "ceil", ""},         {"frac", 1, "fract", ""},
    {"sin", 1, "sin", ""},           {"cos", 1, "cos", ""},
    {"tan", 1, "tan", ""},           {"asin", 1, "asin", ""},
    {"acos", 1, "acos", ""},         {"atan", 1, "atan", ""},
    {"exp", 1, "exp", ""},           {"exp2", 1, "exp2", ""},
    {"log", 1, "log", ""},           {"log2", 1, "log2", ""},
    {"sign", 1, "sign", ""},         {"radians", 1, "radians", ""},
    {"degrees", 1, "degrees", ""},   {"saturate", 1, "clamp", ", 0.0, 1.0"},
    {"min", 2, "min", ""},           {"max", 2, "max", ""},
    {"pow", 2, "pow", ""},           {"step", 2, "step", ""},
    {"atan2", 2, "atan", ""},        {"lerp", 3, "mix", ""},
    {"clamp", 3, "clamp", ""},       {"smoothstep", 3, "smoothstep", ""},
};

// Functions of whole vectors, written under the same name in GLSL.
struct GeometricBuiltin {
  const char* cg;
  size_t arguments;
  bool vectorResult;
  int requiredSize;  // 0: any size
};

const GeometricBuiltin geometricBuiltins[] = {
    {"dot", 2, false, 0},    {"distance", 2, false, 0}, {"cross", 2, true, 3},
    {"length", 1, false, 0}, {"normalize", 1, true, 0},
};

template <class Builtin, size_t Count>
const Builtin* findBuiltin(const Builtin (&table)[Count], const std::string& name) {
  for (const Builtin& entry : table)
    if (name == entry.cg) return &entry;
  return nullptr;
}

// A call of a built-in function with its translated arguments.
struct BuiltinCall {
  // Both members are references, so the object must not outlive the call being translated. args[i]
  // is the translation of e.operands[i], and the checks rely on this pairing to place their
  // errors.
  const Expr& e;
  const std::vector<Value>& args;

  void requireArgumentCount(size_t n) const {
    if (args.size() != n)
      throw CompileError(e.pos, e.text + "() takes " + std::to_string(n) +
                                    (n == 1 ? " argument" : " arguments") + ", not " +
                                    std::to_string(args.size()));
  }

  void requireNumeric(size_t i) const {
    if (!args[i].type.isNumeric())
      throw CompileError(e.operands[i]->start, "argument " + std::to_string(i + 1) + " of " + e.text +
                                                   "() must be a float or vector, not " +
                                                   args[i].type.cgName());
  }
};

class Translator {
 public:
  Translator(const TranslationUnit& unit, Stage stage) : Unit(unit), TheStage(stage) {}

  Translation run(const std::string& entryName);

 private:
  // ---- declarations
  void collectFunctions();
  std::string signatureKey(const Function& f) const;
  void translateFunction(const Function& f, bool isEntry);
  void setUpEntry(const Function& f);
  SemanticBinding bindSemantic(const std::string& written, SourcePos pos, bool forInput,
                               bool forOutput) const;

  // ---- statements
  void statement(const Stmt& s, int depth);
  void body(const Stmt& s, int depth);
  std::string declaration(const Stmt& s);
  std::string condition(const Expr& e, const char* what);

  // ---- expressions
  Value expr(const Expr& e);
  Value binary(const Expr& e);
  Value assign(const Expr& e);
  Value member(const Expr& e);
  Value index(const Expr& e);
  Value call(const Expr& e);
  Value userCall(const Expr& e, const std::vector<const Function*>& candidates);
  Value builtinCall(const Expr& e, const std::vector<Value>& args);
  Value textureLookup(const BuiltinCall& call, const TextureBuiltin& lookup);
  Value matrixProduct(const BuiltinCall& call);
  Value componentwise(const BuiltinCall& call, const ComponentwiseBuiltin& function);
  Value geometric(const BuiltinCall& call, const GeometricBuiltin& function);
  Value construct(const Expr& e);
  std::string convert(const Value& v, const Type& to, SourcePos pos, const std::string& what);
  bool convertible(const Type& from, const Type& to) const;
  std::string asFloat(const Value& v) const;
  Type arithmeticResult(const Value& a, const Value& b, const std::string& op, SourcePos pos);

  std::string indent(int depth) const { return std::string(static_cast<size_t>(depth) * 2, ' '); }
  void pushScope() { Scopes.emplace_back(); }
  void popScope() { Scopes.pop_back(); }
  void declare(const std::string& name, SourcePos pos, Symbol sym);
  const Symbol* lookup(const std::string& name) const;

  const TranslationUnit& Unit;
  Stage TheStage;
  // Overloads by Cg name. It is complete before the first body is translated, so a function can be
  // called above the place where it is defined.
  std::map<std::string, std::vector<FunctionEntry>> Functions;
  // Innermost scope last. Each function starts with a fresh stack, whose bottom scope holds its
  // parameters.
  std::vector<std::map<std::string, Symbol>> Scopes;
  // The function whose body is being translated, needed to check return statements; null in
  // between.
  const Function* Current = nullptr;
  // Number of enclosing for loops at the current statement. Zero means that break and continue
  // have nothing to act on.
  int LoopDepth = 0;
  std::ostringstream Out;

  // entry mapping
  const Function* Entry = nullptr;
  // Kept in the order of the entry's parameters, with uniforms and varyings mixed as they were
  // written.
  std::vector<ReflectedParameter> Params;
  std::vector<std::string> UniformDecls;
  // Extensions that the semantics in use need, declared after the version.
  std::set<std::string> Extensions;
  // Filled by setUpEntry() and read when the entry itself is translated, because these parameters
  // become globals and their names must resolve to them inside the entry's body.
  std::map<std::string, Symbol> EntryUniforms;
  std::string MainBody;
};

Translation Translator::run(const std::string& entryName) {
  collectFunctions();
  auto it = Functions.find(entryName);
  if (it == Functions.end()) throw CompileError("entry function '" + entryName + "' is not defined");
  if (it->second.size() != 1)
    throw CompileError("entry function '" + entryName + "' is overloaded; name an unambiguous entry");
  Entry = it->second.front().definition;
  if (!Entry) throw CompileError("entry function '" + entryName + "' is declared but never defined");
  setUpEntry(*Entry);

  std::ostringstream prototypes;
  for (const auto& [name, overloads] : Functions) {
    for (const FunctionEntry& fe : overloads) {
      if (!fe.definition) continue;
      const Function& f = *fe.definition;
      prototypes << f.returnType.glslName() << " " << mangleIdentifier(f.name) << "(";
      bool first = true;
      for (const Param& p : f.params) {
        if (&f == Entry && (p.uniform || p.type.isSampler())) continue;
        prototypes << (first ? "" : ", ") << qualifierName(p.qualifier) << " " << p.type.glslName() << " "
                   << mangleIdentifier(p.name);
        first = false;
      }
      prototypes << ");\n";
    }
  }
  for (const Function& f : Unit.functions)
    if (f.body) translateFunction(f, &f == Entry);

  Translation t;
  std::ostringstream glsl;
  // Extensions must come before any declaration, right after the version.
  glsl << "#version 120\n"
       << "#extension GL_ARB_texture_rectangle : enable\n"
       << "#extension GL_EXT_texture_array : enable\n";
  for (const std::string& extension : Extensions) glsl << "#extension " << extension << " : enable\n";
  for (const std::string& u : UniformDecls) glsl << u << "\n";
  glsl << prototypes.str() << Out.str() << "void main()\n{\n" << MainBody << "}\n";
  t.glsl = glsl.str();
  t.parameters = Params;
  return t;
}

std::string Translator::signatureKey(const Function& f) const {
  std::string key;
  for (const Param& p : f.params) key += p.type.glslName() + ",";
  return key;
}

void Translator::collectFunctions() {
  for (const Function& f : Unit.functions) {
    auto& overloads = Functions[f.name];
    FunctionEntry* match = nullptr;
    for (FunctionEntry& fe : overloads) {
      if (signatureKey(*fe.decl) != signatureKey(f)) continue;
      bool same = fe.decl->returnType.sameShape(f.returnType) && fe.decl->params.size() == f.params.size();
      for (size_t i = 0; same && i < f.params.size(); ++i)
        same = f.params[i].type.cgName() == fe.decl->params[i].type.cgName() &&
               f.params[i].qualifier == fe.decl->params[i].qualifier;
      if (!same)
        throw CompileError(f.pos,
                           "function '" + f.name +
                               "' is declared again with a different signature (overloads differing only "
                               "in half and float or in the return type are not supported)");
      match = &fe;
    }
    if (match) {
      if (f.body && match->definition)
        throw CompileError(f.pos, "function '" + f.name + "' is defined twice");
      if (f.body) match->definition = &f;
      continue;
    }
    FunctionEntry fe;
    fe.decl = &f;
    fe.definition = f.body ? &f : nullptr;
    overloads.push_back(fe);
  }
}

SemanticBinding Translator::bindSemantic(const std::string& written, SourcePos pos, bool forInput,
                                         bool forOutput) const {
  const std::string s = upper(written);
  size_t digits = s.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
  const std::string base = s.substr(0, digits);
  const unsigned long index = digits < s.size() ? std::stoul(s.substr(digits)) : 0;
  const bool vertex = TheStage == Stage::Vertex;
  const char* stageName = vertex ? "vertex" : "fragment";
  SemanticBinding b;
  b.index = index;
  auto fail = [&](const std::string& why) { throw CompileError(pos, "semantic '" + written + "' " + why); };

  if (base == "POSITION" && index == 0) {
    b.base = CG_POSITION0;
    b.canonical = "POSITION";
    if (vertex) {
      b.input = "gl_Vertex";
      b.output = "gl_Position";
    }
  } else if (base == "TEXCOORD" && index <= 7) {
    b.base = CG_TEXCOORD0;
    b.canonical = "TEXCOORD" + std::to_string(index);
    // Constant indices only: the driver rejects a variable index into gl_TexCoord.
    const std::string tc = "gl_TexCoord[" + std::to_string(index) + "]";
    b.input = vertex ? "gl_MultiTexCoord" + std::to_string(index) : tc;
    b.output = vertex ? tc : "";
  } else if (base == "COLOR" && index <= 1) {
    b.base = CG_COLOR0;
    b.canonical = "COLOR" + std::to_string(index);
    b.input = index == 0 ? "gl_Color" : "gl_SecondaryColor";
    if (vertex)
      b.output = index == 0 ? "gl_FrontColor" : "gl_FrontSecondaryColor";
    else if (index == 0)
      b.output = "gl_FragColor";
  } else if (base == "WPOS" && index == 0) {
    b.base = CG_WPOS;
    b.canonical = "WPOS";
    if (!vertex) b.input = "gl_FragCoord";
  } else if (base == "NORMAL" && index == 0) {
    b.base = CG_NORMAL0;
    b.canonical = "NORMAL";
    if (vertex) {
      b.input = "gl_Normal";
      b.inputSize = 3;
    }
  } else if (base == "LAYER" && index == 0) {
    // The layer of a layered render target, chosen per primitive: the value
    // (a float holding a whole number) is truncated to the integer layer.
    b.base = CG_LAYER;
    b.canonical = "LAYER";
    if (vertex) {
      b.output = "gl_Layer";
      b.scalarOutput = true;
      b.outputConversion = "int";
      // The ARB extension, or the older AMD one that only some drivers
      // without the first offer (Mesa's softpipe).
      b.extensions = {"GL_ARB_shader_viewport_layer_array", "GL_AMD_vertex_shader_layer"};
    }
  } else if (base == "DEPTH" && index == 0) {
    b.base = CG_DEPTH0;
    b.canonical = "DEPTH";
    if (!vertex) {
      b.output = "gl_FragDepth";
      b.scalarOutput = true;
    }
  } else
    fail("is not supported");

  if (forInput && b.input.empty()) fail(std::string("cannot be an input of a ") + stageName + " program");
  if (forOutput && b.output.empty()) fail(std::string("cannot be an output of a ") + stageName + " program");
  return b;
}

void Translator::setUpEntry(const Function& f) {
  if (!f.returnType.isVoid() && !f.returnType.isSampler() && f.returnSemantic.empty())
    throw CompileError(f.pos, "the entry function returns " + f.returnType.cgName() +
                                  " but names no semantic for it (such as ': COLOR')");
  if (f.returnType.isVoid() && !f.returnSemantic.empty())
    throw CompileError(f.returnSemanticPos, "a void entry function cannot have a return semantic");

  std::ostringstream before;
  std::ostringstream after;
  std::vector<std::string> args;
  std::set<std::string> outputsUsed;
  int nextUnit = 0;
  int ioIndex = 0;

  auto useOutput = [&](const SemanticBinding& b, SourcePos pos) {
    if (!outputsUsed.insert(b.output).second)
      throw CompileError(pos, "output semantic " + b.canonical + " is bound twice");
  };
  auto widen = [this](const std::string& value, const Type& type, const SemanticBinding& b) {
    Extensions.insert(b.extensions.begin(), b.extensions.end());
    if (!b.outputConversion.empty()) return b.outputConversion + "(" + value + ")";
    if (b.scalarOutput) return value;
    switch (type.size) {
      case 1:
        return "vec4(" + value + ", 0.0, 0.0, 1.0)";
      case 2:
        return "vec4(" + value + ", 0.0, 1.0)";
      case 3:
        return "vec4(" + value + ", 1.0)";
      default:
        return value;
    }
  };

  for (const Param& p : f.params) {
    ReflectedParameter r;
    r.name = p.name;
    r.type = p.type;
    const bool uniform = p.uniform || p.type.isSampler();
    if (uniform) {
      if (p.qualifier != ParamQualifier::In)
        throw CompileError(p.pos,
                           "uniform parameter '" + p.name + "' cannot be " + qualifierName(p.qualifier));
      if (!p.semantic.empty())
        throw CompileError(p.semanticPos, "semantics on uniform parameters are not supported");
      if (!p.type.isSampler() && !p.type.isFloating())
        throw CompileError(p.pos, "uniform parameters of type " + p.type.cgName() + " are not supported");
      r.glslName =
          std::string(TheStage == Stage::Vertex ? "vu_" : "fu_") + mangleIdentifier(p.name).substr(3);
      r.variability = CG_UNIFORM;
      r.direction = CG_IN;
      if (p.type.isSampler()) {
        r.textureUnit = nextUnit++;
        if (r.textureUnit > CG_TEXUNIT15 - CG_TEXUNIT0)
          throw CompileError(p.pos, "more than 16 samplers are not supported");
        r.baseResource = CG_TEXUNIT0;
        r.resource = static_cast<CGresource>(CG_TEXUNIT0 + r.textureUnit);
        r.resourceIndex = static_cast<unsigned long>(r.textureUnit);
      } else {
        r.baseResource = CG_C;
        r.resource = CG_C;
      }
      UniformDecls.push_back("uniform " + p.type.glslName() + " " + r.glslName + ";");
      Symbol sym;
      sym.type = p.type;
      sym.glsl = r.glslName;
      sym.writable = false;
      sym.readOnlyReason = "uniform parameter '" + p.name + "' cannot be assigned";
      if (EntryUniforms.count(p.name))
        throw CompileError(p.pos, "parameter '" + p.name + "' is declared twice");
      EntryUniforms[p.name] = sym;
      Params.push_back(r);
      continue;
    }

    if (p.semantic.empty())
      throw CompileError(
          p.pos, "varying parameter '" + p.name +
                     "' of the entry function needs a semantic (POSITION, TEXCOORD0-7, COLOR, WPOS...)");
    if (p.type.matrix || !p.type.isFloating())
      throw CompileError(p.pos, "varying parameters of type " + p.type.cgName() + " are not supported");
    const bool in = p.qualifier != ParamQualifier::Out;
    const bool out = p.qualifier != ParamQualifier::In;
    const SemanticBinding b = bindSemantic(p.semantic, p.semanticPos, in, out);
    r.semantic = b.canonical == "COLOR0" && upper(p.semantic) == "COLOR" ? "COLOR" : b.canonical;
    r.baseResource = b.base;
    r.resourceIndex = b.index;
    r.resource = static_cast<CGresource>(b.base + static_cast<int>(b.index));
    r.direction = p.qualifier == ParamQualifier::In    ? CG_IN
                  : p.qualifier == ParamQualifier::Out ? CG_OUT
                                                       : CG_INOUT;
    r.variability = CG_VARYING;

    const std::string local = "cgio" + std::to_string(ioIndex++);
    before << "  " << p.type.glslName() << " " << local;
    if (in) {
      if (p.type.size > b.inputSize)
        throw CompileError(p.pos, "semantic " + b.canonical + " provides at most " +
                                      std::to_string(b.inputSize) + " components, not " +
                                      std::to_string(p.type.size));
      std::string read = b.input;
      if (p.type.size < b.inputSize)
        read += std::string(".") + std::string("xyzw").substr(0, static_cast<size_t>(p.type.size));
      before << " = " << read;
    }
    before << ";\n";
    if (out) {
      useOutput(b, p.semanticPos);
      if (b.scalarOutput && p.type.size != 1)
        throw CompileError(p.pos, "semantic " + b.canonical + " takes a single float");
      after << "  " << b.output << " = " << widen(local, p.type, b) << ";\n";
    }
    args.push_back(local);
    Params.push_back(r);
  }

  std::string callExpr = mangleIdentifier(f.name) + "(";
  for (size_t i = 0; i < args.size(); ++i) callExpr += (i ? ", " : "") + args[i];
  callExpr += ")";
  if (!f.returnType.isVoid()) {
    if (f.returnType.matrix || !f.returnType.isFloating())
      throw CompileError(f.pos, "an entry function cannot return " + f.returnType.cgName());
    const SemanticBinding b = bindSemantic(f.returnSemantic, f.returnSemanticPos, false, true);
    useOutput(b, f.returnSemanticPos);
    if (b.scalarOutput && f.returnType.size != 1)
      throw CompileError(f.pos, "semantic " + b.canonical + " takes a single float");
    before << "  " << f.returnType.glslName() << " cgioResult = " << callExpr << ";\n";
    after << "  " << b.output << " = " << widen("cgioResult", f.returnType, b) << ";\n";
  } else
    before << "  " << callExpr << ";\n";
  MainBody = before.str() + after.str();
}

void Translator::declare(const std::string& name, SourcePos pos, Symbol sym) {
  auto& scope = Scopes.back();
  if (scope.count(name)) throw CompileError(pos, "'" + name + "' is declared twice in the same scope");
  scope[name] = std::move(sym);
}

const Symbol* Translator::lookup(const std::string& name) const {
  for (auto it = Scopes.rbegin(); it != Scopes.rend(); ++it) {
    auto found = it->find(name);
    if (found != it->end()) return &found->second;
  }
  return nullptr;
}

void Translator::translateFunction(const Function& f, bool isEntry) {
  Current = &f;
  Scopes.clear();
  pushScope();
  Out << f.returnType.glslName() << " " << mangleIdentifier(f.name) << "(";
  bool first = true;
  for (const Param& p : f.params) {
    if (!isEntry && p.uniform)
      throw CompileError(p.pos, "uniform parameters are only supported on the entry function");
    if (isEntry && (p.uniform || p.type.isSampler())) {
      declare(p.name, p.pos, EntryUniforms.at(p.name));
      continue;
    }
    if (p.type.isSampler() && p.qualifier != ParamQualifier::In)
      throw CompileError(p.pos, "a sampler parameter cannot be " + std::string(qualifierName(p.qualifier)));
    Symbol sym;
    sym.type = p.type;
    sym.glsl = mangleIdentifier(p.name);
    sym.writable = !p.isConst && !p.type.isSampler();
    sym.readOnlyReason = "parameter '" + p.name + "' is read-only";
    declare(p.name, p.pos, sym);
    Out << (first ? "" : ", ") << qualifierName(p.qualifier) << " " << p.type.glslName() << " " << sym.glsl;
    first = false;
  }
  Out << ")\n";
  // The body shares the scope of the parameters, as in C.
  Out << "{\n";
  for (const auto& child : f.body->children) statement(*child, 1);
  Out << "}\n";
  popScope();
  Current = nullptr;
}

void Translator::body(const Stmt& s, int depth) {
  // Bodies of if/for always get braces, so a declaration there has its own scope.
  Out << indent(depth) << "{\n";
  pushScope();
  if (s.kind == Stmt::Kind::Block) {
    for (const auto& child : s.children) statement(*child, depth + 1);
  } else
    statement(s, depth + 1);
  popScope();
  Out << indent(depth) << "}\n";
}

std::string Translator::condition(const Expr& e, const char* what) {
  const Value v = expr(e);
  if (v.type.isBool()) return v.code;
  if (v.type.isScalar() && v.type.isNumeric())
    return "(" + v.code + (v.type.scalar == Scalar::Int ? " != 0)" : " != 0.0)");
  throw CompileError(e.start, std::string("the ") + what + " must be a scalar, not " + v.type.cgName());
}

std::string Translator::declaration(const Stmt& s) {
  std::string code;
  for (const Declarator& d : s.declarators) {
    if (s.declType.isSampler()) throw CompileError(d.pos, "local sampler variables are not supported");
    std::string init;
    if (d.init)
      init = convert(expr(*d.init), s.declType, d.init->start, "the initialisation of '" + d.name + "'");
    else if (s.isConst)
      throw CompileError(d.pos, "constant '" + d.name + "' needs an initial value");
    Symbol sym;
    sym.type = s.declType;
    sym.glsl = mangleIdentifier(d.name);
    sym.writable = !s.isConst;
    sym.readOnlyReason = "'" + d.name + "' is constant";
    declare(d.name, d.pos, sym);
    code += (code.empty() ? "" : " ") + s.declType.glslName() + " " + sym.glsl +
            (d.init ? " = " + init : "") + ";";
  }
  return code;
}

void Translator::statement(const Stmt& s, int depth) {
  const std::string ind = indent(depth);
  switch (s.kind) {
    case Stmt::Kind::Block:
      body(s, depth);
      return;
    case Stmt::Kind::Empty:
      return;
    case Stmt::Kind::Declaration:
      Out << ind << declaration(s) << "\n";
      return;
    case Stmt::Kind::Expression: {
      const Value v = expr(*s.expr);
      Out << ind << v.code << ";\n";
      return;
    }
    case Stmt::Kind::If: {
      Out << ind << "if (" << condition(*s.expr, "condition of 'if'") << ")\n";
      body(*s.children[0], depth);
      if (s.children.size() > 1) {
        Out << ind << "else\n";
        body(*s.children[1], depth);
      }
      return;
    }
    case Stmt::Kind::For: {
      pushScope();
      std::string init;
      if (s.init)
        init =
            s.init->kind == Stmt::Kind::Declaration ? declaration(*s.init) : expr(*s.init->expr).code + ";";
      else
        init = ";";
      const std::string cond = s.expr ? condition(*s.expr, "loop condition") : "";
      const std::string step = s.step ? expr(*s.step).code : "";
      Out << ind << "for (" << init << " " << cond << "; " << step << ")\n";
      ++LoopDepth;
      body(*s.children[0], depth);
      --LoopDepth;
      popScope();
      return;
    }
    case Stmt::Kind::Return: {
      if (Current->returnType.isVoid()) {
        if (s.expr)
          throw CompileError(s.expr->start,
                             "function '" + Current->name + "' is void and cannot return a value");
        Out << ind << "return;\n";
        return;
      }
      if (!s.expr)
        throw CompileError(s.pos,
                           "function '" + Current->name + "' must return a " + Current->returnType.cgName());
      const std::string v = convert(expr(*s.expr), Current->returnType, s.expr->start, "the return value");
      Out << ind << "return " << v << ";\n";
      return;
    }
    case Stmt::Kind::Break:
    case Stmt::Kind::Continue:
      if (LoopDepth == 0)
        throw CompileError(s.pos, std::string("'") + (s.kind == Stmt::Kind::Break ? "break" : "continue") +
                                      "' outside a loop");
      Out << ind << (s.kind == Stmt::Kind::Break ? "break;\n" : "continue;\n");
      return;
    case Stmt::Kind::Discard:
      if (TheStage != Stage::Fragment)
        throw CompileError(s.pos, "'discard' is only allowed in a fragment program");
      Out << ind << "discard;\n";
      return;
  }
}

// ---------------------------------------------------------------- expressions

bool Translator::convertible(const Type& from, const Type& to) const {
  if (from.sameShape(to)) return true;
  if (from.isSampler() || to.isSampler() || from.matrix || to.matrix || from.isVoid() || to.isVoid())
    return false;
  if (from.scalar == Scalar::Bool || to.scalar == Scalar::Bool) return false;
  if (to.scalar == Scalar::Int) return from.size == 1 && to.size == 1;
  // Numeric to float: a scalar widens to any size, a vector narrows by truncation.
  return from.size == 1 || from.size >= to.size;
}

std::string Translator::asFloat(const Value& v) const {
  if (v.type.scalar != Scalar::Int) return v.code;
  if (v.intLiteral) return floatLiteralOf(v);
  return "float(" + v.code + ")";
}

std::string Translator::convert(const Value& v, const Type& to, SourcePos pos, const std::string& what) {
  if (v.type.isVoid()) throw CompileError(pos, "a void value is used in " + what);
  if (!convertible(v.type, to))
    throw CompileError(pos, "cannot convert " + v.type.cgName() + " to " + to.cgName() + " in " + what);
  if (v.type.sameShape(to)) return v.code;
  if (to.scalar == Scalar::Int) return "int(" + v.code + ")";
  const std::string f = asFloat(v);
  if (v.type.size == to.size) return f;
  if (v.type.size == 1) return to.glslName() + "(" + f + ")";
  return "(" + f + ")." + std::string("xyzw").substr(0, static_cast<size_t>(to.size));
}

Value Translator::expr(const Expr& e) {
  Value v;
  switch (e.kind) {
    case Expr::Kind::IntLiteral:
      v.type = Type::makeScalar(Scalar::Int);
      v.code = e.text;
      v.intLiteral = true;
      return v;
    case Expr::Kind::FloatLiteral:
      v.type = Type::makeScalar(Scalar::Float);
      v.code = e.text;
      return v;
    case Expr::Kind::BoolLiteral:
      v.type = Type::makeScalar(Scalar::Bool);
      v.code = e.text;
      return v;
    case Expr::Kind::Identifier: {
      const Symbol* s = lookup(e.text);
      if (!s) {
        if (Functions.count(e.text))
          throw CompileError(e.pos, "function '" + e.text + "' is used as a value");
        throw CompileError(e.pos, "'" + e.text + "' is not declared");
      }
      v.type = s->type;
      v.code = s->glsl;
      v.lvalue = true;
      v.writable = s->writable;
      if (!s->writable) v.code = s->glsl;
      return v;
    }
    case Expr::Kind::Unary: {
      const Value a = expr(*e.operands[0]);
      if (e.text == "!") {
        if (!a.type.isBool()) throw CompileError(e.pos, "operator '!' needs a bool, not " + a.type.cgName());
        v.type = a.type;
        v.code = "(!" + a.code + ")";
        return v;
      }
      if (!(a.type.isNumeric() || (a.type.matrix && a.type.isFloating())))
        throw CompileError(e.pos, "operator '" + e.text + "' cannot be applied to " + a.type.cgName());
      v.type = a.type;
      v.code = "(" + e.text + a.code + ")";
      v.intLiteral = false;
      return v;
    }
    case Expr::Kind::Binary:
      return binary(e);
    case Expr::Kind::Assign:
      return assign(e);
    case Expr::Kind::Conditional: {
      const std::string c = condition(*e.operands[0], "condition of '?:'");
      const Value a = expr(*e.operands[1]);
      const Value b = expr(*e.operands[2]);
      Type t;
      if (a.type.sameShape(b.type))
        t = a.type;
      else if (a.type.isNumeric() && b.type.isNumeric() &&
               (a.type.size == b.type.size || a.type.size == 1 || b.type.size == 1))
        t = Type::makeVector(Scalar::Float, std::max(a.type.size, b.type.size));
      else
        throw CompileError(e.pos, "the branches of '?:' have different types: " + a.type.cgName() + " and " +
                                      b.type.cgName());
      if (t.isSampler() || t.isVoid())
        throw CompileError(e.pos, "'?:' cannot select " + t.cgName() + " values");
      v.type = t;
      v.code = "(" + c + " ? " + convert(a, t, e.operands[1]->start, "'?:'") + " : " +
               convert(b, t, e.operands[2]->start, "'?:'") + ")";
      return v;
    }
    case Expr::Kind::Call:
      return call(e);
    case Expr::Kind::Construct:
      return construct(e);
    case Expr::Kind::Member:
      return member(e);
    case Expr::Kind::Index:
      return index(e);
    case Expr::Kind::PreIncDec:
    case Expr::Kind::PostIncDec: {
      const Value a = expr(*e.operands[0]);
      if (!a.lvalue || !a.writable)
        throw CompileError(e.pos, "operator '" + e.text + "' needs a variable it can change");
      if (!a.type.isNumeric())
        throw CompileError(e.pos, "operator '" + e.text + "' cannot be applied to " + a.type.cgName());
      v.type = a.type;
      v.code = e.kind == Expr::Kind::PreIncDec ? "(" + e.text + a.code + ")" : "(" + a.code + e.text + ")";
      return v;
    }
  }
  throw CompileError(e.pos, "unsupported expression");
}

Type Translator::arithmeticResult(const Value& a, const Value& b, const std::string& op, SourcePos pos) {
  auto bad = [&](const Type& t) { return t.isSampler() || t.isVoid() || t.scalar == Scalar::Bool; };
  if (bad(a.type) || bad(b.type))
    throw CompileError(
        pos, "operator '" + op + "' cannot be applied to " + a.type.cgName() + " and " + b.type.cgName());
  if (a.type.matrix || b.type.matrix) {
    if ((a.type.matrix && b.type.matrix) || a.type.isScalar() || b.type.isScalar())
      return Type::makeMatrix(Scalar::Float);
    throw CompileError(pos, "operator '" + op + "' cannot combine " + a.type.cgName() + " and " +
                                b.type.cgName() + "; use mul() for a matrix product");
  }
  const int na = a.type.size;
  const int nb = b.type.size;
  if (na != nb && na != 1 && nb != 1)
    throw CompileError(
        pos, "the operands of '" + op + "' differ in size: " + a.type.cgName() + " and " + b.type.cgName());
  const bool floating = a.type.isFloating() || b.type.isFloating();
  Scalar s = Scalar::Int;
  if (floating)
    s = (a.type.scalar == Scalar::Half || a.type.scalar == Scalar::Int) &&
                (b.type.scalar == Scalar::Half || b.type.scalar == Scalar::Int)
            ? Scalar::Half
            : Scalar::Float;
  return Type::makeVector(s, std::max(na, nb));
}

Value Translator::binary(const Expr& e) {
  const Value a = expr(*e.operands[0]);
  const Value b = expr(*e.operands[1]);
  const std::string& op = e.text;
  Value v;
  if (op == "&&" || op == "||") {
    if (!a.type.isBool() || !b.type.isBool())
      throw CompileError(e.pos, "operator '" + op + "' needs bool operands, not " + a.type.cgName() +
                                    " and " + b.type.cgName());
    v.type = a.type;
    v.code = "(" + a.code + " " + op + " " + b.code + ")";
    return v;
  }
  if (op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=") {
    const bool boolEquality = (op == "==" || op == "!=") && a.type.isBool() && b.type.isBool();
    if (!boolEquality) {
      if (!a.type.isScalar() || !b.type.isScalar() || !a.type.isNumeric() || !b.type.isNumeric())
        throw CompileError(e.pos, "comparison '" + op + "' is supported between scalars only, not " +
                                      a.type.cgName() + " and " + b.type.cgName());
    }
    std::string ca = a.code;
    std::string cb = b.code;
    if (!boolEquality && (a.type.isFloating() || b.type.isFloating())) {
      ca = asFloat(a);
      cb = asFloat(b);
    }
    v.type = Type::makeScalar(Scalar::Bool);
    v.code = "(" + ca + " " + op + " " + cb + ")";
    return v;
  }
  const Type t = arithmeticResult(a, b, op, e.pos);
  v.type = t;
  if (t.matrix) {
    const std::string ca = a.type.matrix ? a.code : asFloat(a);
    const std::string cb = b.type.matrix ? b.code : asFloat(b);
    // Cg's '*' on two matrices is componentwise; GLSL's would be the matrix product.
    if (op == "*" && a.type.matrix && b.type.matrix)
      v.code = "matrixCompMult(" + ca + ", " + cb + ")";
    else
      v.code = "(" + ca + " " + op + " " + cb + ")";
    return v;
  }
  const bool floating = t.isFloating();
  v.code = "(" + (floating ? asFloat(a) : a.code) + " " + op + " " + (floating ? asFloat(b) : b.code) + ")";
  return v;
}

Value Translator::assign(const Expr& e) {
  const Value lhs = expr(*e.operands[0]);
  const Value rhs = expr(*e.operands[1]);
  if (!lhs.lvalue) throw CompileError(e.pos, "the left side of '" + e.text + "' is not a variable");
  if (!lhs.writable) {
    const Symbol* s = e.operands[0]->kind == Expr::Kind::Identifier ? lookup(e.operands[0]->text) : nullptr;
    throw CompileError(e.pos, s ? s->readOnlyReason : "the left side of '" + e.text + "' cannot be assigned");
  }
  Value v;
  v.type = lhs.type;
  if (e.text == "=") {
    v.code = "(" + lhs.code + " = " + convert(rhs, lhs.type, e.operands[1]->start, "the assignment") + ")";
    return v;
  }
  const std::string op = e.text.substr(0, 1);
  const Type t = arithmeticResult(lhs, rhs, op, e.pos);
  if (!t.sameShape(lhs.type) && !(t.matrix && lhs.type.matrix))
    throw CompileError(e.pos, "the result of " + lhs.type.cgName() + " " + e.text + " " + rhs.type.cgName() +
                                  " is " + t.cgName() + " and does not fit the left side");
  if (lhs.type.scalar == Scalar::Int && rhs.type.isFloating())
    throw CompileError(e.pos, "cannot convert " + rhs.type.cgName() + " to int in '" + e.text + "'");
  if (t.matrix && rhs.type.matrix && op == "*") {
    v.code = "(" + lhs.code + " = matrixCompMult(" + lhs.code + ", " + rhs.code + "))";
    return v;
  }
  const std::string r = lhs.type.isFloating() || lhs.type.matrix ? asFloat(rhs) : rhs.code;
  v.code = "(" + lhs.code + " " + e.text + " " + r + ")";
  return v;
}

Value Translator::member(const Expr& e) {
  const Value base = expr(*e.operands[0]);
  const std::string& sw = e.text;
  if (base.type.matrix)
    throw CompileError(e.pos, "matrix swizzles such as '." + sw + "' are not supported; index rows with [i]");
  if (base.type.isSampler() || base.type.isVoid())
    throw CompileError(e.pos, "'." + sw + "' cannot be applied to " + base.type.cgName());
  if (sw.size() > 4) throw CompileError(e.pos, "swizzle '." + sw + "' has more than four components");
  const std::string xyzw = "xyzw";
  const std::string rgba = "rgba";
  const std::string& set = xyzw.find(sw[0]) != std::string::npos ? xyzw : rgba;
  std::string canonical;
  std::set<char> seen;
  bool repeats = false;
  for (char c : sw) {
    const size_t k = set.find(c);
    if (k == std::string::npos)
      throw CompileError(e.pos, "'" + sw + "' is not a swizzle (use x, y, z, w or r, g, b, a, not mixed)");
    if (static_cast<int>(k) >= base.type.size)
      throw CompileError(e.pos, "swizzle '." + sw + "' reads component '" + std::string(1, c) + "' of " +
                                    base.type.cgName() + ", which has " + std::to_string(base.type.size) +
                                    (base.type.size == 1 ? " component" : " components"));
    canonical += xyzw[k];
    repeats = repeats || !seen.insert(c).second;
  }
  Value v;
  Scalar s = base.type.scalar;
  v.type = sw.size() == 1 ? Type::makeScalar(s) : Type::makeVector(s, static_cast<int>(sw.size()));
  if (base.type.size == 1) {
    // GLSL 1.20 cannot swizzle a scalar: repeat it with a constructor instead.
    v.code = sw.size() == 1 ? base.code : v.type.glslName() + "(" + base.code + ")";
    v.lvalue = sw.size() == 1 && base.lvalue;
    v.writable = v.lvalue && base.writable;
    return v;
  }
  v.code = base.code + "." + canonical;
  v.lvalue = base.lvalue && !repeats;
  v.writable = v.lvalue && base.writable;
  return v;
}

Value Translator::index(const Expr& e) {
  const Value base = expr(*e.operands[0]);
  const Value idx = expr(*e.operands[1]);
  if (!base.type.matrix && !base.type.isVector())
    throw CompileError(e.pos, base.type.cgName() + " cannot be indexed");
  if (!(idx.type.isScalar() && idx.type.scalar == Scalar::Int))
    throw CompileError(e.operands[1]->start, "an index must be an int, not " + idx.type.cgName());
  const int limit = base.type.matrix ? 4 : base.type.size;
  if (idx.intLiteral && std::stoi(idx.code) >= limit)
    throw CompileError(e.operands[1]->start,
                       "index " + idx.code + " is out of range for " + base.type.cgName());
  Value v;
  // Row i of a Cg matrix is column i of the transposed GLSL matrix: M[i] either way.
  v.type = base.type.matrix ? Type::makeVector(base.type.scalar, 4) : Type::makeScalar(base.type.scalar);
  v.code = base.code + "[" + idx.code + "]";
  v.lvalue = base.lvalue;
  v.writable = base.writable;
  return v;
}

Value Translator::construct(const Expr& e) {
  const Type& t = e.constructedType;
  std::vector<Value> args;
  for (const auto& a : e.operands) args.push_back(expr(*a));
  Value v;
  v.type = t;
  if (t.isScalar()) {
    if (args.size() != 1 || !args[0].type.isScalar() || args[0].type.isSampler())
      throw CompileError(e.pos, t.cgName() + "(...) takes one scalar");
    v.code = t.glslName() + "(" + args[0].code + ")";
    return v;
  }
  if (t.matrix && args.size() == 1 && args[0].type.matrix) {
    v.code = args[0].code;
    return v;
  }
  int total = 0;
  std::string list;
  for (size_t i = 0; i < args.size(); ++i) {
    const Value& a = args[i];
    if (!a.type.isNumeric())
      throw CompileError(e.operands[i]->start, "argument " + std::to_string(i + 1) + " of " + t.cgName() +
                                                   "(...) is " + a.type.cgName() +
                                                   ", not a number or vector");
    total += a.type.size;
    list += (i ? ", " : "") + asFloat(a);
  }
  const bool smear = !t.matrix && args.size() == 1 && args[0].type.size == 1;
  if (!smear && total != t.components())
    throw CompileError(e.pos, t.cgName() + "(...) needs " + std::to_string(t.components()) +
                                  " components, got " + std::to_string(total));
  v.code = t.glslName() + "(" + list + ")";
  return v;
}

Value Translator::call(const Expr& e) {
  auto user = Functions.find(e.text);
  if (user != Functions.end()) {
    std::vector<const Function*> candidates;
    for (const FunctionEntry& fe : user->second) candidates.push_back(fe.decl);
    return userCall(e, candidates);
  }
  std::vector<Value> args;
  for (const auto& a : e.operands) args.push_back(expr(*a));
  return builtinCall(e, args);
}

Value Translator::userCall(const Expr& e, const std::vector<const Function*>& candidates) {
  std::vector<Value> args;
  for (const auto& a : e.operands) args.push_back(expr(*a));
  const Function* best = nullptr;
  int bestScore = 1 << 30;
  bool ambiguous = false;
  for (const Function* f : candidates) {
    if (f->params.size() != args.size()) continue;
    int score = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < args.size(); ++i) {
      const Type& pt = f->params[i].type;
      if (args[i].type.sameShape(pt)) continue;
      if (f->params[i].qualifier != ParamQualifier::In || !convertible(args[i].type, pt))
        ok = false;
      else
        ++score;
    }
    if (!ok) continue;
    if (score < bestScore) {
      best = f;
      bestScore = score;
      ambiguous = false;
    } else if (score == bestScore)
      ambiguous = true;
  }
  std::string argTypes;
  for (size_t i = 0; i < args.size(); ++i) argTypes += (i ? ", " : "") + args[i].type.cgName();
  if (!best) throw CompileError(e.pos, "no function '" + e.text + "' takes (" + argTypes + ")");
  if (ambiguous) throw CompileError(e.pos, "call of '" + e.text + "' with (" + argTypes + ") is ambiguous");
  const FunctionEntry* entry = nullptr;
  for (const FunctionEntry& fe : Functions[e.text])
    if (fe.decl == best) entry = &fe;
  if (!entry || !entry->definition)
    throw CompileError(e.pos, "function '" + e.text + "' is declared but never defined");
  if (entry->definition == Entry)
    throw CompileError(e.pos, "the entry function '" + e.text + "' cannot be called");
  Value v;
  v.type = best->returnType;
  v.code = mangleIdentifier(best->name) + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    const Param& p = best->params[i];
    std::string a;
    if (p.qualifier != ParamQualifier::In) {
      if (!args[i].lvalue || !args[i].writable)
        throw CompileError(e.operands[i]->start, "argument " + std::to_string(i + 1) + " of '" + e.text +
                                                     "' is an " + qualifierName(p.qualifier) +
                                                     " parameter and needs a variable it can change");
      a = args[i].code;
    } else
      a = convert(args[i], p.type, e.operands[i]->start,
                  "argument " + std::to_string(i + 1) + " of '" + e.text + "'");
    v.code += (i ? ", " : "") + a;
  }
  v.code += ")";
  return v;
}

Value Translator::builtinCall(const Expr& e, const std::vector<Value>& args) {
  const BuiltinCall call{e, args};
  if (const TextureBuiltin* lookup = findBuiltin(textureBuiltins, e.text))
    return textureLookup(call, *lookup);
  if (e.text == "mul") return matrixProduct(call);
  if (const ComponentwiseBuiltin* function = findBuiltin(componentwiseBuiltins, e.text))
    return componentwise(call, *function);
  if (const GeometricBuiltin* function = findBuiltin(geometricBuiltins, e.text))
    return geometric(call, *function);
  throw CompileError(e.pos, "'" + e.text + "' is not a known function");
}

Value Translator::textureLookup(const BuiltinCall& call, const TextureBuiltin& lookup) {
  const std::string& name = call.e.text;
  call.requireArgumentCount(2);
  const Type want = Type::makeSampler(lookup.sampler);
  const Value& sampler = call.args[0];
  if (!sampler.type.sameShape(want))
    throw CompileError(call.e.operands[0]->start, name + "() needs a " + want.cgName() +
                                                      " as its first argument, not " + sampler.type.cgName());
  const Value& c = call.args[1];
  if (!c.type.isNumeric() || (c.type.size != lookup.coordinateSize && c.type.size != lookup.projectiveSize)) {
    std::string sizes = Type::makeVector(Scalar::Float, lookup.coordinateSize).cgName();
    if (lookup.projectiveSize)
      sizes += " or " + Type::makeVector(Scalar::Float, lookup.projectiveSize).cgName();
    throw CompileError(call.e.operands[1]->start,
                       name + "() needs a " + sizes + " coordinate, not " + c.type.cgName());
  }
  Value v;
  v.type = Type::makeVector(Scalar::Float, 4);
  v.code = std::string(lookup.glsl) + "(" + sampler.code + ", " + asFloat(c) + ")";
  return v;
}

Value Translator::matrixProduct(const BuiltinCall& call) {
  call.requireArgumentCount(2);
  const Value& a = call.args[0];
  const Value& b = call.args[1];
  auto isVec4 = [](const Type& t) { return !t.matrix && t.isFloating() && t.size == 4; };
  Value v;
  if (a.type.matrix && b.type.matrix)
    v.type = Type::makeMatrix(Scalar::Float);
  else if ((a.type.matrix && isVec4(b.type)) || (isVec4(a.type) && b.type.matrix))
    v.type = Type::makeVector(Scalar::Float, 4);
  else
    throw CompileError(call.e.pos, "mul() of " + a.type.cgName() + " and " + b.type.cgName() +
                                       " is not supported (only float4x4 with float4x4 or float4)");
  // The GLSL matrices hold the transposes of the Cg ones (see the class
  // comment), so every product is written with its factors swapped.
  v.code = "(" + b.code + " * " + a.code + ")";
  return v;
}

// The result has the size of the widest argument; scalar arguments are
// repeated to that size.
Value Translator::componentwise(const BuiltinCall& call, const ComponentwiseBuiltin& function) {
  const std::string& name = call.e.text;
  const std::vector<Value>& args = call.args;
  call.requireArgumentCount(function.arguments);
  int n = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    call.requireNumeric(i);
    n = std::max(n, args[i].type.size);
  }
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].type.size != 1 && args[i].type.size != n)
      throw CompileError(call.e.operands[i]->start, "the arguments of " + name + "() differ in size");
  Value v;
  v.type = Type::makeVector(Scalar::Float, n);
  v.code = std::string(function.glsl) + "(";
  for (size_t i = 0; i < args.size(); ++i)
    v.code += (i ? ", " : "") + convert(args[i], v.type, call.e.operands[i]->start,
                                        "argument " + std::to_string(i + 1) + " of " + name + "()");
  v.code += std::string(function.trailingArguments) + ")";
  return v;
}

Value Translator::geometric(const BuiltinCall& call, const GeometricBuiltin& function) {
  const std::string& name = call.e.text;
  const std::vector<Value>& args = call.args;
  call.requireArgumentCount(function.arguments);
  for (size_t i = 0; i < args.size(); ++i) call.requireNumeric(i);
  const int n = args[0].type.size;
  if (args.size() == 2 && args[1].type.size != n)
    throw CompileError(call.e.pos, "the arguments of " + name + "() differ in size: " +
                                       args[0].type.cgName() + " and " + args[1].type.cgName());
  if (function.requiredSize && n != function.requiredSize)
    throw CompileError(
        call.e.pos, name + "() takes two " + Type::makeVector(Scalar::Float, function.requiredSize).cgName());
  Value v;
  v.type = function.vectorResult ? Type::makeVector(Scalar::Float, n) : Type::makeScalar(Scalar::Float);
  v.code = name + "(" + asFloat(args[0]) + (args.size() == 1 ? "" : ", " + asFloat(args[1])) + ")";
  return v;
}

}  // namespace

Translation CgTranslator::translate(const TranslationUnit& unit, Stage stage, const std::string& entry) {
  Translator t(unit, stage);
  return t.run(entry);
}

}  // namespace tomo::cg
