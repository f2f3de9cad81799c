// A formula compiled once into a flat program: one instruction a register,
// each register knowing which parameters it depends on and whether it
// varies from point to point. `ModelEvaluator` runs the program over blocks
// of points and gives the model's values and its exact first derivatives
// with respect to every parameter (forward-mode automatic differentiation:
// each instruction carries its derivative rule), in loops over the block
// that the compiler vectorises. `ModelEvaluatorDD` runs the same program in
// double-double at one point, with the derivatives wanted, for the
// refinement of a fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "numerics/model/dd_math.h"
#include "numerics/model/formula.h"

namespace numerics {

// Points evaluated together by ModelEvaluator::evaluate.
inline constexpr std::size_t kModelBlock = 128;

enum class ModelOp : std::uint8_t {
  kConstant,   // constant (double-double)
  kParameter,  // index
  kPredictor,  // index
  kNegate,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kIntPower,       // a^index, the exponent a small integer other than 0 and 1
  kPowerConstant,  // a^c, c = constant.hi
  kPower,          // a^b
  kExp,
  kLog,
  kLog10,
  kSqrt,
  kAbs,
  kSin,
  kCos,
  kTan,
  kAsin,
  kAcos,
  kAtan,
  kSinh,
  kCosh,
  kTanh,
  kErf,
  kErfc,
};

struct ModelInstruction {
  ModelOp op = ModelOp::kConstant;
  int a = -1;  // operand registers
  int b = -1;
  int index = 0;
  DD constant;
  std::uint64_t depends = 0;  // the parameters the register depends on, a bit each
  bool uniform = true;        // the same at every point: depends on no predictor
};

struct ModelProgram {
  std::vector<ModelInstruction> code;  // register i holds instruction i's result
  int result = -1;
  int parameters = 0;
  int predictors = 0;
};

// The right side of the formula, in its parameters and predictors.
ModelProgram compile_model(const Formula& formula);
// The left side, y being parameter 0 (so that its derivative with respect to
// y comes out as a parameter's) and no predictors; or, with
// `y_as_predictor`, y the one predictor and no parameters.
ModelProgram compile_response(const Formula& formula, bool y_as_predictor = false);

class ModelEvaluator {
 public:
  // Derivatives are computed only with respect to the parameters in
  // `wanted` (a bit each); the others read as zero.
  ModelEvaluator(const ModelProgram& program, std::uint64_t wanted);

  // Sets the parameters and computes every register that is the same at
  // all points (filling their blocks, unless only the uniform value and
  // derivatives are wanted: a program with no predictor).
  void set_parameters(std::span<const double> parameters, bool fill_blocks = true);
  // Evaluates the points 0 .. count - 1 (count <= kModelBlock), the values
  // of predictor j at predictors[j][0 .. count - 1].
  void evaluate(std::span<const double* const> predictors, std::size_t count);

  // After evaluate: the model's values and its derivative with respect to
  // parameter k, nullptr where it is identically zero.
  [[nodiscard]] const double* values() const { return slot(result_value_); }
  [[nodiscard]] const double* derivative(int k) const;

  // After set_parameters, for a program with no predictor (the response):
  // its value and derivative with respect to parameter k.
  [[nodiscard]] double uniform_value() const { return slot(result_value_)[0]; }
  [[nodiscard]] double uniform_derivative(int k) const;

 private:
  [[nodiscard]] const double* slot(int s) const {
    return s < 0 ? nullptr : store_.data() + static_cast<std::size_t>(s) * kModelBlock;
  }
  double* slot(int s) { return store_.data() + static_cast<std::size_t>(s) * kModelBlock; }
  // The derivative of register `reg` with respect to parameter k; nullptr
  // where it is zero.
  [[nodiscard]] const double* derivative_of(int reg, std::size_t k) const;
  void run(const ModelInstruction& instruction, int reg, std::size_t count);
  void int_power(const ModelInstruction& instruction, int reg, std::size_t count);
  void power(const ModelInstruction& instruction, int reg, std::size_t count);
  void run_function(const ModelInstruction& instruction, int reg, std::size_t count);
  [[nodiscard]] const ModelInstruction& at(int reg) const {
    return program_.code[static_cast<std::size_t>(reg)];
  }

  const ModelProgram& program_;
  std::uint64_t wanted_;
  std::vector<int> value_slot_;       // per register
  std::vector<int> derivative_slot_;  // per register and parameter, -1 when zero
  std::vector<bool> own_slot_;        // per register and parameter: not an operand's
  std::vector<int> varying_;          // the registers to run at every block
  std::vector<double> store_;
  std::vector<const double*> predictor_;
  std::vector<double> params_;
  int scratch_ = -1;  // two slots for the derivative factors of a power or a function
  int result_value_ = -1;
};

// Points evaluated together by ModelEvaluatorDD::evaluate.
inline constexpr std::size_t kModelBlockDD = 32;

class ModelEvaluatorDD {
 public:
  // Derivatives are carried for the parameters in `wanted` (none: values
  // only).
  explicit ModelEvaluatorDD(const ModelProgram& program, std::uint64_t wanted = 0);
  void set_parameters(std::span<const double> parameters);
  // Evaluates the points 0 .. count - 1 (count <= kModelBlockDD), the values
  // of predictor j at predictors[j][0 .. count - 1]: each instruction over
  // the whole block in turn, so that the points' long chains of
  // double-double operations overlap in the processor.
  void evaluate(std::span<const double* const> predictors, std::size_t count);
  // After evaluate: the model at point i and its derivative with respect to
  // parameter k there (zero unless wanted).
  [[nodiscard]] DD value(std::size_t i) const { return value_of(program_.result)[i]; }
  [[nodiscard]] DD derivative(int k, std::size_t i) const;

  // The same at one point (predictors[j] the value of predictor j).
  DD evaluate(std::span<const double> predictors);
  [[nodiscard]] DD derivative(int k) const { return derivative(k, 0); }
  // For a program with no predictor, after set_parameters.
  [[nodiscard]] DD uniform_value() const { return value(0); }

 private:
  [[nodiscard]] const DD* value_of(int reg) const {
    return values_.data() + static_cast<std::size_t>(reg) * kModelBlockDD;
  }
  DD* value_of(int reg) { return values_.data() + static_cast<std::size_t>(reg) * kModelBlockDD; }
  [[nodiscard]] const DD* derivative_of(int reg, std::size_t k) const;
  void run(std::size_t reg, std::size_t count);
  // The slopes of register reg with respect to its operands, point by point.
  void slopes(std::size_t reg, std::size_t count);

  const ModelProgram& program_;
  std::uint64_t wanted_;
  std::vector<DD> values_;       // per register, a block each
  std::vector<int> slot_;        // per register and parameter: a block of derivatives, or -1
  std::vector<DD> derivatives_;  // the blocks of derivatives
  std::vector<DD> ga_;           // the slopes of the register being run
  std::vector<DD> gb_;
  std::vector<double> parameters_;
  std::vector<std::size_t> varying_;
  std::vector<const double*> predictor_;
};

}  // namespace numerics
