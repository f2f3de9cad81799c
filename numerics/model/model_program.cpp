/*
 * Turns a formula's node tree into a straight list of instructions, one register each, and runs
 * that list over blocks of data points for values and parameter derivatives. The compiler folds
 * constants, gives equal instructions one register and marks which parameters each depends on and
 * whether it is the same at every point. Two evaluators, in double and in double-double, carry
 * derivatives forward by the chain rule. Call set_parameters first, as it computes the registers
 * that are the same at every point, then evaluate for each block, which computes the rest from
 * them.
 */
#include "numerics/model/model_program.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace numerics {

namespace {

// The slope of log10(a) is this over a, so about 0.434 at a = 1.
constexpr double kInverseLn10 = 0.43429448190325182765;
// The slope of erf(a) is this times exp(-a^2), so about 1.128 at a = 0; erfc has the same slope
// with the sign turned.
constexpr double kTwoOverRootPi = 1.12837916709551257390;

// One instruction in double-double, for folding constants and for
// ModelEvaluatorDD.
DD apply_dd(const ModelInstruction& ins, DD a, DD b) {
  // Only the operations with two operands read b, so callers with one operand may pass zero for
  // it. The exponent of kIntPower travels in ins.index and that of kPowerConstant in ins.constant,
  // not in b.
  switch (ins.op) {
    case ModelOp::kConstant:
      return ins.constant;
    case ModelOp::kParameter:
    case ModelOp::kPredictor:
      return a;
    case ModelOp::kNegate:
      return -a;
    case ModelOp::kAdd:
      return a + b;
    case ModelOp::kSubtract:
      return a - b;
    case ModelOp::kMultiply:
      return a * b;
    case ModelOp::kDivide:
      return a / b;
    case ModelOp::kIntPower:
      return dd_pow_int(a, ins.index);
    case ModelOp::kPowerConstant:
      return dd_pow(a, ins.constant);
    case ModelOp::kPower:
      return dd_pow(a, b);
    case ModelOp::kExp:
      return dd_exp(a);
    case ModelOp::kLog:
      return dd_log(a);
    case ModelOp::kLog10:
      return dd_log10(a);
    case ModelOp::kSqrt:
      return dd_sqrt(a);
    case ModelOp::kAbs:
      return dd_abs(a);
    case ModelOp::kSin:
      return dd_sin(a);
    case ModelOp::kCos:
      return dd_cos(a);
    case ModelOp::kTan:
      return dd_tan(a);
    case ModelOp::kAsin:
      return dd_asin(a);
    case ModelOp::kAcos:
      return dd_acos(a);
    case ModelOp::kAtan:
      return dd_atan(a);
    case ModelOp::kSinh:
      return dd_sinh(a);
    case ModelOp::kCosh:
      return dd_cosh(a);
    case ModelOp::kTanh:
      return dd_tanh(a);
    case ModelOp::kErf:
      return dd_erf(a);
    case ModelOp::kErfc:
      return dd_erfc(a);
  }
  return a;
}

// Maps the functions of one argument. The default stands for erfc, and node() sends here each
// operator it does not handle itself, so a new function needs its own case here or there.
ModelOp function_op(FormulaOp op) {
  switch (op) {
    case FormulaOp::kExp:
      return ModelOp::kExp;
    case FormulaOp::kLog:
      return ModelOp::kLog;
    case FormulaOp::kLog10:
      return ModelOp::kLog10;
    case FormulaOp::kSqrt:
      return ModelOp::kSqrt;
    case FormulaOp::kAbs:
      return ModelOp::kAbs;
    case FormulaOp::kSin:
      return ModelOp::kSin;
    case FormulaOp::kCos:
      return ModelOp::kCos;
    case FormulaOp::kTan:
      return ModelOp::kTan;
    case FormulaOp::kAsin:
      return ModelOp::kAsin;
    case FormulaOp::kAcos:
      return ModelOp::kAcos;
    case FormulaOp::kAtan:
      return ModelOp::kAtan;
    case FormulaOp::kSinh:
      return ModelOp::kSinh;
    case FormulaOp::kCosh:
      return ModelOp::kCosh;
    case FormulaOp::kTanh:
      return ModelOp::kTanh;
    case FormulaOp::kErf:
      return ModelOp::kErf;
    default:
      return ModelOp::kErfc;
  }
}

// Builds one program by value numbering: the number of a register is the position of its
// instruction in program_.code, and an instruction refers only to lower numbers. An object serves
// for one call of compile(), which moves the program out.
class Compiler {
 public:
  // response: 0 for the model, 1 for the left side with y as parameter 0, 2
  // for the left side with y as predictor 0.
  Compiler(const Formula& formula, int response) : formula_(formula), response_(response) {
    // With y as parameter 0 the program has one parameter and no predictors; with y as predictor 0
    // it is the other way round. The counts of the formula itself hold for the model alone.
    program_.parameters = response == 1   ? 1
                          : response == 2 ? 0
                                          : static_cast<int>(formula.parameters.size());
    program_.predictors = response == 1 ? 0 : (response == 2 ? 1 : formula.predictors);
  }

  ModelProgram compile(int root) {
    // Children are made before their parents: one sweep in order compiles
    // every node of the subtree after its operands.
    std::vector<bool> inside(formula_.nodes.size(), false);
    // Marks what the root needs, from the root down. A child has a lower index than its parent, so
    // the mark of a node is final when the sweep reaches it. Nodes of the other side of the
    // formula share the same vector and stay unmarked.
    inside[static_cast<std::size_t>(root)] = true;
    // The test comes before the decrement, so the unsigned index runs from root to 0 inclusive
    // without wrapping.
    for (std::size_t i = static_cast<std::size_t>(root) + 1; i-- > 0;) {
      if (inside[i]) {
        for (const int child : {formula_.nodes[i].left, formula_.nodes[i].right}) {
          if (child >= 0) {
            inside[static_cast<std::size_t>(child)] = true;
          }
        }
      }
    }
    // Maps each node to its register. Two nodes may get the same one: in x*x both operands lead to
    // a single predictor register.
    std::vector<int> reg(formula_.nodes.size(), -1);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(root); ++i) {
      if (inside[i]) {
        reg[i] = node(formula_.nodes[i], reg);
      }
    }
    // The result need not be the last register. For x^1 the code holds x in register 0 and the
    // constant 1 in register 1, and the result is register 0.
    program_.result = reg[static_cast<std::size_t>(root)];
    return std::move(program_);
  }

