// Expressions, statements and blocks.
//
// Expressions are parsed by precedence climbing over the cursor. Three
// restrictions travel down the grammar as the compiler's parser has them: no
// struct literal in conditions (`if x == S {}` ends at the block), statement
// expressions that end after a block-like form (`match x {} - 1` is two
// statements), and `let` only inside conditions. A wrapping node (binary
// operator, call, cast, attributes) is opened after the fact at the
// checkpoint of its leftmost operand, so every token lands once, in order.

// The full grammar only: the derive-only build (VELM_DERIVE_ONLY) has none of this.
#ifndef VELM_DERIVE_ONLY

#include <string_view>

#include "containers.h"
#include "parser.h"

namespace velm::syntax {
namespace {

using Checkpoint = TreeBuilder::Checkpoint;

constexpr unsigned kNoStruct = 1;  // `Path {` does not start a struct literal
constexpr unsigned kStmt = 2;      // statement start: a block-like form is complete
constexpr unsigned kAllowLet = 4;  // `let` expressions (conditions, guards)

// Binding power of the infix operators, loosest first.
enum Prec : int {
  kAssign = 1,  // `=` and compound assignment, right associative
  kRange,       // `..` and `..=`, not associative
  kOr,
  kAnd,
  kCompare,  // not associative: `a < b < c` is rejected
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,
};

struct BinOp {
  int prec = 0;  // 0 when no infix operator stands at the cursor
  int len = 0;   // tokens the operator spans
};

bool block_like(NodeKind k) {
  switch (k) {
    case NodeKind::BlockExpr: case NodeKind::IfExpr: case NodeKind::MatchExpr:
    case NodeKind::LoopExpr: case NodeKind::WhileExpr: case NodeKind::ForExpr:
      return true;
    default:
      return false;
  }
}

// A tuple index after `.`: digits, or the float `0.1` that `x.0.1` lexes to.
bool is_tuple_index(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  bool dot = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !dot && i + 1 < text.size()) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// The expression, statement and block grammar, as a view over the parser.
struct Parser::ExprState {
  Parser& p;
  TreeBuilder& b;

  explicit ExprState(Parser& parser) : p(parser), b(parser.b_) {}

  const Node* wrap(Checkpoint cp, NodeKind kind) {
    b.start_at(cp, kind);
    return b.finish();
  }

  // Operator chains (`a + b + c`, `x.f().g()`) nest the tree without
  // recursion; each link counts against the depth bound until the
  // expression ends, so the tree stays as shallow as the bound promises.
  struct ChainScope {
    Parser& p;
    int saved;
    explicit ChainScope(Parser& parser) : p(parser), saved(parser.depth_) {}
    ~ChainScope() { p.depth_ = saved; }
  };
  void chain(Checkpoint cp, NodeKind kind) {
    p.chain_link();
    wrap(cp, kind);
  }

  void outer_attributes_opt() {
    if (p.at_punct('#') && p.at_open(Delimiter::Bracket, 1)) p.outer_attributes();
  }

  void inner_attributes_opt() {
    if (p.at_punct('#') && p.at_punct('!', 1) && p.at_open(Delimiter::Bracket, 2))
      p.inner_attributes();
  }

  bool at_range_op() const { return p.at_punct_seq(".."); }

  // `!` followed by a delimited group: a macro invocation after a path.
  bool at_macro_bang(std::size_t k = 0) const {
    if (!p.at_punct('!', k) || p.at_punct_seq("!=", k)) return false;
    const Token& g = p.nth(k + 1);
    return g.kind == TokenKind::Open && g.delim != Delimiter::None;
  }

  // A simple path followed by `!` and a group: a macro statement. Scans the
  // flat tokens directly, so a long path costs one pass.
  bool at_macro_call() const {
    const TokenStream& t = p.tokens_;
    std::size_t i = p.pos_, end = p.ends_.back();
    auto path_sep = [&](std::size_t j) {
      return j + 1 < end && t[j].is_punct(':') && t[j].spacing == Spacing::Joint &&
             t[j + 1].is_punct(':');
    };
    if (path_sep(i)) i += 2;
    for (;;) {
      if (i >= end || t[i].kind != TokenKind::Ident || t[i].text == "_") return false;
      if (!t[i].raw && p.reserved(t[i].text) && t[i].text != "self" &&
          t[i].text != "super" && t[i].text != "crate" && t[i].text != "Self")
        return false;
      ++i;
      if (!path_sep(i)) break;
      i += 2;
    }
    if (i + 1 >= end || !t[i].is_punct('!')) return false;
    if (t[i].spacing == Spacing::Joint && t[i + 1].is_punct('=')) return false;
    return t[i + 1].kind == TokenKind::Open && t[i + 1].delim != Delimiter::None;
  }

