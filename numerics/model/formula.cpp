// A recursive-descent parser over a lexer that reads one token ahead. Names
// are resolved once the whole text is read, because only then is it known
// whether the first expression was the left side (where y belongs) or the
// model (where every name but x, x1, ... and pi is a parameter).
#include "numerics/model/formula.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <utility>

#include "core/decimal_number.h"

namespace numerics {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct FunctionName {
  std::string_view name;
  FormulaOp op;
};

// Two names may share an operation (log and ln, atan and arctan). formula_function_name returns
// the first row that matches, so the order of the rows decides which spelling it gives.
constexpr std::array<FunctionName, 19> kFunctions{{
    {"exp", FormulaOp::kExp},     {"log", FormulaOp::kLog},   {"ln", FormulaOp::kLog},
    {"log10", FormulaOp::kLog10}, {"sqrt", FormulaOp::kSqrt}, {"abs", FormulaOp::kAbs},
    {"sin", FormulaOp::kSin},     {"cos", FormulaOp::kCos},   {"tan", FormulaOp::kTan},
    {"asin", FormulaOp::kAsin},   {"acos", FormulaOp::kAcos}, {"atan", FormulaOp::kAtan},
    {"arctan", FormulaOp::kAtan}, {"sinh", FormulaOp::kSinh}, {"cosh", FormulaOp::kCosh},
    {"tanh", FormulaOp::kTanh},   {"erf", FormulaOp::kErf},   {"erfc", FormulaOp::kErfc},
    {"pow", FormulaOp::kPower},
}};

enum class Token : std::uint8_t {
  kNumber,
  kName,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPower,
  kOpen,          // (
  kClose,         // )
  kOpenBracket,   // [
  kCloseBracket,  // ]
  kComma,
  kEquals,
  kEnd,
  kBad,  // a lexical error, its message in Lexeme::problem
};

// One token and its span [begin, end) in the text, from which names are spelled. The value counts
// for kNumber only and the problem for kBad only; a default lexeme is the end of the text.
struct Lexeme {
  Token token = Token::kEnd;
  std::size_t begin = 0;
  std::size_t end = 0;
  double value = 0.0;
  std::string problem;
};

// Concatenation by appending (gcc 12 at -O3 warns falsely about a literal
// followed by a temporary string).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

// The cast keeps bytes above 127, which are negative where char is signed, within the range the
// <cctype> functions accept.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Skips white space, then reads one token. A point starts a number only when a digit follows it,
  // so `.5` is a number and a lone `.` a bad character. Once the text is used up, each further
  // call gives kEnd again.
  Lexeme next() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
      ++at_;
    }
    Lexeme lexeme;
    lexeme.begin = at_;
    if (at_ >= text_.size()) {
      lexeme.end = at_;
      return lexeme;
    }
    const char c = text_[at_];
    if (digit(c) || (c == '.' && at_ + 1 < text_.size() && digit(text_[at_ + 1]))) {
      return number(lexeme);
    }
    if (name_start(c)) {
      while (at_ < text_.size() && name_char(text_[at_])) {
        ++at_;
      }
      lexeme.token = Token::kName;
      lexeme.end = at_;
      return lexeme;
    }
    ++at_;
    lexeme.token = punctuation(c);
    // `**` is a second spelling of `^`. The next star is taken at once, so `a**b` reaches the
    // parser as one power; `a* *b`, with a space, stays two stars.
    if (lexeme.token == Token::kStar && at_ < text_.size() && text_[at_] == '*') {
      ++at_;
      lexeme.token = Token::kPower;
    }
    if (lexeme.token == Token::kBad) {
      lexeme.problem = std::isprint(static_cast<unsigned char>(c)) != 0
                           ? joined({"unexpected character `", std::string(1, c), "`"})
                           : std::string("unexpected character");
    }
    lexeme.end = at_;
    return lexeme;
  }

 private:
  static Token punctuation(char c) {
    switch (c) {
      case '+':
        return Token::kPlus;
      case '-':
        return Token::kMinus;
      case '*':
        return Token::kStar;
      case '/':
        return Token::kSlash;
      case '^':
        return Token::kPower;
      case '(':
        return Token::kOpen;
      case ')':
        return Token::kClose;
      case '[':
        return Token::kOpenBracket;
      case ']':
        return Token::kCloseBracket;
      case ',':
        return Token::kComma;
      case '=':
        return Token::kEquals;
      default:
        return Token::kBad;
    }
  }

  // A decimal floating constant as C writes one: digits with an optional
  // point, or a point and digits, then an optional exponent with digits.
  Lexeme number(Lexeme lexeme) {
    while (at_ < text_.size() && digit(text_[at_])) {
      ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      while (at_ < text_.size() && digit(text_[at_])) {
        ++at_;
      }
    }
    // An `e` right after the digits always begins an exponent. `2exp(x)` is therefore an error at
    // the `x`, where a digit was expected, and not 2 followed by a function.
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      std::size_t after = at_ + 1;
      if (after < text_.size() && (text_[after] == '+' || text_[after] == '-')) {
        ++after;
      }
      if (after >= text_.size() || !digit(text_[after])) {
        lexeme.token = Token::kBad;
        lexeme.begin = after;
        lexeme.problem = "expected the digits of the exponent";
        at_ = after;
        return lexeme;
      }
      at_ = after;
      while (at_ < text_.size() && digit(text_[at_])) {
        ++at_;
      }
    }
    lexeme.end = at_;
    const char* first = text_.data() + lexeme.begin;
    // The reader has to consume the whole span found above: stopping short of its end is refused
    // in the same way as an error code.
    const auto read = read_decimal_number(first, text_.data() + at_, lexeme.value);
    if (read.ec != std::errc() || read.ptr != text_.data() + at_) {
      lexeme.token = Token::kBad;
      lexeme.problem = "number out of range";
      return lexeme;
    }
    lexeme.token = Token::kNumber;
    return lexeme;
  }

  // A view, not a copy: the text must outlive the lexer.
  std::string_view text_;
  std::size_t at_ = 0;
};