 private:
  int node(const FormulaNode& n, const std::vector<int>& reg) {
    // The operands are already compiled, so their registers can be looked up; -1 stands for no
    // operand.
    const int a = n.left >= 0 ? reg[static_cast<std::size_t>(n.left)] : -1;
    const int b = n.right >= 0 ? reg[static_cast<std::size_t>(n.right)] : -1;
    ModelInstruction ins;
    switch (n.op) {
      case FormulaOp::kNumber:
        // A literal is a plain double, so its low part is 0. Pi keeps both parts, which matters to
        // the double-double evaluator and to the test in power().
        return constant(DD{n.value, 0.0});
      case FormulaOp::kPi:
        return constant(kDDPi);
      case FormulaOp::kParameter:
        ins.op = ModelOp::kParameter;
        ins.index = n.index;
        return emit(ins);
      case FormulaOp::kPredictor:
        ins.op = ModelOp::kPredictor;
        ins.index = n.index;
        return emit(ins);
      case FormulaOp::kResponse:
        // The response is read from slot 0 of whichever input the constructor made room for.
        ins.op = response_ == 1 ? ModelOp::kParameter : ModelOp::kPredictor;
        ins.index = 0;
        return emit(ins);
      case FormulaOp::kNegate:
        return emit(unary(ModelOp::kNegate, a));
      case FormulaOp::kAdd:
        return emit(binary(ModelOp::kAdd, a, b));
      case FormulaOp::kSubtract:
        return emit(binary(ModelOp::kSubtract, a, b));
      case FormulaOp::kMultiply:
        return emit(binary(ModelOp::kMultiply, a, b));
      case FormulaOp::kDivide:
        return emit(binary(ModelOp::kDivide, a, b));
      case FormulaOp::kPower:
        return power(a, b);
      default:
        return emit(unary(function_op(n.op), a));
    }
  }

  static ModelInstruction unary(ModelOp op, int a) {
    ModelInstruction ins;
    ins.op = op;
    ins.a = a;
    return ins;
  }

  static ModelInstruction binary(ModelOp op, int a, int b) {
    ModelInstruction ins = unary(op, a);
    ins.b = b;
    return ins;
  }

  // The reference points into program_.code, which emit() may reallocate. Copy what is needed from
  // it before the next emit().
  [[nodiscard]] const ModelInstruction& at(int reg) const {
    return program_.code[static_cast<std::size_t>(reg)];
  }

  // A constant exponent: small integers by multiplication, a^1 is a and
  // a^0 is 1 (as pow has it, whatever a is).
  int power(int a, int b) {
    // Folding has already run on the exponent, so x^(1/2) arrives here with the constant 0.5. An
    // exponent with a low part, such as 1/3 or pi, is not an exact double and goes to kPower,
    // which keeps both parts in its own register.
    if (at(b).op == ModelOp::kConstant && at(b).constant.lo == 0.0) {
      const double c = at(b).constant.hi;
      if (c == 1.0) {
        return a;
      }
      // The new constant depends on no parameter, so the derivatives of a end here.
      if (c == 0.0) {
        return constant(DD{1.0, 0.0});
      }
      // The sign stays in the index: x^-2 becomes kIntPower with index -2, while x^17 and x^2.5 go
      // on to kPowerConstant. Since 0 and 1 are dealt with above, kIntPower never carries them
      // from here.
      if (c == std::trunc(c) && std::abs(c) <= 16.0) {
        ModelInstruction ins = unary(ModelOp::kIntPower, a);
        ins.index = static_cast<int>(c);
        return emit(ins);
      }
      ModelInstruction ins = unary(ModelOp::kPowerConstant, a);
      ins.constant = at(b).constant;
      return emit(ins);
    }
    return emit(binary(ModelOp::kPower, a, b));
  }

  int constant(DD value) {
    ModelInstruction ins;
    ins.constant = value;
    return emit(ins);
  }

  // Appends an instruction and returns its register, or returns the register of an equal one
  // emitted before. It also works out depends and uniform from the operands, so callers leave both
  // alone.
  int emit(ModelInstruction ins) {
    const bool has_a = ins.a >= 0;
    const bool has_b = ins.b >= 0;
    if (ins.op == ModelOp::kParameter) {
      // One bit for each parameter, which limits the index to 63. A register computed from
      // parameters 0 and 2 ends up with the mask 5.
      ins.depends = std::uint64_t{1} << static_cast<unsigned>(ins.index);
    } else if (ins.op == ModelOp::kPredictor) {
      // Predictors are where uniform turns false; the lines below pass this on to every register
      // computed from one.
      ins.uniform = false;
    }
    if (has_a) {
      ins.depends |= at(ins.a).depends;
      ins.uniform = ins.uniform && at(ins.a).uniform;
    }
    if (has_b) {
      ins.depends |= at(ins.b).depends;
      ins.uniform = ins.uniform && at(ins.b).uniform;
    }
    // Leaves have no operand a and so never fold. The operands of a folded instruction keep their
    // registers: 2*3 leaves 2, 3 and 6 in the code.
    const bool folds = has_a && at(ins.a).op == ModelOp::kConstant &&
                       (!has_b || at(ins.b).op == ModelOp::kConstant);
    if (folds) {
      const DD value = apply_dd(ins, at(ins.a).constant, has_b ? at(ins.b).constant : DD{0.0, 0.0});
      // A fresh instruction drops the operands and the index, so the 6 folded from 2*3 has the
      // same key as a literal 6 and shares its register.
      ModelInstruction folded;
      folded.constant = value;
      ins = folded;
    }
    // The constants are compared by their bits: a NaN would break the ordering of the map, and 0.0
    // and -0.0 have to stay apart because 1/a tells them apart. The flags depends and uniform
    // follow from the other fields and need no place in the key.
    const auto key = std::make_tuple(ins.op, ins.a, ins.b, ins.index,
                                     std::bit_cast<std::uint64_t>(ins.constant.hi),
                                     std::bit_cast<std::uint64_t>(ins.constant.lo));
    const auto found = seen_.find(key);
    if (found != seen_.end()) {
      return found->second;
    }
    program_.code.push_back(ins);
    const int reg = static_cast<int>(program_.code.size()) - 1;
    seen_.emplace(key, reg);
    return reg;
  }