  // Keyword forms that start an expression although an item could start
  // with the same keyword: `unsafe {`, `const {`, `async move |x|`, ...
  bool at_expr_keyword() const {
    auto next_is = [&](std::size_t k) {
      return p.at_open(Delimiter::Brace, k) || p.at_punct('|', k) || p.at_keyword("move", k);
    };
    if (p.at_keyword("unsafe")) return p.at_open(Delimiter::Brace, 1);
    if (p.at_keyword("const") || p.at_keyword("async")) return next_is(1);
    if (p.at_keyword("static")) return p.at_punct('|', 1) || p.at_keyword("move", 1);
    return false;
  }

  // What the compiler calls `can_begin_expr`.
  bool can_begin_expr() const {
    const Token& t = p.cur();
    switch (t.kind) {
      case TokenKind::Literal:
      case TokenKind::Open:
        return true;
      case TokenKind::Close:
        return false;
      case TokenKind::Ident: {
        if (t.raw || !p.reserved(t.text)) return true;
        static constexpr std::string_view kStarters[] = {
            "true",   "false", "self",  "super",  "crate",  "Self",   "async",
            "break",  "const", "continue", "for", "if",     "let",    "loop",
            "match",  "move",  "return", "unsafe", "while", "yield",  "static",
            "become", "box",   "do"};
        for (std::string_view s : kStarters)
          if (t.text == s) return true;
        return false;
      }
      case TokenKind::Punct:
        switch (t.ch) {
          case '!': case '-': case '*': case '&': case '|': case '<': case '#':
            return true;
          case '.':
            return p.at_punct_seq("..");
          case ':':
            return p.at_punct_seq("::");
          case '\'':
            return p.at_lifetime();
          default:
            return false;
        }
    }
    return false;
  }

  // An operand may follow `break`, `return`, `..` and the like.
  bool at_operand(unsigned r) const {
    return can_begin_expr() && !((r & kNoStruct) && p.at_open(Delimiter::Brace));
  }

  BinOp binary_op() const {
    if (p.at_keyword("as")) return {kCast, 1};
    const Token& t = p.cur();
    if (t.kind != TokenKind::Punct) return {};
    auto seq = [&](std::string_view s) { return p.at_punct_seq(s); };
    switch (t.ch) {
      case '.':
        if (seq("...")) return {};
        if (seq("..=")) return {kRange, 3};
        if (seq("..")) return {kRange, 2};
        return {};
      case '<':
        if (seq("<<=")) return {kAssign, 3};
        if (seq("<<")) return {kShift, 2};
        if (seq("<=")) return {kCompare, 2};
        return {kCompare, 1};
      case '>':
        if (seq(">>=")) return {kAssign, 3};
        if (seq(">>")) return {kShift, 2};
        if (seq(">=")) return {kCompare, 2};
        return {kCompare, 1};
      case '=':
        if (seq("==")) return {kCompare, 2};
        if (seq("=>")) return {};
        return {kAssign, 1};
      case '!':
        return seq("!=") ? BinOp{kCompare, 2} : BinOp{};
      case '&':
        if (seq("&&")) return {kAnd, 2};
        if (seq("&=")) return {kAssign, 2};
        return {kBitAnd, 1};
      case '|':
        if (seq("||")) return {kOr, 2};
        if (seq("|=")) return {kAssign, 2};
        return {kBitOr, 1};
      case '-':
        if (seq("->")) return {};
        return seq("-=") ? BinOp{kAssign, 2} : BinOp{kSum, 1};
      case '+':
        return seq("+=") ? BinOp{kAssign, 2} : BinOp{kSum, 1};
      case '*': case '/': case '%':
        return p.at_punct('=', 1) && t.spacing == Spacing::Joint ? BinOp{kAssign, 2}
                                                                 : BinOp{kProduct, 1};
      case '^':
        return seq("^=") ? BinOp{kAssign, 2} : BinOp{kBitXor, 1};
      default:
        return {};
    }
  }

