// The formula language of the user's own models: an expression in the
// predictors (x, or x1, x2, ...) and parameters (every other name, in the
// order of first appearance), with an optional left side naming the
// response (`y = ...`, the default, or a function of y such as
// `log(y) = ...`). Numbers are written as in C; + - * /, powers ^ and **
// (right-associative, binding tighter than a unary minus: -x^2 is -(x^2));
// ( ) and [ ] group; the functions are those of `FormulaFunction` below and
// the one constant is pi. The text is parsed into a tree of plain nodes that
// compile_model (model_program.h) turns into a program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace numerics {

enum class FormulaOp : std::uint8_t {
  kNumber,  // value
  kPi,
  kParameter,  // index: in Formula::parameters
  kPredictor,  // index: 0 for x or x1, 1 for x2, ...
  kResponse,   // y, on the left side only
  kNegate,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kPower,
  // The functions of one argument, then pow.
  kExp,
  kLog,  // log and ln: natural
  kLog10,
  kSqrt,
  kAbs,
  kSin,
  kCos,
  kTan,
  kAsin,
  kAcos,
  kAtan,  // atan and arctan
  kSinh,
  kCosh,
  kTanh,
  kErf,
  kErfc,
};

struct FormulaNode {
  FormulaOp op = FormulaOp::kNumber;
  int left = -1;   // the operand of a function or of a unary minus, the left of a binary one
  int right = -1;  // the right operand of a binary operator or the exponent of pow
  int index = 0;
  double value = 0.0;
  std::size_t position = 0;  // byte offset in the text where the node begins
};

struct Formula {
  std::string text;
  std::vector<FormulaNode> nodes;
  int model = -1;     // root of the right side
  int response = -1;  // root of the left side: a lone kResponse node when none was written
  bool response_written = false;
  std::string response_text = "y";  // the left side as written, blanks trimmed
  std::vector<std::string> parameters;
  int predictors = 0;                // 1 + the highest predictor index used (0: none)
  bool numbered_predictors = false;  // written x1, x2, ... rather than x
};

struct FormulaError {
  std::size_t position = 0;  // byte offset of the place to mark in the text
  std::string message;       // what was expected or is wrong there
};

struct ParsedFormula {
  Formula formula;
  std::optional<FormulaError> error;
  [[nodiscard]] bool ok() const { return !error.has_value(); }
};

// At most this many parameters: the derivatives' bookkeeping is a 64-bit set.
inline constexpr int kMaxModelParameters = 64;

// Parses a model. On an error the formula is left partial and `error` says
// where and why.
ParsedFormula parse_formula(std::string_view text);

// The name of a predictor: "x" alone, else "x1", "x2", ...
std::string predictor_name(const Formula& formula, int index);

// The function named `name` (log, ln, arctan... as the language spells
// them); none for any other name.
std::optional<FormulaOp> formula_function(std::string_view name);
// The name of a function node's operation as written in canonical form
// ("log" for log and ln).
std::string_view formula_function_name(FormulaOp op);

}  // namespace numerics