  using Key = std::tuple<ModelOp, int, int, int, std::uint64_t, std::uint64_t>;

  const Formula& formula_;
  int response_;
  ModelProgram program_;
  std::map<Key, int> seen_;
};

}  // namespace

// The model and the left side are two roots in one node vector; this compiles the subtree under
// the first.
ModelProgram compile_model(const Formula& formula) {
  return Compiler(formula, 0).compile(formula.model);
}

// With y as a parameter every register is uniform, so set_parameters alone evaluates the program
// and gives the derivative by y. With y as a predictor, whole columns can be evaluated, but
// without derivatives.
ModelProgram compile_response(const Formula& formula, bool y_as_predictor) {
  return Compiler(formula, y_as_predictor ? 2 : 1).compile(formula.response);
}

// ---------------------------------------------------------------------------

ModelEvaluator::ModelEvaluator(const ModelProgram& program, std::uint64_t wanted)
    : program_(program), wanted_(wanted) {
  // Lays out the storage: a slot is one block of kModelBlock doubles, and the tables map registers
  // to slots. Derivative tables are indexed by r * parameters + k, so with 3 parameters, register
  // 4 and parameter 2 are at 14. A derivative slot of -1 means that the derivative is zero or not
  // wanted.
  const std::size_t registers = program.code.size();
  const auto parameters = static_cast<std::size_t>(program.parameters);
  value_slot_.assign(registers, -1);
  derivative_slot_.assign(registers * parameters, -1);
  own_slot_.assign(registers * parameters, false);
  int slots = 0;
  for (std::size_t r = 0; r < registers; ++r) {
    const ModelInstruction& ins = program.code[r];
    value_slot_[r] = slots++;
    // Only parameters that the register depends on and the caller wants get a slot.
    const std::uint64_t mask = ins.depends & wanted_;
    for (std::size_t k = 0; k < parameters; ++k) {
      if ((mask >> k & 1U) == 0) {
        continue;
      }
      // Operands have lower register numbers, so their slots are settled by now.
      const auto operand_slot = [&](int operand) {
        return operand < 0 ? -1
                           : derivative_slot_[static_cast<std::size_t>(operand) * parameters + k];
      };
      const int from_a = operand_slot(ins.a);
      const int from_b = operand_slot(ins.b);
      // A sum whose operand alone depends on the parameter shares that
      // operand's derivative.
      int shared = -1;
      // For p0 + x the derivative by p0 is that of p0 itself. In x - p0 the sign turns, so a
      // subtraction shares only with its left operand.
      if (ins.op == ModelOp::kAdd || ins.op == ModelOp::kSubtract) {
        if (from_b < 0) {
          shared = from_a;
        } else if (from_a < 0 && ins.op == ModelOp::kAdd) {
          shared = from_b;
        }
      }
      const std::size_t at = r * parameters + k;
      if (shared >= 0) {
        derivative_slot_[at] = shared;
      } else {
        derivative_slot_[at] = slots++;
        // Marks the register that writes the slot. A sharing register must neither compute nor
        // fill it.
        own_slot_[at] = true;
      }
    }
    // Registers are taken in code order, so evaluate() finds operands computed before they are
    // used.
    if (!ins.uniform) {
      varying_.push_back(static_cast<int>(r));
    }
  }
  // Two more blocks hold the local slopes while a single instruction runs. Their contents do not
  // outlive it.
  scratch_ = slots;
  slots += 2;
  store_.assign(static_cast<std::size_t>(slots) * kModelBlock, 0.0);
  result_value_ = program.result >= 0 ? value_slot_[static_cast<std::size_t>(program.result)] : -1;
  predictor_.assign(static_cast<std::size_t>(program.predictors), nullptr);
  params_.assign(parameters, 0.0);
}

// Finds where the derivative of an operand is stored, following shared slots. The rules in run()
// test for null and leave that operand's term out.
const double* ModelEvaluator::derivative_of(int reg, std::size_t k) const {
  if (reg < 0) {
    return nullptr;
  }
  return slot(derivative_slot_[static_cast<std::size_t>(reg) *
                                   static_cast<std::size_t>(program_.parameters) +
                               k]);
}

const double* ModelEvaluator::derivative(int k) const {
  if (program_.result < 0) {
    return nullptr;
  }
  const std::size_t at =
      static_cast<std::size_t>(program_.result) * static_cast<std::size_t>(program_.parameters) +
      static_cast<std::size_t>(k);
  return slot(derivative_slot_[at]);
}

// Reads the first point only, which is enough when the result is uniform, and holds even when
// set_parameters did not fill the blocks. A missing derivative counts as 0.
double ModelEvaluator::uniform_derivative(int k) const {
  const double* d = derivative(k);
  return d == nullptr ? 0.0 : d[0];
}