  // ---- expressions ----

  void expr(unsigned r) { expr_bp(0, r, b.checkpoint(), false); }

  // An expression whose operators bind at least as tightly as `min_prec`.
  // `cp` is where it starts; with `attrs_done`, its outer attributes were
  // already built there. Returns true when, at statement start, a block-like
  // form ended it.
  bool expr_bp(int min_prec, unsigned r, Checkpoint cp, bool attrs_done) {
    Deeper d(p);
    ChainScope chain_scope(p);
    if (!attrs_done) outer_attributes_opt();
    if (at_range_op()) {
      // A prefix range takes the rest of the operand: `a == ..b || c` is `a == ..(b || c)`.
      Checkpoint rcp = b.checkpoint();
      prefix_range(r, rcp);
      if (rcp != cp) wrap(cp, NodeKind::AttrExpr);
      return false;
    }
    bool complete = operand(r, cp, true);
    return expr_tail(min_prec, r, cp, complete);
  }

  bool expr_tail(int min_prec, unsigned r, Checkpoint cp, bool complete) {
    if (complete && (r & kStmt)) return true;
    binary_rest(cp, min_prec, r & ~kStmt);
    return false;
  }

  void prefix_range(unsigned r, Checkpoint cp) {
    if (p.at_punct_seq("...")) p.fail_at(p.cur(), "unexpected `...`; a range is written `..` or `..=`");
    bool inclusive = p.at_punct_seq("..=");
    p.bump_n(inclusive ? 3 : 2);
    if (inclusive || at_operand(r)) expr_bp(kRange + 1, r & ~kStmt, b.checkpoint(), false);
    wrap(cp, NodeKind::RangeExpr);
  }

  void binary_rest(Checkpoint cp, int min_prec, unsigned r) {
    bool after_compare = false;
    for (;;) {
      BinOp op = binary_op();
      if (op.prec == 0 || op.prec < min_prec) return;
      if (op.prec == kCompare && after_compare)
        p.fail_at(p.cur(), "comparison operators cannot be chained; use parentheses");
      p.bump_n(op.len);
      if (op.prec == kCast) {
        p.type(false);
        chain(cp, NodeKind::CastExpr);
        after_compare = false;
        continue;
      }
      if (op.prec == kRange) {
        if (op.len == 3 || at_operand(r)) expr_bp(kRange + 1, r, b.checkpoint(), false);
        chain(cp, NodeKind::RangeExpr);
        return;
      }
      unsigned rhs = op.prec == kAssign ? (r & kNoStruct) : r;
      expr_bp(op.prec == kAssign ? kAssign : op.prec + 1, rhs, b.checkpoint(), false);
      chain(cp, NodeKind::BinaryExpr);
      after_compare = op.prec == kCompare;
    }
  }

  // Attributes, prefix operators, a primary expression and its postfix
  // operators. Returns true for a block-like form with nothing after it.
  bool operand(unsigned r, Checkpoint cp, bool attrs_done) {
    if (!attrs_done) outer_attributes_opt();
    Checkpoint ocp = b.checkpoint();
    bool complete = false;
    unsigned inner = r & kNoStruct;
    if (p.at_punct('-') || p.at_punct('!') || p.at_punct('*')) {
      Deeper d(p);
      p.bump();
      operand(inner, b.checkpoint(), false);
      wrap(ocp, NodeKind::UnaryExpr);
    } else if (p.at_punct('&')) {
      // `&&x` is two borrows; each `&` is its own RefExpr.
      Deeper d(p);
      p.bump();
      if (p.at_keyword("raw") && (p.at_keyword("const", 1) || p.at_keyword("mut", 1)))
        p.bump_n(2);
      else
        p.eat_keyword("mut");
      Checkpoint acp = b.checkpoint();
      outer_attributes_opt();
      if (at_range_op()) {  // `&..x`, as the compiler allows after a borrow
        Checkpoint rcp = b.checkpoint();
        prefix_range(inner, rcp);
        if (rcp != acp) wrap(acp, NodeKind::AttrExpr);
      } else {
        operand(inner, acp, true);
      }
      wrap(ocp, NodeKind::RefExpr);
    } else {
      complete = primary(r, ocp);
      complete = postfix(ocp, complete, r);
    }
    if (ocp != cp) wrap(cp, NodeKind::AttrExpr);
    return complete;
  }

