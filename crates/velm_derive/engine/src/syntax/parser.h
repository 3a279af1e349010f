// The recursive-descent parser over flat token trees. Internal to the syntax
// layer: `parse.h` has the public entry points.
//
// The cursor walks one group level at a time: `nth(k)` looks k token trees
// ahead on the current level (a whole group counts as one), `enter` steps into
// a group and `leave` out of it. Every consumed token goes to the tree builder
// in order, which is what makes the tree lossless.
//
// Errors are thrown as `ParseFailure` and caught by the entry points; nesting
// is bounded by `Deeper`, so no input can overflow the stack.
//
// The grammar is split by area: parse_item.cpp (attributes, visibility,
// generics, fields, struct/enum/union), parse_type.cpp (paths, types,
// bounds), parse_run.cpp (expression positions as token runs), and, for the
// full grammar only, parse_file.cpp (files and all other items),
// parse_expr.cpp (expressions, statements, blocks), parse_pattern.cpp
// (patterns).
//
// Two grammars share these rules (`Grammar`, parse.h). The full one parses
// every expression. The derive-only one reads an expression position of an
// item or type (array length, discriminant, const argument, `#[a = ..]`) as
// a run of token trees ending where the expression would, so it needs none
// of the expression, pattern, statement and other item rules. Built with
// VELM_DERIVE_ONLY (the proc-macro), the full grammar is compiled out.
#pragma once

#include <cstddef>
#include <string_view>

#include "containers.h"
#include "edition.h"
#include "error.h"
#include "parse.h"
#include "text.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

struct ParseFailure {
  Error error;
};

// How generic arguments may follow a path segment.
enum class PathStyle {
  Type,  // `Vec<T>`, `Fn(A) -> B`, and `Vec::<T>`
  Expr,  // only with a turbofish: `Vec::<T>::new`
  Mod,   // no generic arguments at all: use trees, visibility, attributes, macros
};

class Parser {
 public:
  // Nesting bound for types, expressions, patterns, blocks and groups.
  static constexpr int kMaxDepth = 256;
  // A link of an operator or call chain (`a + b + c`, `x.f().g()`) nests the
  // tree without recursing in the parser, so it costs a sixteenth of a level:
  // a chain may have 4096 links, and the tree stays shallow enough for every
  // recursive walk over it.
  static constexpr int kLevelCost = 16;

  Parser(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host,
         Grammar grammar = Grammar::DeriveOnly);

  Edition edition() const { return edition_; }
#ifdef VELM_DERIVE_ONLY
  static constexpr bool full() { return false; }
#else
  bool full() const { return grammar_ == Grammar::Full; }
#endif
  // A word this edition reserves: no identifier unless raw.
  bool reserved(std::string_view word) const { return is_reserved_keyword(word, edition_); }

  // ---- cursor (parse_core.cpp) ----
  // The token k trees ahead on this level; the group's Close (or an end
  // sentinel at the end of the input) when the level ends first.
  const Token& nth(std::size_t k = 0) const;
  const Token& cur() const { return nth(0); }
  bool at_end(std::size_t k = 0) const;
  bool at_punct(char c, std::size_t k = 0) const;
  // Several punct characters written joined, such as "::", "->", "..=".
  bool at_punct_seq(std::string_view chars, std::size_t k = 0) const;
  // A keyword or contextual keyword: a non-raw identifier with this text
  // (never a word that only a later edition reserves, such as `async` in
  // 2015; always for Host tokens).
  bool at_keyword(std::string_view word, std::size_t k = 0) const;
  // An identifier that is not a reserved keyword (raw identifiers always are).
  bool at_ident(std::size_t k = 0) const;
  // `'` joined to an identifier.
  bool at_lifetime(std::size_t k = 0) const;
  bool at_open(Delimiter d, std::size_t k = 0) const;
  bool at_literal(std::size_t k = 0) const;
  bool at_invisible(std::size_t k = 0) const { return at_open(Delimiter::None, k); }
  bool at_underscore(std::size_t k = 0) const { return nth(k).is_keyword("_"); }
  // A single `:` (not the first half of `::`).
  bool at_colon(std::size_t k = 0) const { return at_punct(':', k) && !at_punct_seq("::", k); }
  // A single `=` (not `==` or `=>`).
  bool at_single_eq(std::size_t k = 0) const {
    return at_punct('=', k) && !at_punct_seq("==", k) && !at_punct_seq("=>", k);
  }
  // Wraps everything built since `cp` in a node of `kind`.
  void wrap(TreeBuilder::Checkpoint cp, NodeKind kind) {
    b_.start_at(cp, kind);
    b_.finish();
  }

  // Moves the current token into the tree. At an Open it enters the group
  // (prefer `enter`).
  void bump();
  void bump_n(std::size_t n) { while (n--) bump(); }
  bool eat_punct(char c);
  bool eat_punct_seq(std::string_view chars);
  bool eat_keyword(std::string_view word);
  bool eat_colon() { return at_colon() && (bump(), true); }
  bool eat_single_eq() { return at_single_eq() && (bump(), true); }
  void expect_colon() {
    if (!eat_colon()) fail("`:`");
  }
  void expect_punct(char c);
  void expect_punct_seq(std::string_view chars);
  void expect_keyword(std::string_view word);
  // A non-keyword identifier (raw allowed).
  void expect_ident();
  // A Lifetime node.
  void lifetime();
  // Steps into the group at the cursor (which must have delimiter `d`).
  void enter(Delimiter d);
  // Requires the end of the current group and steps out of it.
  void leave();
  // A whole group as an opaque TokenTree node.
  void token_tree();
  // Any single token tree as leaves (a group's tokens included).
  void bump_tree();