// Computes the uniform registers at a single point. Without fill_blocks only element 0 of them is
// valid, which is not enough for an evaluate() of more than one point.
void ModelEvaluator::set_parameters(std::span<const double> parameters, bool fill_blocks) {
  const auto count = static_cast<std::size_t>(program_.parameters);
  // With fewer values than parameters, the rest keep their earlier values, which are 0 at the
  // start.
  std::copy_n(parameters.begin(), std::min(count, parameters.size()), params_.begin());
  for (std::size_t r = 0; r < program_.code.size(); ++r) {
    const ModelInstruction& ins = program_.code[r];
    if (!ins.uniform) {
      continue;
    }
    const int reg = static_cast<int>(r);
    run(ins, reg, 1);
    if (!fill_blocks) {
      continue;
    }
    // What is the same at every point fills its whole block once.
    double* v = slot(value_slot_[r]);
    std::fill(v + 1, v + kModelBlock, v[0]);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = r * count + k;
      // A shared slot was already filled by its owner, a lower register. Varying registers may
      // read it too: the derivative of p0 + x by p0 is the block of p0.
      if (own_slot_[at]) {
        double* d = slot(derivative_slot_[at]);
        std::fill(d + 1, d + kModelBlock, d[0]);
      }
    }
  }
}

// Keeps pointers to the columns instead of copying them; each must hold at least count values. The
// count may not exceed kModelBlock, the length of a slot.
void ModelEvaluator::evaluate(std::span<const double* const> predictors, std::size_t count) {
  for (std::size_t j = 0; j < predictor_.size() && j < predictors.size(); ++j) {
    predictor_[j] = predictors[j];
  }
  // Uniform registers are left out, so set_parameters must have run with the current parameters.
  for (const int reg : varying_) {
    run(program_.code[static_cast<std::size_t>(reg)], reg, count);
  }
}

namespace {

// The loops below run over one block; each is a plain element-wise loop
// that the compiler vectorises, apart from the calls to the functions.
template <typename F>
void each(double* out, std::size_t count, F f) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = f(i);
  }
}

}  // namespace

// Computes the value of one register, then its own derivatives. The value comes first because the
// rules for a quotient, a power and some functions reuse it.
void ModelEvaluator::run(const ModelInstruction& ins, int reg, std::size_t count) {
  const auto r = static_cast<std::size_t>(reg);
  const auto parameters = static_cast<std::size_t>(program_.parameters);
  double* v = slot(value_slot_[r]);
  // Operands have lower numbers and so other value slots; writing v never changes a or b.
  const double* a = ins.a >= 0 ? slot(value_slot_[static_cast<std::size_t>(ins.a)]) : nullptr;
  const double* b = ins.b >= 0 ? slot(value_slot_[static_cast<std::size_t>(ins.b)]) : nullptr;
  // rule(d, da, db) for each derivative this register computes itself.
  const auto derivatives = [&](auto&& rule) {
    for (std::size_t k = 0; k < parameters; ++k) {
      const std::size_t at = r * parameters + k;
      if (own_slot_[at]) {
        rule(slot(derivative_slot_[at]), derivative_of(ins.a, k), derivative_of(ins.b, k));
      }
    }
  };
  switch (ins.op) {
    case ModelOp::kConstant:
      // This evaluator works in double and takes only the high part.
      std::fill(v, v + count, ins.constant.hi);
      return;
    case ModelOp::kParameter:
      std::fill(v, v + count, params_[static_cast<std::size_t>(ins.index)]);
      derivatives([&](double* d, const double*, const double*) { std::fill(d, d + count, 1.0); });
      return;
    case ModelOp::kPredictor:
      std::copy_n(predictor_[static_cast<std::size_t>(ins.index)], count, v);
      return;
    case ModelOp::kNegate:
      each(v, count, [&](std::size_t i) { return -a[i]; });
      derivatives([&](double* d, const double* da, const double*) {
        each(d, count, [&](std::size_t i) { return -da[i]; });
      });
      return;
    case ModelOp::kAdd:
      each(v, count, [&](std::size_t i) { return a[i] + b[i]; });
      derivatives([&](double* d, const double* da, const double* db) {
        // Both pointers are set here: a sum with only one dependent operand shares that operand's
        // slot and never reaches this rule.
        each(d, count, [&](std::size_t i) { return da[i] + db[i]; });
      });
      return;
    case ModelOp::kSubtract:
      each(v, count, [&](std::size_t i) { return a[i] - b[i]; });
      derivatives([&](double* d, const double* da, const double* db) {
        // When da is set, db is too, since otherwise the slot would be shared. The other branch is
        // the constant minus a dependent term.
        if (da != nullptr) {
          each(d, count, [&](std::size_t i) { return da[i] - db[i]; });
        } else {
          each(d, count, [&](std::size_t i) { return -db[i]; });
        }
      });
      return;
    case ModelOp::kMultiply:
      each(v, count, [&](std::size_t i) { return a[i] * b[i]; });
      derivatives([&](double* d, const double* da, const double* db) {
        if (da != nullptr && db != nullptr) {
          each(d, count, [&](std::size_t i) { return da[i] * b[i] + a[i] * db[i]; });
        } else if (da != nullptr) {
          each(d, count, [&](std::size_t i) { return da[i] * b[i]; });
        } else {
          // An owned slot means that at least one operand depends on parameter k, so with da null
          // db is not.
          each(d, count, [&](std::size_t i) { return a[i] * db[i]; });
        }
      });
      return;
    case ModelOp::kDivide:
      each(v, count, [&](std::size_t i) { return a[i] / b[i]; });
      derivatives([&](double* d, const double* da, const double* db) {
        if (da != nullptr && db != nullptr) {
          // The quotient rule written with the value v = a/b. With a = 6, b = 2 and da = db = 1, v
          // is 3 and the result (1 - 3)/2 = -1, the same as (2 - 6)/4.
          each(d, count, [&](std::size_t i) { return (da[i] - v[i] * db[i]) / b[i]; });
        } else if (da != nullptr) {
          each(d, count, [&](std::size_t i) { return da[i] / b[i]; });
        } else {
          each(d, count, [&](std::size_t i) { return -v[i] * db[i] / b[i]; });
        }
      });
      return;
    case ModelOp::kIntPower:
      int_power(ins, reg, count);
      return;
    case ModelOp::kPowerConstant:
    case ModelOp::kPower:
      power(ins, reg, count);
      return;
    default:
      run_function(ins, reg, count);
      return;
  }
}