  // Calls, indexing, fields, methods, `.await` and `?`. After a block-like
  // statement expression only `.` and `?` continue it, as in the compiler.
  bool postfix(Checkpoint cp, bool complete, unsigned r) {
    complete = complete && (r & kStmt);
    for (;;) {
      if (p.at_punct('?')) {
        p.bump();
        chain(cp, NodeKind::TryExpr);
      } else if (p.at_punct('.') && !at_range_op()) {
        dot_suffix(cp);
      } else if (complete) {
        return true;
      } else if (p.at_open(Delimiter::Paren)) {
        call_args();
        chain(cp, NodeKind::CallExpr);
      } else if (p.at_open(Delimiter::Bracket)) {
        p.enter(Delimiter::Bracket);
        expr(0);
        if (!p.at_end()) p.fail("`]`");
        p.leave();
        chain(cp, NodeKind::IndexExpr);
      } else {
        return false;
      }
      complete = false;
    }
  }

  void dot_suffix(Checkpoint cp) {
    p.bump();  // `.`
    // `0.` lexes as a float when neither a digit, a `.` nor a name follows
    // the dot (a blank, a line end, a comment); the compiler splits it into
    // a tuple index and the `.` of the next suffix: `x.0. len()` is
    // `x.0.len()`, and `x.0.` before a line starting with `1` is `x.0.1`.
    while (p.at_literal() && p.cur().text.size() > 1 && p.cur().text.back() == '.') {
      std::string_view text = p.cur().text;
      if (!is_tuple_index(text.substr(0, text.size() - 1))) p.fail("tuple index");
      p.bump();
      chain(cp, NodeKind::FieldExpr);
    }
    if (p.at_keyword("await")) {
      p.bump();
      chain(cp, NodeKind::AwaitExpr);
    } else if (p.at_literal()) {
      if (!is_tuple_index(p.cur().text)) p.fail("tuple index");
      p.bump();
      chain(cp, NodeKind::FieldExpr);
    } else if (p.at_ident()) {
      if (!p.at_punct_seq("::", 1) && !p.at_open(Delimiter::Paren, 1)) {
        p.bump();
        chain(cp, NodeKind::FieldExpr);
        return;
      }
      b.start(NodeKind::PathSegment);
      p.bump();
      p.segment_args(PathStyle::Expr);
      b.finish();
      if (!p.at_open(Delimiter::Paren)) p.fail("`(`");
      call_args();
      chain(cp, NodeKind::MethodCallExpr);
    } else {
      p.fail("field name, tuple index or method after `.`");
    }
  }

  void call_args() {
    p.enter(Delimiter::Paren);
    while (!p.at_end()) {
      expr(0);
      if (!p.eat_punct(',')) break;
    }
    if (!p.at_end()) p.fail("`,` or `)`");
    p.leave();
  }

  // One primary expression at `cp` (nothing consumed yet). Returns true when
  // it is block-like.
  bool primary(unsigned r, Checkpoint cp) {
    const Token& t = p.cur();
    switch (t.kind) {
      case TokenKind::Literal:
        b.start(NodeKind::LiteralExpr);
        p.bump();
        b.finish();
        return false;
      case TokenKind::Open:
        switch (t.delim) {
          case Delimiter::Paren: paren_or_tuple(); return false;
          case Delimiter::Bracket: array(); return false;
          case Delimiter::Brace:
            p.block();
            wrap(cp, NodeKind::BlockExpr);
            return true;
          case Delimiter::None: return invisible(r, cp);
        }
        return false;
      case TokenKind::Punct:
        if (p.at_punct('|')) {
          closure(r);
          return false;
        }
        if (p.at_lifetime()) return labeled(cp);
        if (p.at_punct('<') || p.at_punct_seq("::")) return path_expr(r, cp);
        break;
      case TokenKind::Ident:
        if (!t.raw) {
          if (Optional<bool> kw = keyword_expr(r, cp)) return *kw;
        }
        if (p.at_segment()) return path_expr(r, cp);
        break;
      case TokenKind::Close:
        break;
    }
    p.fail("expression");
  }