std::string quoted(std::string_view text) { return joined({"`", text, "`"}); }

// Thrown by fail() to leave the recursion from whatever depth the first error is found at; parse()
// and parse_formula() turn it into the error of a result.
struct Failure {
  FormulaError error;
};

// Recursive descent from the loosest binding to the tightest: sum, product, unary sign, power,
// primary. Each of these methods returns the index in nodes_ of the root of what it read and
// leaves current_ on the first token after it. An object parses its text once, because parse()
// moves the nodes out into the result.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), lexer_(text) { advance(); }

  ParsedFormula parse() {
    ParsedFormula result;
    result.formula.text = std::string(text_);
    try {
      parse_equation(result.formula);
    } catch (const Failure& failure) {
      // The nodes are moved into the formula only after all checks but the last, so a failed
      // result may hold the text and some fields without the nodes they index.
      result.error = failure.error;
    }
    return result;
  }

 private:
  // Grouping, signs and exponents nest by recursion: a bound keeps the stack
  // small whatever the text.
  static constexpr int kMaxNesting = 200;
  // Holds one level of nesting for as long as it lives. When the constructor throws, the
  // destructor does not run and the count stays raised, which does no harm because the failure
  // ends the parse.
  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) {
      if (++parser_.nesting_ > kMaxNesting) {
        fail(parser_.current_.begin, joined({"the formula nests too deeply (at most ",
                                             std::to_string(kMaxNesting), " levels)"}));
      }
    }
    ~Nesting() { --parser_.nesting_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  [[noreturn]] static void fail(std::size_t position, std::string message) {
    throw Failure{FormulaError{position, std::move(message)}};
  }

  void advance() {
    current_ = lexer_.next();
    if (current_.token == Token::kBad) {
      fail(current_.begin, current_.problem);
    }
  }

  [[nodiscard]] std::string_view spelling(const Lexeme& lexeme) const {
    return text_.substr(lexeme.begin, lexeme.end - lexeme.begin);
  }

  // Grows the three lists in step, so that one index serves for a node, its name and its grouping
  // mark. Indices stay valid as nodes are appended; a reference into nodes_ may not survive
  // another call.
  int add(FormulaNode node) {
    nodes_.push_back(node);
    names_.emplace_back();
    grouped_.push_back(false);
    return static_cast<int>(nodes_.size()) - 1;
  }

  void parse_equation(Formula& formula) {
    if (current_.token == Token::kEnd) {
      fail(current_.begin, "expected a formula");
    }
    int first = parse_sum();
    std::size_t equals = 0;
    int second = -1;
    if (current_.token == Token::kEquals) {
      equals = current_.begin;
      advance();
      if (current_.token == Token::kEnd) {
        fail(current_.begin, "expected the model after `=`");
      }
      second = parse_sum();
    }
    if (current_.token == Token::kEquals) {
      fail(current_.begin, "a formula has one `=` only");
    }
    if (current_.token != Token::kEnd) {
      fail(current_.begin, after_operand_message());
    }
    // Without an `=`, the one expression read is the model. For `a*x`, whose root is node 2, the
    // swap turns first = 2, second = -1 into first = -1, second = 2, and -1 then means no left
    // side.
    if (second < 0) {
      std::swap(first, second);
    }
    formula.model = second;
    formula.response_written = first >= 0;
    if (formula.response_written) {
      formula.response = first;
      formula.response_text = trimmed(text_.substr(0, equals));
    }
    resolve_names(formula, first);
    // A formula without a left side gets a plain y as its response, so that formula.response is
    // the index of a node either way.
    if (!formula.response_written) {
      FormulaNode y;
      y.op = FormulaOp::kResponse;
      formula.response = add(y);
    }
    // Has to come before the move below, since it reads nodes_. It refuses a name that
    // resolve_names has just accepted as a parameter.
    refuse_error_term(formula.model);
    formula.nodes = std::move(nodes_);
    // A model of numbers and predictors alone, such as `y = 2*x`, ends here. nodes_ has been moved
    // from by now, so the position is read through the formula.
    if (formula.parameters.empty()) {
      fail(nodes_of(formula, formula.model).position, "the model has no parameter to fit");
    }
  }

  static const FormulaNode& nodes_of(const Formula& formula, int node) {
    return formula.nodes[static_cast<std::size_t>(node)];
  }

  static std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
      ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
      --end;
    }
    return std::string(text.substr(begin, end - begin));
  }

  // NIST's files and textbooks end a model with `+ e`, the error term.
  void refuse_error_term(int model) const {
    const FormulaNode& root = nodes_[static_cast<std::size_t>(model)];
    if (root.op != FormulaOp::kAdd) {
      return;
    }
    const auto right = static_cast<std::size_t>(root.right);
    // Sums group to the left, so the right child of the root is the last term written. `a*x + e`
    // is refused, while `e + a*x`, `a + e*x` and `a*x + (e)` keep e as a parameter.
    if (!grouped_[right] && names_[right] == "e") {
      fail(nodes_[right].position,
           "`+ e` is the error term of the statistical model: leave it out (Euler's number is "
           "exp(1))");
    }
  }

  // Names become parameters, predictors or the response, in the order they
  // appear (nodes are made in the order of the text).
  void resolve_names(Formula& formula, int left_side) {
    const std::vector<bool> on_left = subtree(left_side);
    bool response_seen = false;
    // Empty until the first predictor is met, then true for the x1, x2 style and false for a bare
    // x; a later predictor must agree.
    std::optional<bool> numbered;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const std::string& name = names_[i];
      if (name.empty()) {
        continue;
      }
      FormulaNode& node = nodes_[i];
      if (name == "y") {
        if (!on_left[i]) {
          fail(node.position, "`y` is the response: it may stand only on the left of `=`");
        }
        node.op = FormulaOp::kResponse;
        response_seen = true;
        continue;
      }
      // Numbers, pi and functions have no entry in names_ and were skipped above, so what is
      // refused here is a parameter or a predictor.
      if (on_left[i]) {
        fail(node.position,
             joined({"the left side may hold only y, numbers and functions, not ", quoted(name)}));
      }
      if (const std::optional<int> index = predictor_index(name)) {
        const bool is_numbered = name.size() > 1;
        if (numbered.has_value() && *numbered != is_numbered) {
          fail(node.position, "write the predictor as x alone or as x1, x2, ...: not both");
        }
        numbered = is_numbered;
        node.op = FormulaOp::kPredictor;
        node.index = *index;
        // The highest number counts, not how many are used: `b*x3` alone makes three predictors.
        formula.predictors = std::max(formula.predictors, *index + 1);
        formula.numbered_predictors = is_numbered;
        continue;
      }
      node.op = FormulaOp::kParameter;
      // Parameters are numbered by first appearance and a repeated name keeps its index: in
      // `b*exp(-a*x) + b`, b is 0 and a is 1.
      node.index = parameter_index(formula, name, node.position);
    }
    if (left_side >= 0 && !response_seen) {
      fail(nodes_[static_cast<std::size_t>(left_side)].position, "the left side must hold y");
    }
  }

  static int parameter_index(Formula& formula, const std::string& name, std::size_t position) {
    for (std::size_t k = 0; k < formula.parameters.size(); ++k) {
      if (formula.parameters[k] == name) {
        return static_cast<int>(k);
      }
    }
    // Tested only after the search, so a full list still accepts names it already holds.
    if (static_cast<int>(formula.parameters.size()) >= kMaxModelParameters) {
      fail(position, joined({"a model may have at most ", std::to_string(kMaxModelParameters),
                             " parameters"}));
    }
    formula.parameters.push_back(name);
    return static_cast<int>(formula.parameters.size()) - 1;
  }

  // x is predictor 0; x1, x2, ... (no leading zero) are 0, 1, ...
  static std::optional<int> predictor_index(const std::string& name) {
    if (name == "x") {
      return 0;
    }
    // At most five digits are read, so the number cannot overflow an int. Names such as `x0`,
    // `x01` or `x123456` are not predictors and become parameters.
    if (name.size() < 2 || name[0] != 'x' || name[1] == '0' || name.size() > 6) {
      return std::nullopt;
    }
    int index = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!digit(name[i])) {
        return std::nullopt;
      }
      index = index * 10 + (name[i] - '0');
    }
    return index - 1;
  }

  // The nodes of the subtree at `root`: children are always made before
  // their parent, so one sweep down from the root finds them all.
  [[nodiscard]] std::vector<bool> subtree(int root) const {
    std::vector<bool> inside(nodes_.size(), false);
    // With no left side nothing is marked, so resolve_names treats each name as part of the model.
    if (root < 0) {
      return inside;
    }
    inside[static_cast<std::size_t>(root)] = true;
    // The index is lowered before the body runs, so the sweep starts at the root itself and still
    // reaches node 0 with an unsigned counter.
    for (std::size_t i = static_cast<std::size_t>(root) + 1; i-- > 0;) {
      if (!inside[i]) {
        continue;
      }
      for (const int child : {nodes_[i].left, nodes_[i].right}) {
        if (child >= 0) {
          inside[static_cast<std::size_t>(child)] = true;
        }
      }
    }
    return inside;
  }

  // Explains a token that cannot follow a complete expression. Two operands side by side end up
  // here: `2 x` stops at the x and asks for an operator.
  [[nodiscard]] std::string after_operand_message() const {
    switch (current_.token) {
      case Token::kClose:
        return "this `)` closes nothing";
      case Token::kCloseBracket:
        return "this `]` closes nothing";
      case Token::kComma:
        return "a `,` separates the arguments of a function only";
      default:
        return joined({"expected an operator (+ - * / ^) or the end of the formula, found ",
                       quoted(spelling(current_))});
    }
  }

  int binary(FormulaOp op, int left, int right, std::size_t position) {
    FormulaNode node;
    node.op = op;
    node.left = left;
    node.right = right;
    node.position = position;
    return add(node);
  }

  int parse_sum() {
    int left = parse_product();
    // A loop and not a recursion, so that operators of one rank group to the left: `a - b - c` is
    // (a - b) - c. Long sums thus add no nesting.
    while (current_.token == Token::kPlus || current_.token == Token::kMinus) {
      const FormulaOp op = current_.token == Token::kPlus ? FormulaOp::kAdd : FormulaOp::kSubtract;
      // Taken from the left operand, so a node points to the start of its first operand: for `(a +
      // b)*c` that is the a, not the parenthesis.
      const std::size_t position = nodes_[static_cast<std::size_t>(left)].position;
      advance();
      const int right = parse_product();
      left = binary(op, left, right, position);
    }
    return left;
  }

  int parse_product() {
    int left = parse_unary();
    while (current_.token == Token::kStar || current_.token == Token::kSlash) {
      const FormulaOp op =
          current_.token == Token::kStar ? FormulaOp::kMultiply : FormulaOp::kDivide;
      const std::size_t position = nodes_[static_cast<std::size_t>(left)].position;
      advance();
      // The operand is a unary expression, so a sign may follow the operator directly, as in
      // `a*-b`.
      const int right = parse_unary();
      left = binary(op, left, right, position);
    }
    return left;
  }

  // A unary sign applies to the whole power after it: -x^2 is -(x^2).
  int parse_unary() {
    // Groups and arguments come back here through parse_sum, signs and exponents directly, so this
    // one count bounds the whole recursion. In `-(x)` the sign, the group and the x make three
    // levels.
    const Nesting nesting(*this);
    if (current_.token == Token::kMinus || current_.token == Token::kPlus) {
      const bool negate = current_.token == Token::kMinus;
      const std::size_t position = current_.begin;
      advance();
      const int operand = parse_unary();
      if (!negate) {
        return operand;
      }
      FormulaNode node;
      node.op = FormulaOp::kNegate;
      node.left = operand;
      node.position = position;
      return add(node);
    }
    return parse_power();
  }

  // Right-associative; the exponent may carry its own sign (2^-x).
  int parse_power() {
    const int base = parse_primary();
    if (current_.token != Token::kPower) {
      return base;
    }
    advance();
    // Going through parse_unary leads back to parse_power for a chain, which gives the grouping to
    // the right: `2^3^2` is 2^9 = 512, not 8^2 = 64.
    const int exponent = parse_unary();
    return binary(FormulaOp::kPower, base, exponent,
                  nodes_[static_cast<std::size_t>(base)].position);
  }

  static Token closing(Token open) {
    return open == Token::kOpen ? Token::kClose : Token::kCloseBracket;
  }

  // Each opener needs its own kind of closer, so `(a]` fails at the `]`. The message counts
  // columns from 1, where positions count from 0.
  void expect_closing(Token open, std::size_t open_position) {
    if (current_.token != closing(open)) {
      const char* want = open == Token::kOpen ? "`)`" : "`]`";
      const char* opener = open == Token::kOpen ? "`(`" : "`[`";
      fail(current_.begin, joined({"expected ", want, " to close the ", opener, " at column ",
                                   std::to_string(open_position + 1)}));
    }
    advance();
  }

  int parse_primary() {
    // A copy, because advance() overwrites current_ while the old token is still needed.
    const Lexeme lexeme = current_;
    switch (lexeme.token) {
      case Token::kNumber: {
        advance();
        FormulaNode node;
        node.value = lexeme.value;
        node.position = lexeme.begin;
        return add(node);
      }
      case Token::kName:
        advance();
        return parse_name(lexeme);
      case Token::kOpen:
      case Token::kOpenBracket: {
        advance();
        const int inner = parse_sum();
        expect_closing(lexeme.token, lexeme.begin);
        // The shape of the tree already holds the grouping, so no node is added; the mark serves
        // refuse_error_term.
        grouped_[static_cast<std::size_t>(inner)] = true;
        return inner;
      }
      case Token::kEnd:
        fail(lexeme.begin, "expected a number, a name or `(` at the end of the formula");
      default:
        fail(lexeme.begin,
             joined({"expected a number, a name or `(`, found ", quoted(spelling(lexeme))}));
    }
  }

  int parse_name(const Lexeme& lexeme) {
    const std::string name(spelling(lexeme));
    // The name is already consumed, so current_ is the token after it. An opening bracket there
    // makes a call whatever the name is: `b(x)` is an unknown function, not a product.
    const bool call = current_.token == Token::kOpen || current_.token == Token::kOpenBracket;
    const std::optional<FormulaOp> function = formula_function(name);
    if (call) {
      if (!function.has_value()) {
        fail(lexeme.begin, unknown_function_message(name));
      }
      return parse_call(*function, name, lexeme.begin);
    }
    if (function.has_value()) {
      fail(lexeme.begin, joined({quoted(name), " is a function: expected `(` after it"}));
    }
    FormulaNode node;
    node.position = lexeme.begin;
    if (name == "pi") {
      node.op = FormulaOp::kPi;
      node.value = kPi;
      return add(node);
    }
    // The operation stays open until resolve_names has seen the whole text; the entry in names_
    // marks the node as waiting for it.
    const int index = add(node);
    names_[static_cast<std::size_t>(index)] = name;
    return index;
  }

  static std::string unknown_function_message(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A wrong case is tried first, so `Exp(x)` suggests `exp`. A name that matches nothing is
    // taken for a product without its star: `b(x)` suggests `b*(`.
    if (lower != name && formula_function(lower).has_value()) {
      return joined(
          {"unknown function ", quoted(name), " (names are case-sensitive: ", quoted(lower), ")"});
    }
    if (name == "pi") {
      return "`pi` is a constant, not a function";
    }
    return joined({"unknown function ", quoted(name), " (for a product write ",
                   quoted(joined({name, "*("})), ")"});
  }

  int parse_call(FormulaOp op, const std::string& name, std::size_t position) {
    const Token open = current_.token;
    const std::size_t open_position = current_.begin;
    advance();
    // pow is the one function of two arguments. It shares kPower with `^`, so `pow(a, b)` and
    // `a^b` build the same kind of node.
    const int wanted = op == FormulaOp::kPower ? 2 : 1;
    std::vector<int> arguments;
    // An empty list is let through, so that `exp()` is reported by the count below as having 0
    // arguments.
    if (current_.token != closing(open)) {
      arguments.push_back(parse_sum());
      while (current_.token == Token::kComma) {
        advance();
        arguments.push_back(parse_sum());
      }
    }
    expect_closing(open, open_position);
    if (static_cast<int>(arguments.size()) != wanted) {
      fail(position,
           joined({quoted(name), " takes ", wanted == 2 ? "two arguments" : "one argument",
                   ", not ", std::to_string(arguments.size())}));
    }
    FormulaNode node;
    node.op = op;
    node.left = arguments[0];
    node.right = wanted == 2 ? arguments[1] : -1;
    node.position = position;
    return add(node);
  }

  // Must be the same text the lexer reads, because the positions in its lexemes index into this
  // view.
  std::string_view text_;
  Lexer lexer_;
  Lexeme current_;
  std::vector<FormulaNode> nodes_;
  std::vector<std::string> names_;  // the name of a name node, until it is resolved
  std::vector<bool> grouped_;       // written inside ( ) or [ ]
  int nesting_ = 0;
};

}  // namespace