// a^n by multiplication; the derivative n a^(n-1) da.
void ModelEvaluator::int_power(const ModelInstruction& ins, int reg, std::size_t count) {
  const auto r = static_cast<std::size_t>(reg);
  const auto parameters = static_cast<std::size_t>(program_.parameters);
  double* v = slot(value_slot_[r]);
  const double* a = slot(value_slot_[static_cast<std::size_t>(ins.a)]);
  double* g = slot(scratch_);
  const int n = ins.index;
  const int m = n < 0 ? -n : n;
  // g = a^(m-1), v = a^m.
  std::fill(g, g + count, 1.0);
  // For a = 2 and n = 3 this loop leaves g = 4, the next line sets v = 8, and g then becomes the
  // slope 3 * 4 = 12.
  for (int j = 1; j < m; ++j) {
    each(g, count, [&](std::size_t i) { return g[i] * a[i]; });
  }
  each(v, count, [&](std::size_t i) { return g[i] * a[i]; });
  const double factor = static_cast<double>(n);
  // A positive power takes its slope from a^(m-1) without dividing by a, so it stays finite at a =
  // 0: for a^2 it is 0 there.
  if (n > 0) {
    each(g, count, [&](std::size_t i) { return factor * g[i]; });
  } else {
    // a^-m = 1 / a^m; its derivative -m a^-m / a.
    each(v, count, [&](std::size_t i) { return 1.0 / v[i]; });
    // For a = 2 and n = -2, v is 1/4 and the slope -2 * 0.25 / 2 = -0.25. The value must be
    // inverted first, as this line reads it.
    each(g, count, [&](std::size_t i) { return factor * v[i] / a[i]; });
  }
  for (std::size_t k = 0; k < parameters; ++k) {
    const std::size_t at = r * parameters + k;
    if (own_slot_[at]) {
      double* d = slot(derivative_slot_[at]);
      const double* da = derivative_of(ins.a, k);
      // Only a can depend on a parameter here, so da is set wherever the slot is owned.
      each(d, count, [&](std::size_t i) { return g[i] * da[i]; });
    }
  }
}

// a^c or a^b: the derivative b a^(b-1) da + a^b ln(a) db, the second term 0
// where a^b is 0.
void ModelEvaluator::power(const ModelInstruction& ins, int reg, std::size_t count) {
  const auto r = static_cast<std::size_t>(reg);
  const auto parameters = static_cast<std::size_t>(program_.parameters);
  double* v = slot(value_slot_[r]);
  const double* a = slot(value_slot_[static_cast<std::size_t>(ins.a)]);
  const bool constant = ins.op == ModelOp::kPowerConstant;
  const double c = ins.constant.hi;
  const double* b = constant ? nullptr : slot(value_slot_[static_cast<std::size_t>(ins.b)]);
  double* ga = slot(scratch_);
  double* gb = slot(scratch_ + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const double e = constant ? c : b[i];
    v[i] = std::pow(a[i], e);
    // The slope by a reuses v and saves a second pow: for a = 4 and e = 0.5, v is 2 and the slope
    // 0.5 * 2 / 4 = 0.25. At a = 0 that form could be 0/0, so the power e - 1 is computed
    // directly.
    ga[i] = a[i] != 0.0 ? e * v[i] / a[i] : e * std::pow(a[i], e - 1.0);
  }
  // The logarithm is computed only if a wanted parameter enters through the exponent. That is also
  // the only case where db below is set, so gb is never read unfilled.
  if (!constant && (ins.depends & wanted_ & at(ins.b).depends) != 0) {
    for (std::size_t i = 0; i < count; ++i) {
      // At a = 0 with a positive exponent the product would be 0 times minus infinity, a NaN.
      gb[i] = v[i] == 0.0 ? 0.0 : v[i] * std::log(a[i]);
    }
  }
  for (std::size_t k = 0; k < parameters; ++k) {
    const std::size_t at_k = r * parameters + k;
    if (!own_slot_[at_k]) {
      continue;
    }
    double* d = slot(derivative_slot_[at_k]);
    const double* da = derivative_of(ins.a, k);
    const double* db = constant ? nullptr : derivative_of(ins.b, k);
    if (da != nullptr && db != nullptr) {
      each(d, count, [&](std::size_t i) { return ga[i] * da[i] + gb[i] * db[i]; });
    } else if (da != nullptr) {
      each(d, count, [&](std::size_t i) { return ga[i] * da[i]; });
    } else {
      each(d, count, [&](std::size_t i) { return gb[i] * db[i]; });
    }
  }
}