  // Expressions introduced by a keyword; nothing when the word is not one.
  Optional<bool> keyword_expr(unsigned r, Checkpoint cp) {
    std::string_view w = p.cur().text;
    if (w == "true" || w == "false") {
      b.start(NodeKind::LiteralExpr);
      p.bump();
      b.finish();
      return false;
    }
    if (w == "_") {
      b.start(NodeKind::UnderscoreExpr);
      p.bump();
      b.finish();
      return false;
    }
    if (w == "if") {
      if_expr();
      return true;
    }
    if (w == "match") {
      match_expr();
      return true;
    }
    if (w == "loop" || w == "while") {
      loop_expr(cp);
      return true;
    }
    if (w == "for") {
      if (at_closure_binder()) {
        closure(r);
        return false;
      }
      loop_expr(cp);
      return true;
    }
    if (w == "unsafe") {
      p.bump();
      p.block();
      wrap(cp, NodeKind::BlockExpr);
      return true;
    }
    if (w == "const") {
      if (p.at_open(Delimiter::Brace, 1)) {
        p.bump();
        p.block();
        wrap(cp, NodeKind::BlockExpr);
        return true;
      }
      closure(r);
      return false;
    }
    if (p.at_keyword("async")) {
      std::size_t k = p.at_keyword("move", 1) ? 2 : 1;
      if (p.at_open(Delimiter::Brace, k)) {
        p.bump_n(k);
        p.block();
        wrap(cp, NodeKind::BlockExpr);  // not block-like: `async {}` needs its `;`
        return false;
      }
      closure(r);
      return false;
    }
    if (w == "move" || w == "static") {
      closure(r);
      return false;
    }
    if (w == "break" || w == "continue") {
      b.start(w == "break" ? NodeKind::BreakExpr : NodeKind::ContinueExpr);
      p.bump();
      if (p.at_lifetime_arg()) p.lifetime_arg();
      if (w == "break" && at_operand(r)) expr_bp(0, r & kNoStruct, b.checkpoint(), false);
      b.finish();
      return false;
    }
    if (w == "return" || w == "yield" || w == "become") {
      b.start(w == "return" ? NodeKind::ReturnExpr
                            : w == "yield" ? NodeKind::YieldExpr : NodeKind::BecomeExpr);
      p.bump();
      if (w == "become" || at_operand(r)) expr_bp(0, r & kNoStruct, b.checkpoint(), false);
      b.finish();
      return false;
    }
    if (w == "let" && (r & kAllowLet)) {
      // The scrutinee stops before `&&` and `||`, which chain conditions.
      b.start(NodeKind::LetExpr);
      p.bump();
      p.pattern();
      if (!p.eat_single_eq()) p.fail("`=`");
      expr_bp(kAnd + 1, r & kNoStruct, b.checkpoint(), false);
      b.finish();
      return false;
    }
    return {};
  }

  // `for<` followed by what can only be a generic parameter list.
  bool at_closure_binder() const {
    if (!p.at_punct('<', 1)) return false;
    return p.at_punct('>', 2) || p.at_lifetime(2) || p.at_punct('#', 2) ||
           p.at_keyword("const", 2);
  }

  // A path, a struct literal or a macro invocation.
  bool path_expr(unsigned r, Checkpoint cp) {
    if (p.at_punct('<')) {
      p.qualified_path(NodeKind::PathExpr, PathStyle::Expr);
      if (p.at_open(Delimiter::Brace) && !(r & kNoStruct)) struct_expr(cp);
      return false;
    }
    p.path(PathStyle::Expr);
    if (at_macro_bang()) {
      p.bump();
      bool braced = p.at_open(Delimiter::Brace);
      p.token_tree();
      wrap(cp, NodeKind::MacroCall);
      wrap(cp, NodeKind::MacroExpr);
      return braced;  // `m! {}` is block-like, as in a match arm
    }
    if (p.at_open(Delimiter::Brace) && !(r & kNoStruct)) {
      struct_expr(cp);
      return false;
    }
    wrap(cp, NodeKind::PathExpr);
    return false;
  }