// A bad formula comes back as a result with its error set and its text kept, not as an exception.
ParsedFormula parse_formula(std::string_view text) {
  try {
    return Parser(text).parse();
  } catch (const Failure& failure) {  // an error in the first token
    ParsedFormula result;
    result.formula.text = std::string(text);
    result.error = failure.error;
    return result;
  }
}

// Gives the spelling the formula itself uses: index 0 is `x` for `a*x` but `x1` for `a*x1`. An
// index above 0 has a number in either case.
std::string predictor_name(const Formula& formula, int index) {
  return formula.numbered_predictors || index > 0 ? joined({"x", std::to_string(index + 1)})
                                                  : std::string("x");
}

// The match is exact, case included. `pi` is not in the table, so it gives nullopt like any other
// name.
std::optional<FormulaOp> formula_function(std::string_view name) {
  for (const FunctionName& f : kFunctions) {
    if (f.name == name) {
      return f.op;
    }
  }
  return std::nullopt;
}

// An operation without a function spelling, such as kAdd, gives an empty view; kPower gives `pow`
// even for a node written with `^`.
std::string_view formula_function_name(FormulaOp op) {
  for (const FunctionName& f : kFunctions) {
    if (f.op == op) {
      return f.name;
    }
  }
  return {};
}

}  // namespace numerics