namespace {

// Calls visit(f, slope) with f(a) of one argument and its derivative
// slope(a, v = f(a)), as lambdas that the loops of the caller inline.
template <typename Visit>
void with_function(ModelOp op, Visit&& visit) {
  // Passing the operation as lambdas keeps the switch outside the loops, so it runs once for each
  // block, not for each point. A slope takes v where the value makes it cheaper.
  switch (op) {
    case ModelOp::kExp:
      return visit([](double a) { return std::exp(a); }, [](double, double v) { return v; });
    case ModelOp::kLog:
      return visit([](double a) { return std::log(a); }, [](double a, double) { return 1.0 / a; });
    case ModelOp::kLog10:
      return visit([](double a) { return std::log10(a); },
                   [](double a, double) { return kInverseLn10 / a; });
    case ModelOp::kSqrt:
      // With a = 4, v is 2 and the slope 0.5/2 = 0.25, without a second square root.
      return visit([](double a) { return std::sqrt(a); }, [](double, double v) { return 0.5 / v; });
    case ModelOp::kAbs:
      // At 0, where the absolute value has no derivative, the slope is set to 0.
      return visit([](double a) { return std::abs(a); },
                   [](double a, double) { return a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0); });
    case ModelOp::kSin:
      return visit([](double a) { return std::sin(a); },
                   [](double a, double) { return std::cos(a); });
    case ModelOp::kCos:
      return visit([](double a) { return std::cos(a); },
                   [](double a, double) { return -std::sin(a); });
    case ModelOp::kTan:
      // Since 1/cos^2 = 1 + tan^2, the value is enough here.
      return visit([](double a) { return std::tan(a); },
                   [](double, double v) { return 1.0 + v * v; });
    case ModelOp::kAsin:
      // The product (1 - a)(1 + a) loses less to rounding than 1 - a*a when a is near 1 or -1.
      return visit([](double a) { return std::asin(a); },
                   [](double a, double) { return 1.0 / std::sqrt((1.0 - a) * (1.0 + a)); });
    case ModelOp::kAcos:
      return visit([](double a) { return std::acos(a); },
                   [](double a, double) { return -1.0 / std::sqrt((1.0 - a) * (1.0 + a)); });
    case ModelOp::kAtan:
      return visit([](double a) { return std::atan(a); },
                   [](double a, double) { return 1.0 / (1.0 + a * a); });
    case ModelOp::kSinh:
      return visit([](double a) { return std::sinh(a); },
                   [](double a, double) { return std::cosh(a); });
    case ModelOp::kCosh:
      return visit([](double a) { return std::cosh(a); },
                   [](double a, double) { return std::sinh(a); });
    case ModelOp::kTanh:
      return visit([](double a) { return std::tanh(a); },
                   [](double, double v) { return (1.0 - v) * (1.0 + v); });
    case ModelOp::kErf:
      return visit([](double a) { return std::erf(a); },
                   [](double a, double) { return kTwoOverRootPi * std::exp(-a * a); });
    default:
      return visit([](double a) { return std::erfc(a); },
                   [](double a, double) { return -kTwoOverRootPi * std::exp(-a * a); });
  }
}

}  // namespace

void ModelEvaluator::run_function(const ModelInstruction& ins, int reg, std::size_t count) {
  const auto r = static_cast<std::size_t>(reg);
  const auto parameters = static_cast<std::size_t>(program_.parameters);
  double* v = slot(value_slot_[r]);
  const double* a = slot(value_slot_[static_cast<std::size_t>(ins.a)]);
  // Slopes cost a further function call for some operations, so they are skipped when no wanted
  // parameter reaches this register.
  const bool slopes = (ins.depends & wanted_) != 0;
  double* g = slot(scratch_);
  with_function(ins.op, [&](auto value, auto slope) {
    for (std::size_t i = 0; i < count; ++i) {
      v[i] = value(a[i]);
    }
    if (slopes) {
      for (std::size_t i = 0; i < count; ++i) {
        // The slope is the same for all parameters, so it is computed once for each point, and
        // each derivative below costs one multiplication.
        g[i] = slope(a[i], v[i]);
      }
    }
  });
  if (!slopes) {
    return;
  }
  for (std::size_t k = 0; k < parameters; ++k) {
    const std::size_t at = r * parameters + k;
    if (own_slot_[at]) {
      double* d = slot(derivative_slot_[at]);
      const double* da = derivative_of(ins.a, k);
      each(d, count, [&](std::size_t i) { return g[i] * da[i]; });
    }
  }
}

// ---------------------------------------------------------------------------

ModelEvaluatorDD::ModelEvaluatorDD(const ModelProgram& program, std::uint64_t wanted)
    : program_(program),
      wanted_(wanted),
      values_(program.code.size() * kModelBlockDD),
      slot_(program.code.size() * static_cast<std::size_t>(program.parameters), -1),
      ga_(kModelBlockDD),
      gb_(kModelBlockDD),
      parameters_(static_cast<std::size_t>(program.parameters), 0.0),
      predictor_(static_cast<std::size_t>(program.predictors), nullptr) {
  // Each wanted derivative gets a slot of its own here; unlike ModelEvaluator, sums do not share
  // those of their operands. Entries left at -1 mean zero or not wanted.
  const auto count = static_cast<std::size_t>(program.parameters);
  int slots = 0;
  for (std::size_t r = 0; r < program.code.size(); ++r) {
    const std::uint64_t mask = program.code[r].depends & wanted;
    for (std::size_t k = 0; k < count; ++k) {
      if ((mask >> k & 1U) != 0) {
        slot_[r * count + k] = slots++;
      }
    }
    if (!program.code[r].uniform) {
      varying_.push_back(r);
    }
  }
  // The storage can be sized only now that the slots have been counted.
  derivatives_.assign(static_cast<std::size_t>(slots) * kModelBlockDD, DD{});
}

// Returns null for a missing operand as well as for a derivative without a slot.
const DD* ModelEvaluatorDD::derivative_of(int reg, std::size_t k) const {
  if (reg < 0) {
    return nullptr;
  }
  const int s = slot_[static_cast<std::size_t>(reg) * parameters_.size() + k];
  return s < 0 ? nullptr : derivatives_.data() + static_cast<std::size_t>(s) * kModelBlockDD;
}

// The index i is a point within the block evaluated last. A derivative without a slot reads as
// zero.
DD ModelEvaluatorDD::derivative(int k, std::size_t i) const {
  const DD* d = derivative_of(program_.result, static_cast<std::size_t>(k));
  return d == nullptr ? DD{} : d[i];
}