  // `{ a, b: 1, 0: x, ..base }` after the path built since `cp`.
  void struct_expr(Checkpoint cp) {
    p.enter(Delimiter::Brace);
    while (!p.at_end()) {
      if (at_range_op()) {
        p.bump_n(2);
        if (!p.at_end()) expr(0);
        if (!p.at_end()) p.fail("`}` after the base expression");
        break;
      }
      Checkpoint fcp = b.checkpoint();
      outer_attributes_opt();
      if (p.at_literal() && is_tuple_index(p.cur().text) && at_colon_after(1)) {
        p.bump();
      } else if (!p.at_ident()) {
        p.fail("field name");
      } else {
        p.bump();
      }
      if (p.eat_colon()) expr(0);
      wrap(fcp, NodeKind::StructExprField);
      if (!p.eat_punct(',')) break;
    }
    if (!p.at_end()) p.fail("`,` or `}`");
    p.leave();
    wrap(cp, NodeKind::StructExpr);
  }

  bool at_colon_after(std::size_t k) const {
    return p.at_punct(':', k) && !p.at_punct_seq("::", k);
  }

  // `()`, `(a)`, `(a,)`, `(a, b)`.
  void paren_or_tuple() {
    Checkpoint cp = b.checkpoint();
    p.enter(Delimiter::Paren);
    bool tuple = p.at_end();
    while (!p.at_end()) {
      expr(0);
      if (!p.eat_punct(',')) break;
      tuple = true;
    }
    if (!p.at_end()) p.fail("`,` or `)`");
    p.leave();
    wrap(cp, tuple ? NodeKind::TupleExpr : NodeKind::ParenExpr);
  }

  // `[a, b]` or `[x; N]`.
  void array() {
    Checkpoint cp = b.checkpoint();
    p.enter(Delimiter::Bracket);
    NodeKind kind = NodeKind::ArrayExpr;
    if (!p.at_end()) {
      expr(0);
      if (p.eat_punct(';')) {
        expr(0);
        kind = NodeKind::RepeatExpr;
      } else {
        while (p.eat_punct(',') && !p.at_end()) expr(0);
      }
    }
    if (!p.at_end()) p.fail(kind == NodeKind::ArrayExpr ? "`,` or `]`" : "`]`");
    p.leave();
    wrap(cp, kind);
  }

  // An invisible group from a macro expansion holding an expression (or a
  // block, literal or path). A path inside may still take a struct body.
  bool invisible(unsigned r, Checkpoint cp) {
    p.enter(Delimiter::None);
    expr(0);
    if (!p.at_end()) p.fail_at(p.cur(), "unexpected token in an expression group");
    p.leave();
    const Node* n = wrap(cp, NodeKind::Invisible);
    const Node* inner = n->first_node();
    if (inner && inner->is(NodeKind::PathExpr) && p.at_open(Delimiter::Brace) && !(r & kNoStruct)) {
      struct_expr(cp);
      return false;
    }
    return inner && block_like(inner->kind);
  }

  // `'a: loop {}`, `'a: while ..`, `'a: for ..`, `'a: {}`.
  bool labeled(Checkpoint cp) {
    if (!p.at_punct(':', 2) || p.at_punct_seq("::", 2)) p.fail("expression");
    b.start(NodeKind::Label);
    p.lifetime();
    p.bump();
    b.finish();
    if (p.at_keyword("loop") || p.at_keyword("while") || p.at_keyword("for")) {
      loop_expr(cp);
    } else if (p.at_open(Delimiter::Brace) || p.at_invisible()) {
      p.block();
      wrap(cp, NodeKind::BlockExpr);
    } else {
      p.fail("`loop`, `while`, `for` or a block after a label");
    }
    return true;
  }

  // `loop`, `while` and `for`, after an optional label built since `cp`.
  void loop_expr(Checkpoint cp) {
    NodeKind kind;
    if (p.eat_keyword("loop")) {
      kind = NodeKind::LoopExpr;
    } else if (p.eat_keyword("while")) {
      kind = NodeKind::WhileExpr;
      expr(kNoStruct | kAllowLet);
    } else {
      p.expect_keyword("for");
      kind = NodeKind::ForExpr;
      p.pattern();
      p.expect_keyword("in");
      expr(kNoStruct);
    }
    p.block();
    wrap(cp, kind);
  }