  // Throws a ParseFailure "expected WHAT" at the current token, or
  // "unexpected end of input, expected WHAT" at the end of a group or input.
  [[noreturn]] void fail(std::string_view what) const;
  [[noreturn]] void fail_at(const Token& t, Text message) const;

  // Counts one level of nesting for as long as it lives.
  class Deeper {
   public:
    explicit Deeper(Parser& p);
    ~Deeper() { p_.depth_ -= kLevelCost; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
   private:
    Parser& p_;
  };

  // Counts one link of an operator or call chain against the depth bound.
  void chain_link();

  TreeBuilder& builder() { return b_; }
  std::size_t position() const { return pos_; }

  // ---- attributes, visibility, items, generics, fields (parse_item.cpp) ----
  bool at_outer_attribute() const;
  bool at_inner_attribute() const;
  void outer_attributes();
  void inner_attributes();
  void visibility_opt();
  // An invisible group holding a visibility (`$vis`), perhaps empty.
  bool at_invisible_visibility() const;
  // What follows the visibility of a struct, enum or union (`kind`).
  void adt_rest(NodeKind kind);
  // The parts of other items that hold only types, bounds and generics
  // (the full grammar's items, and local items inside a token run):
  // `unsafe? impl<..> Type (for Type)? where..`; `unsafe? auto? trait Name<..>:
  // Bounds where..`, true for an alias, which ends with its `;`; and a whole
  // `type Name<..>: Bounds where.. = Type where.. ;`.
  void impl_header();
  bool trait_header();
  void type_alias_rest();
  void derive_input();
  void generic_params_opt();
  void generic_param();
  void where_clause_opt();
  void where_predicate();
  void for_lifetimes();
  void named_fields();
  void tuple_fields();
  // Lookahead into the group at the cursor: the token k trees inside it, or
  // the group's Close when it holds fewer.
  const Token& nth_inside(std::size_t k = 0) const;

  // ---- paths, types, bounds (parse_type.cpp) ----
  void path(PathStyle style);
  // A TypePath, PathExpr or PathPat: `<Q as Tr>::a::b` or a plain path.
  void qualified_path(NodeKind kind, PathStyle style);
  void generic_args();
  // The generic arguments that may follow a segment's name in `style`, if
  // any: `<..>` or `(..) -> R`, each also after `::`.
  void segment_args(PathStyle style);
  // A type. Without `allow_plus`, `dyn A + B` stops before the `+`
  // (as after `&` or `as`).
  void type(bool allow_plus = true);
  void ret_type_opt();
  // `Bound + Bound + ...`, possibly empty (after `T:`).
  void bounds();
  void bound();
  void abi_opt();
  void macro_call();  // Path '!' TokenTree
  // True when a plain path starts at the cursor: a segment (identifier,
  // `self`, `super`, `crate`, `Self`) or `::` and a segment; not `<`.
  bool at_path_start(std::size_t k = 0) const;
  // The first token of a path segment: a name or `self`, `super`, `crate`, `Self`.
  bool at_segment(std::size_t k = 0) const;
  // A lifetime, or an invisible group holding exactly one (Invisible node).
  bool at_lifetime_arg() const;
  void lifetime_arg();
  // `dyn` that starts a trait object type. In 2015 `dyn` is a name unless a
  // bound follows that cannot continue a path (`dyn Tr`, but `dyn::x` and
  // `Box<dyn>`); Host tokens read so too, except that `dyn ::x` is a bound.
  bool at_dyn_type() const;
  // True when a bound (trait, lifetime, `?Sized`, `use<..>`, ...) starts here.
  bool at_bound_start() const;

  // ---- expression positions of items and types (parse_run.cpp) ----
  // An array length, discriminant or `#[a = ..]` value: an expression (full
  // grammar) or a TokenRun to the same end.
  void item_expr();
  // A const argument or const parameter default, run or parsed likewise.
  void item_const_arg();

#ifndef VELM_DERIVE_ONLY
  // ---- files and the other items (parse_file.cpp) ----
  // True when an item (after its outer attributes) starts at the cursor.
  bool at_item_start() const;
  // One item whose outer attributes were already built since `attrs`.
  void item(TreeBuilder::Checkpoint attrs);
  // Items until the end of the current level.
  void items_until_end();
  void source_file();

  // ---- expressions, statements, blocks (parse_expr.cpp) ----
  void expr();
  // An expression where a struct literal may not stand (conditions,
  // match scrutinees, `for` iterators).
  void expr_no_struct();
  // A Block node: `{ inner attributes, statements, tail expression }`.
  void block();
  // A const argument: literal, `-literal`, block, or a path (ConstArg node).
  void const_arg();

  // ---- patterns (parse_pattern.cpp) ----
  // A pattern that may be an or-pattern with a leading `|`.
  void pattern();
  // One pattern without top-level `|` (function and closure parameters).
  void pattern_no_alt();
#endif

 private:
  // parse_run.cpp
  void token_run();
  NodeKind local_item_at() const;
  void run_level(bool top, bool typed_fields);
  // The group at the cursor, entered, run as one level, and left.
  void run_group(bool typed_fields = false);
  void run_closure_params(bool top);
  void run_attribute();
  void run_attribute_body();
  void run_macro_args();

  friend class Deeper;
  const TokenStream& tokens_;
  TreeBuilder b_;
  std::size_t pos_ = 0;
  Vec<std::size_t> ends_;  // Close index of each entered group
  int depth_ = 0;
  Edition edition_;
#ifndef VELM_DERIVE_ONLY
  Grammar grammar_;
#endif
  Token eof_;

#ifndef VELM_DERIVE_ONLY
 public:
  // Expression parser state shared with parse_expr.cpp.
  struct ExprState;
#endif
};


}  // namespace velm::syntax