// The blocks are always filled here, so an evaluate() of any count up to kModelBlockDD may follow.
// Parameters not given keep their earlier values.
void ModelEvaluatorDD::set_parameters(std::span<const double> parameters) {
  std::copy_n(parameters.begin(), std::min(parameters.size(), parameters_.size()),
              parameters_.begin());
  const std::size_t count = parameters_.size();
  for (std::size_t r = 0; r < program_.code.size(); ++r) {
    if (!program_.code[r].uniform) {
      continue;
    }
    run(r, 1);
    // What is the same at every point fills its whole block once.
    DD* v = value_of(static_cast<int>(r));
    std::fill(v + 1, v + kModelBlockDD, v[0]);
    for (std::size_t k = 0; k < count; ++k) {
      const int s = slot_[r * count + k];
      if (s >= 0) {
        DD* d = derivatives_.data() + static_cast<std::size_t>(s) * kModelBlockDD;
        std::fill(d + 1, d + kModelBlockDD, d[0]);
      }
    }
  }
}

void ModelEvaluatorDD::evaluate(std::span<const double* const> predictors, std::size_t count) {
  for (std::size_t j = 0; j < predictor_.size() && j < predictors.size(); ++j) {
    predictor_[j] = predictors[j];
  }
  // Reads the uniform registers that set_parameters left behind, so that call has to come first.
  for (const std::size_t r : varying_) {
    run(r, count);
  }
}

// Evaluates a single point as a block of length 1: each column is a pointer to one of the values
// passed in.
DD ModelEvaluatorDD::evaluate(std::span<const double> predictors) {
  std::vector<const double*> columns;
  for (const double& x : predictors) {
    columns.push_back(&x);
  }
  evaluate(columns, 1);
  return value(0);
}

namespace {

template <typename F>
void each_dd(DD* out, std::size_t count, F f) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = f(i);
  }
}

}  // namespace

// Works in three steps: the values, the slopes by each operand in ga_ and gb_, and the chain rule
// for each wanted parameter. Leaves return early, having no operands to combine.
void ModelEvaluatorDD::run(std::size_t reg, std::size_t count) {
  const ModelInstruction& ins = program_.code[reg];
  DD* v = value_of(static_cast<int>(reg));
  const DD* a = ins.a >= 0 ? value_of(ins.a) : nullptr;
  const DD* b = ins.b >= 0 ? value_of(ins.b) : nullptr;
  const auto index = static_cast<std::size_t>(ins.index);
  switch (ins.op) {
    case ModelOp::kConstant:
      std::fill(v, v + count, ins.constant);
      return;
    case ModelOp::kParameter: {
      // A parameter is a plain double, so its low part is 0 and its derivative by itself exactly
      // 1.
      std::fill(v, v + count, DD{parameters_[index], 0.0});
      const int s = slot_[reg * parameters_.size() + index];
      if (s >= 0) {
        DD* d = derivatives_.data() + static_cast<std::size_t>(s) * kModelBlockDD;
        std::fill(d, d + count, DD{1.0, 0.0});
      }
      return;
    }
    case ModelOp::kPredictor:
      each_dd(v, count, [&](std::size_t i) { return DD{predictor_[index][i], 0.0}; });
      return;
    case ModelOp::kAdd:
      each_dd(v, count, [&](std::size_t i) { return a[i] + b[i]; });
      break;
    case ModelOp::kSubtract:
      each_dd(v, count, [&](std::size_t i) { return a[i] - b[i]; });
      break;
    case ModelOp::kMultiply:
      each_dd(v, count, [&](std::size_t i) { return dd_mul(a[i], b[i]); });
      break;
    case ModelOp::kNegate:
      each_dd(v, count, [&](std::size_t i) { return -a[i]; });
      break;
    case ModelOp::kExp:
      each_dd(v, count, [&](std::size_t i) { return dd_exp(a[i]); });
      break;
    default:
      // The remaining operations share apply_dd with the constant folding, so a folded value and
      // an evaluated one come from the same functions.
      each_dd(v, count,
              [&](std::size_t i) { return apply_dd(ins, a[i], b != nullptr ? b[i] : DD{}); });
      break;
  }
  std::uint64_t mask = ins.depends & wanted_;
  // Leaves out the slopes, often as costly as the value, when there is no derivative to compute.
  if (mask == 0) {
    return;
  }
  slopes(reg, count);
  // The bits tell which operand contributes. For p0 * p1, from_a is 1 and from_b is 2, so
  // parameter 0 uses da alone and parameter 1 db alone.
  const std::uint64_t from_a =
      ins.a >= 0 ? program_.code[static_cast<std::size_t>(ins.a)].depends : 0;
  const std::uint64_t from_b =
      ins.b >= 0 ? program_.code[static_cast<std::size_t>(ins.b)].depends : 0;
  while (mask != 0) {
    // Visits the set bits from the lowest up, and the next line clears the one just taken: the
    // mask 10 gives k = 1, then 3. Each such bit was given a slot by the constructor, from the
    // same masks.
    const auto k = static_cast<std::size_t>(std::countr_zero(mask));
    mask &= mask - 1;
    DD* d = derivatives_.data() +
            static_cast<std::size_t>(slot_[reg * parameters_.size() + k]) * kModelBlockDD;
    const DD* da = (from_a >> k & 1U) != 0 ? derivative_of(ins.a, k) : nullptr;
    const DD* db = (from_b >> k & 1U) != 0 ? derivative_of(ins.b, k) : nullptr;
    // The chain rule for two operands. In a product with a = 3 and b = 5, ga_ is 5 and gb_ is 3,
    // which gives 5 da + 3 db.
    if (da != nullptr && db != nullptr) {
      each_dd(d, count,
              [&](std::size_t i) { return dd_mul(ga_[i], da[i]) + dd_mul(gb_[i], db[i]); });
    } else if (da != nullptr) {
      each_dd(d, count, [&](std::size_t i) { return dd_mul(ga_[i], da[i]); });
    } else {
      each_dd(d, count, [&](std::size_t i) { return dd_mul(gb_[i], db[i]); });
    }
  }
}