  // `if cond {} else if cond {} else {}`; each `else if` nests one level.
  void if_expr() {
    Deeper d(p);
    b.start(NodeKind::IfExpr);
    p.bump();  // `if`
    expr(kNoStruct | kAllowLet);
    p.block();
    if (p.eat_keyword("else")) {
      if (p.at_keyword("if")) {
        if_expr();
      } else {
        Checkpoint e = b.checkpoint();
        p.block();
        wrap(e, NodeKind::BlockExpr);
      }
    }
    b.finish();
  }

  void match_expr() {
    b.start(NodeKind::MatchExpr);
    p.bump();
    expr(kNoStruct);
    if (!p.at_open(Delimiter::Brace)) p.fail("`{`");
    p.enter(Delimiter::Brace);
    inner_attributes_opt();
    while (!p.at_end()) {
      Checkpoint acp = b.checkpoint();
      outer_attributes_opt();
      p.pattern();
      if (p.eat_keyword("if")) expr(kAllowLet);
      p.expect_punct_seq("=>");
      // The body follows the statement rule: a block-like body needs no comma.
      bool complete = expr_bp(0, kStmt, b.checkpoint(), false);
      wrap(acp, NodeKind::MatchArm);
      if (p.eat_punct(',') || p.at_end()) continue;
      if (!complete) p.fail("`,`");
    }
    p.leave();
    b.finish();
  }

  // `|a, b: u8| body`, with `for<..>`, `const`, `static`, `async`, `move`.
  void closure(unsigned r) {
    b.start(NodeKind::ClosureExpr);
    if (p.at_keyword("for")) p.for_lifetimes();
    p.eat_keyword("const");
    p.eat_keyword("static");
    p.eat_keyword("async");
    p.eat_keyword("move");
    if (!p.at_punct('|')) p.fail("`|`");
    p.bump();
    if (!p.eat_punct('|')) {
      for (;;) {
        Checkpoint pcp = b.checkpoint();
        outer_attributes_opt();
        p.pattern_no_alt();
        if (p.eat_colon()) p.type();
        wrap(pcp, NodeKind::ClosureParam);
        if (!p.eat_punct(',') || p.at_punct('|')) break;
      }
      if (!p.eat_punct('|')) p.fail("`,` or `|`");
    }
    if (p.at_punct_seq("->")) {
      p.ret_type_opt();
      p.block();
    } else {
      expr_bp(0, r & kNoStruct, b.checkpoint(), false);
    }
    b.finish();
  }

  // ---- statements and blocks ----

  void block() {
    Deeper d(p);
    if (p.at_invisible()) {
      Checkpoint cp = b.checkpoint();
      p.enter(Delimiter::None);
      block();
      if (!p.at_end()) p.fail_at(p.cur(), "unexpected token in a block group");
      p.leave();
      wrap(cp, NodeKind::Invisible);
      return;
    }
    if (!p.at_open(Delimiter::Brace)) p.fail("`{`");
    b.start(NodeKind::Block);
    p.enter(Delimiter::Brace);
    inner_attributes_opt();
    while (!p.at_end()) stmt();
    p.leave();
    b.finish();
  }

  void stmt() {
    if (p.at_punct(';')) {
      b.start(NodeKind::EmptyStmt);
      p.bump();
      b.finish();
      return;
    }
    Checkpoint cp = b.checkpoint();
    outer_attributes_opt();
    if (p.at_keyword("let")) {
      let_stmt(cp, false);
      return;
    }
    if (at_macro_call()) {
      macro_stmt(cp);
      return;
    }
    if (!at_expr_keyword() && p.at_item_start()) {
      p.item(cp);
      return;
    }
    if (p.at_invisible()) {
      invisible_stmt(cp);
      return;
    }
    bool complete = expr_bp(0, kStmt, cp, true);
    end_expr_stmt(cp, complete);
  }

  // After a statement expression: its `;`, the block's tail, or (after a
  // block-like form) a statement without `;`.
  void end_expr_stmt(Checkpoint cp, bool complete) {
    if (p.at_punct(';')) {
      b.start_at(cp, NodeKind::ExprStmt);
      p.bump();
      b.finish();
    } else if (!p.at_end()) {
      if (!complete) p.fail("`;`");
      wrap(cp, NodeKind::ExprStmt);
    }
  }

  // `let pat: T = init else { .. };`. Inside an invisible statement group the
  // `;` may be missing at the group's end.
  void let_stmt(Checkpoint cp, bool in_group) {
    b.start_at(cp, NodeKind::LetStmt);
    p.bump();
    p.pattern();
    if (p.eat_colon()) p.type();
    if (p.eat_single_eq()) {
      expr(0);
      if (p.eat_keyword("else")) p.block();
    }
    if (!p.eat_punct(';') && !(in_group && p.at_end())) p.fail("`;`");
    b.finish();
  }

  // `m!(..);`, `m! {}`; `m!(..).f()` and `m! {}.f()` go on as expressions.
  void macro_stmt(Checkpoint cp) {
    Checkpoint mcp = b.checkpoint();
    p.path(PathStyle::Mod);
    p.bump();  // `!`
    bool braced = p.at_open(Delimiter::Brace);
    p.token_tree();
    wrap(mcp, NodeKind::MacroCall);
    if (p.at_punct(';') || (braced && !p.at_punct('.') && !p.at_punct('?'))) {
      p.eat_punct(';');
      wrap(cp, NodeKind::MacroStmt);
      return;
    }
    wrap(mcp, NodeKind::MacroExpr);
    continue_stmt_expr(cp, mcp, false);
  }

  // A statement expression whose primary was built at `ocp` (after the
  // attributes since `cp`).
  void continue_stmt_expr(Checkpoint cp, Checkpoint ocp, bool complete) {
    ChainScope chain_scope(p);
    complete = postfix(ocp, complete, kStmt);
    if (ocp != cp) wrap(cp, NodeKind::AttrExpr);
    complete = expr_tail(0, kStmt, cp, complete);
    end_expr_stmt(cp, complete);
  }

  // An invisible group at statement start: a `let`, an item, or an
  // expression that may go on after the group (`$e + 1;`).
  void invisible_stmt(Checkpoint cp) {
    Checkpoint icp = b.checkpoint();
    p.enter(Delimiter::None);
    Checkpoint inner = b.checkpoint();
    outer_attributes_opt();
    bool statement = true;
    if (p.at_keyword("let")) {
      let_stmt(inner, true);
    } else if (p.at_end()) {
      // an empty group (an empty `$vis`, say): nothing to build inside
    } else if (!at_expr_keyword() && !at_macro_call() && p.at_item_start()) {
      p.item(inner);
    } else {
      statement = false;
      expr_bp(0, 0, inner, true);
    }
    if (!p.at_end()) p.fail_at(p.cur(), "unexpected token in a statement group");
    p.leave();
    const Node* n = wrap(icp, NodeKind::Invisible);
    if (statement) return;
    const Node* e = n->first_node();
    bool complete = e && block_like(e->kind);
    continue_stmt_expr(cp, icp, complete);
  }

  // ---- const arguments ----

  void const_arg() {
    b.start(NodeKind::ConstArg);
    Checkpoint cp = b.checkpoint();
    if (p.at_open(Delimiter::Brace)) {
      p.block();
      wrap(cp, NodeKind::BlockExpr);
    } else if (p.at_punct('-') && p.at_literal(1)) {
      p.bump();
      b.start(NodeKind::LiteralExpr);
      p.bump();
      b.finish();
      wrap(cp, NodeKind::UnaryExpr);
    } else if (p.at_literal() || p.at_keyword("true") || p.at_keyword("false")) {
      b.start(NodeKind::LiteralExpr);
      p.bump();
      b.finish();
    } else if (p.at_invisible()) {
      Deeper d(p);
      invisible(kNoStruct, cp);
    } else if (p.at_punct('<') || p.at_punct_seq("::") || p.at_segment()) {
      path_expr(kNoStruct, cp);
    } else {
      p.fail("const argument (a literal, a block or a path)");
    }
    b.finish();
  }
};

void Parser::expr() { ExprState(*this).expr(0); }

void Parser::expr_no_struct() { ExprState(*this).expr(kNoStruct); }

void Parser::block() { ExprState(*this).block(); }

void Parser::const_arg() { ExprState(*this).const_arg(); }

}  // namespace velm::syntax

#endif  // VELM_DERIVE_ONLY