// Fills ga_ and gb_ with the partial derivatives of the register by its operands. It reads v, so
// run() has to compute the values first.
void ModelEvaluatorDD::slopes(std::size_t reg, std::size_t count) {
  const ModelInstruction& ins = program_.code[reg];
  const DD* v = value_of(static_cast<int>(reg));
  const DD* a = ins.a >= 0 ? value_of(ins.a) : nullptr;
  const DD* b = ins.b >= 0 ? value_of(ins.b) : nullptr;
  const DD one{1.0, 0.0};
  const DD zero{};
  DD* ga = ga_.data();
  DD* gb = gb_.data();
  const auto both = [&](auto fa, auto fb) {
    for (std::size_t i = 0; i < count; ++i) {
      ga[i] = fa(i);
      gb[i] = fb(i);
    }
  };
  // Leaves gb_ with what an earlier register wrote. Operations that use this have no operand b, so
  // run() does not read it.
  const auto first = [&](auto fa) { each_dd(ga, count, fa); };
  switch (ins.op) {
    case ModelOp::kNegate:
      first([&](std::size_t) { return -one; });
      return;
    case ModelOp::kAdd:
      both([&](std::size_t) { return one; }, [&](std::size_t) { return one; });
      return;
    case ModelOp::kSubtract:
      both([&](std::size_t) { return one; }, [&](std::size_t) { return -one; });
      return;
    case ModelOp::kMultiply:
      both([&](std::size_t i) { return b[i]; }, [&](std::size_t i) { return a[i]; });
      return;
    // The slope by b is -a/b^2, written with the value as -v/b: for a = 6 and b = 2 that is -1.5.
    case ModelOp::kDivide:
      both([&](std::size_t i) { return one / b[i]; },
           [&](std::size_t i) { return -(v[i] / b[i]); });
      return;
    case ModelOp::kIntPower:
      first([&](std::size_t i) {
        // Here the power n - 1 is computed anew, with no division by a: for a = 2 and n = 3 it
        // gives 3 * 4 = 12.
        return DD{static_cast<double>(ins.index), 0.0} * dd_pow_int(a[i], ins.index - 1);
      });
      return;
    case ModelOp::kPowerConstant:
      first([&](std::size_t i) {
        // Reuses the value unless a is 0, where v/a could be 0/0 and the power c - 1 is computed
        // instead.
        return a[i].hi != 0.0 ? ins.constant * v[i] / a[i]
                              : ins.constant * dd_pow(a[i], ins.constant - 1.0);
      });
      return;
    case ModelOp::kPower:
      both(
          [&](std::size_t i) {
            return a[i].hi != 0.0 ? b[i] * v[i] / a[i] : b[i] * dd_pow(a[i], b[i] - 1.0);
          },
          [&](std::size_t i) { return v[i].hi == 0.0 ? zero : v[i] * dd_log(a[i]); });
      return;
    case ModelOp::kExp:
      first([&](std::size_t i) { return v[i]; });
      return;
    case ModelOp::kLog:
      first([&](std::size_t i) { return one / a[i]; });
      return;
    case ModelOp::kLog10:
      first([&](std::size_t i) {
        // The natural logarithm of 10 as a pair of doubles; the constant used by the double
        // evaluator would limit the slope to double precision.
        return one / (a[i] * DD{2.302585092994046, -2.1707562233822494e-16});
      });
      return;
    case ModelOp::kSqrt:
      first([&](std::size_t i) { return one / (v[i] * 2.0); });
      return;
    case ModelOp::kAbs:
      // The high part carries the sign of the pair, so testing it is enough; at 0 the slope is
      // taken as 0.
      first([&](std::size_t i) { return a[i].hi > 0.0 ? one : (a[i].hi < 0.0 ? -one : zero); });
      return;
    case ModelOp::kSin:
      first([&](std::size_t i) { return dd_cos(a[i]); });
      return;
    case ModelOp::kCos:
      first([&](std::size_t i) { return -dd_sin(a[i]); });
      return;
    case ModelOp::kTan:
      first([&](std::size_t i) { return one + v[i] * v[i]; });
      return;
    case ModelOp::kAsin:
      // As in the double evaluator, the factored form avoids the cancellation of 1 - a*a near 1
      // and -1.
      first([&](std::size_t i) { return one / dd_sqrt((one - a[i]) * (one + a[i])); });
      return;
    case ModelOp::kAcos:
      first([&](std::size_t i) { return -(one / dd_sqrt((one - a[i]) * (one + a[i]))); });
      return;
    case ModelOp::kAtan:
      first([&](std::size_t i) { return one / (one + a[i] * a[i]); });
      return;
    case ModelOp::kSinh:
      first([&](std::size_t i) { return dd_cosh(a[i]); });
      return;
    case ModelOp::kCosh:
      first([&](std::size_t i) { return dd_sinh(a[i]); });
      return;
    case ModelOp::kTanh:
      first([&](std::size_t i) { return (one - v[i]) * (one + v[i]); });
      return;
    case ModelOp::kErf:
    case ModelOp::kErfc: {
      // The constant 2/sqrt(pi) as a pair. For erfc = 1 - erf both parts change sign, because
      // negating only one would give a different number.
      const DD scale{ins.op == ModelOp::kErf ? 1.1283791670955126 : -1.1283791670955126,
                     ins.op == ModelOp::kErf ? 1.533545961316588e-17 : -1.533545961316588e-17};
      first([&](std::size_t i) { return scale * dd_exp(-(a[i] * a[i])); });
      return;
    }
    default:
      return;
  }
}

}  // namespace numerics
