// Paths, generic arguments, types and bounds.
//
// A path in type position is decided only after it is built: followed by `!`
// it is a macro invocation, followed by `+` (where a sum is allowed) the first
// bound of a bare trait object, and otherwise a TypePath. The builder's
// `start_at` wraps the finished Path in whichever node that turns out to be.
#include "parser.h"

namespace velm::syntax {
namespace {

using K = NodeKind;
using Checkpoint = TreeBuilder::Checkpoint;

// `<` that opens generic arguments after a type path segment; `<=` and
// `<<=` are comparisons (as after `x as u8`).
bool at_generic_open(const Parser& p) {
  if (!p.at_punct('<') || p.at_punct_seq("<=")) return false;
  return !p.at_punct_seq("<<=");
}

// What may only be a const argument: a literal, `-`, a block, `true`, `false`.
bool is_const_start(const Token& t) {
  return t.kind == TokenKind::Literal || t.is_punct('-') || t.is_open(Delimiter::Brace) ||
         t.is_keyword("true") || t.is_keyword("false");
}

bool at_fn_ptr_start(const Parser& p, std::size_t k = 0) {
  return p.at_keyword("fn", k) || p.at_keyword("unsafe", k) || p.at_keyword("extern", k);
}

// `-> Type`. Return types of fn pointers and of `Fn(..)` sugar take no
// `+` (`Fn() -> A + Send` bounds the trait, not `A`).
void ret_type(Parser& p, bool allow_plus) {
  if (!p.at_punct_seq("->")) return;
  p.builder().start(K::RetType);
  p.bump_n(2);
  p.type(allow_plus);
  p.builder().finish();
}

// `(A, B) -> C` after a path segment such as `Fn`.
void paren_args(Parser& p) {
  p.builder().start(K::ParenArgs);
  p.enter(Delimiter::Paren);
  while (!p.at_end()) {
    p.type();
    if (p.eat_punct(',')) continue;
    if (!p.at_end()) p.fail("`,` or `)`");
  }
  p.leave();
  ret_type(p, false);
  p.builder().finish();
}

void segment(Parser& p, PathStyle style) {
  if (!p.at_segment()) p.fail("identifier");
  p.builder().start(K::PathSegment);
  p.bump();
  p.segment_args(style);
  p.builder().finish();
}

// `:: segment` repeated. A module path stops before a `::` that no segment
// follows (a use tree's `::{` and `::*` are the caller's).
void path_tail(Parser& p, PathStyle style) {
  while (p.at_punct_seq("::") && (style != PathStyle::Mod || p.at_segment(2))) {
    p.bump_n(2);
    segment(p, style);
  }
}

// `+ Bound` repeated; a trailing `+` is accepted, as the compiler does.
void more_bounds(Parser& p) {
  while (p.eat_punct('+')) {
    if (!p.at_bound_start()) break;
    p.bound();
  }
}

// After a Path built since `cp` in type position.
void finish_path_type(Parser& p, Checkpoint cp, bool allow_plus) {
  TreeBuilder& b = p.builder();
  if (p.at_punct('!') && !p.at_punct_seq("!=")) {
    b.start_at(cp, K::MacroType);
    b.start_at(cp, K::MacroCall);
    p.bump();
    p.token_tree();
    b.finish();
    b.finish();
  } else if (allow_plus && p.at_punct('+')) {
    b.start_at(cp, K::TraitObjectType);
    p.wrap(cp, K::TraitBound);
    more_bounds(p);
    b.finish();
  } else {
    p.wrap(cp, K::TypePath);
  }
}

// `'<' Type ('as' Path)? '>'` and the segments after it.
void qualified_tail(Parser& p, PathStyle style) {
  TreeBuilder& b = p.builder();
  b.start(K::QualifiedSelf);
  p.expect_punct('<');
  p.type();
  if (p.eat_keyword("as")) p.path(PathStyle::Type);
  p.expect_punct('>');
  b.finish();
  b.start(K::Path);
  p.expect_punct_seq("::");
  segment(p, style);
  path_tail(p, style);
  b.finish();
}

// The bounds of `dyn` and `impl` types; without `allow_plus` only one.
void type_bounds(Parser& p, bool allow_plus) {
  if (!p.at_bound_start()) p.fail("trait bound");
  p.bound();
  if (allow_plus) more_bounds(p);
}

void fn_ptr_rest(Parser& p) {
  TreeBuilder& b = p.builder();
  p.eat_keyword("unsafe");
  p.abi_opt();
  p.expect_keyword("fn");
  p.enter(Delimiter::Paren);
  while (!p.at_end()) {
    Checkpoint cp = b.checkpoint();
    p.outer_attributes();
    if (p.at_punct_seq("...")) {
      p.bump_n(3);
    } else {
      if ((p.at_ident() || p.at_underscore()) && p.at_colon(1)) p.bump_n(2);
      p.type();
    }
    p.wrap(cp, K::FnPtrParam);
    if (p.eat_punct(',')) continue;
    if (!p.at_end()) p.fail("`,` or `)`");
  }
  p.leave();
  ret_type(p, false);
}

void paren_or_tuple_type(Parser& p, Checkpoint cp) {
  p.enter(Delimiter::Paren);
  NodeKind kind = K::TupleType;
  if (!p.at_end()) {
    p.type();
    if (p.at_end()) kind = K::ParenType;
    while (!p.at_end()) {
      if (!p.eat_punct(',')) p.fail("`,` or `)`");
      if (p.at_end()) break;
      p.type();
    }
  }
  p.leave();
  p.wrap(cp, kind);
}

void slice_or_array_type(Parser& p, Checkpoint cp) {
  p.enter(Delimiter::Bracket);
  p.type();
  NodeKind kind = K::SliceType;
  if (p.eat_punct(';')) {
    p.item_expr();
    kind = K::ArrayType;
  }
  if (!p.at_end()) p.fail(kind == K::SliceType ? "`;` or `]`" : "`]`");
  p.leave();
  p.wrap(cp, kind);
}

void trait_bound_body(Parser& p) {
  if (p.at_keyword("for")) p.for_lifetimes();
  if (p.at_punct('~')) {
    p.bump();
    p.expect_keyword("const");
  } else {
    p.eat_keyword("const");
  }
  if (p.at_keyword("async") && p.at_path_start(1)) p.bump();
  if (p.at_punct('?') || p.at_punct('!')) p.bump();
  p.path(PathStyle::Type);
}

void generic_arg(Parser& p) {
  TreeBuilder& b = p.builder();
  if (p.at_lifetime() && p.at_punct('+', 2)) {
    // A bare trait object that names its lifetime first: `Box<'a + Tr>`.
    b.start(K::TraitObjectType);
    p.lifetime();
    more_bounds(p);
    b.finish();
    return;
  }
  if (p.at_lifetime_arg()) return p.lifetime_arg();
  if (is_const_start(p.cur())) return p.item_const_arg();
  if (p.at_invisible() && is_const_start(p.nth_inside(0))) {
    // `$e:expr` as an argument: `N<«3»>`.
    b.start(K::ConstArg);
    b.start(K::Invisible);
    p.enter(Delimiter::None);
    p.item_expr();
    p.leave();
    b.finish();
    b.finish();
    return;
  }
  if (!p.at_ident() || p.at_dyn_type()) return p.type();
  // The compiler reads the argument as a type and takes it for a constraint
  // when `=` or `:` follows and it is one segment: `Item = T`, `N = 3`,
  // `Item: Bound`, `Item<'a> = T`, `Item::<u8> = T`. Parenthesized arguments
  // (`Item(u8) = T`) parse too and are refused by the compiler after
  // expansion. Otherwise the segment begins a type path such as `Vec<u8>`.
  Checkpoint cp = b.checkpoint();
  p.bump();
  p.segment_args(PathStyle::Type);
  if (p.eat_single_eq()) {
    bool is_const = is_const_start(p.cur());
    if (is_const)
      p.item_const_arg();
    else
      p.type();
    p.wrap(cp, is_const ? K::AssocConstBinding : K::AssocTypeBinding);
  } else if (p.eat_colon()) {
    p.bounds();
    p.wrap(cp, K::AssocTypeBound);
  } else {
    b.start_at(cp, K::Path);
    p.wrap(cp, K::PathSegment);
    path_tail(p, PathStyle::Type);
    b.finish();
    finish_path_type(p, cp, true);
  }
}

}  // namespace

bool Parser::at_segment(std::size_t k) const {
  const Token& t = nth(k);
  if (t.kind != TokenKind::Ident) return false;
  if (t.raw) return true;
  if (t.text == "self" || t.text == "super" || t.text == "crate" || t.text == "Self") return true;
  return t.text != "_" && !reserved(t.text);
}

bool Parser::at_path_start(std::size_t k) const {
  return at_segment(k) || (at_punct_seq("::", k) && at_segment(k + 2));
}

bool Parser::at_dyn_type() const {
  const Token& t = cur();
  if (t.kind != TokenKind::Ident || t.raw || t.text != "dyn") return false;
  if (edition_ != Edition::E2015 && edition_ != Edition::Host) return true;
  if (edition_ == Edition::Host) {
    // Any token that may start a bound in a later edition: `~const`, an
    // invisible group from a macro, and `::` (`dyn ::core::any::Any` is far
    // more common than a 2015 module named `dyn`; the tokens cannot tell
    // `dyn::x` from `dyn ::x`).
    const Token& t = nth(1);
    return t.kind == TokenKind::Ident || t.is_punct('\'') || t.is_punct('?') ||
           t.is_punct('~') || at_punct_seq("::", 1) ||
           (t.kind == TokenKind::Open && t.delim != Delimiter::Brace);
  }
  // The compiler's rule for 2015.
  if (at_punct_seq("::", 1) || at_punct('<', 1)) return false;
  return at_path_start(1) || at_lifetime(1) || at_punct('?', 1) || at_keyword("for", 1) ||
         at_open(Delimiter::Paren, 1);
}

bool Parser::at_lifetime_arg() const {
  if (at_lifetime()) return true;
  if (!at_invisible()) return false;
  return nth_inside(0).is_punct('\'') && nth_inside(1).kind == TokenKind::Ident &&
         nth_inside(2).kind == TokenKind::Close;
}

void Parser::lifetime_arg() {
  if (!at_invisible()) return lifetime();
  b_.start(K::Invisible);
  enter(Delimiter::None);
  lifetime();
  leave();
  b_.finish();
}

void Parser::path(PathStyle style) {
  b_.start(K::Path);
  eat_punct_seq("::");
  segment(*this, style);
  path_tail(*this, style);
  b_.finish();
}

void Parser::qualified_path(NodeKind kind, PathStyle style) {
  b_.start(kind);
  if (at_punct('<'))
    qualified_tail(*this, style);
  else
    path(style);
  b_.finish();
}

void Parser::segment_args(PathStyle style) {
  // `Vec<T>` and `Fn(A) -> B` only in types; `::` before either kind in
  // types, expressions and patterns alike (`Vec::<T>`, `Fn::(A)`).
  if (style == PathStyle::Mod) return;
  bool sep = at_punct_seq("::") && (at_punct('<', 2) || at_open(Delimiter::Paren, 2));
  if (!sep && style != PathStyle::Type) return;
  if (sep) {
    bump_n(2);
  } else if (!at_generic_open(*this) && !at_open(Delimiter::Paren)) {
    return;
  }
  if (at_open(Delimiter::Paren))
    paren_args(*this);
  else
    generic_args();
}

void Parser::generic_args() {
  Deeper d(*this);
  b_.start(K::GenericArgs);
  expect_punct('<');
  while (!at_punct('>')) {
    generic_arg(*this);
    if (eat_punct(',')) continue;
    if (!at_punct('>')) fail("`,` or `>`");
  }
  bump();
  b_.finish();
}

void Parser::type(bool allow_plus) {
  Deeper d(*this);
  Checkpoint cp = b_.checkpoint();
  if (at_invisible()) {
    b_.start(K::Invisible);
    enter(Delimiter::None);
    type();
    leave();
    b_.finish();
  } else if (at_open(Delimiter::Paren)) {
    paren_or_tuple_type(*this, cp);
  } else if (at_open(Delimiter::Bracket)) {
    slice_or_array_type(*this, cp);
  } else if (at_punct('!')) {
    b_.start(K::NeverType);
    bump();
    b_.finish();
  } else if (at_underscore()) {
    b_.start(K::InferType);
    bump();
    b_.finish();
  } else if (at_punct('&')) {
    b_.start(K::RefType);
    bump();
    if (at_lifetime_arg()) lifetime_arg();
    eat_keyword("mut");
    type(false);
    b_.finish();
  } else if (at_punct('*')) {
    b_.start(K::PtrType);
    bump();
    if (!eat_keyword("const") && !eat_keyword("mut")) fail("`mut` or `const`");
    type(false);
    b_.finish();
  } else if (at_punct('<')) {
    b_.start(K::TypePath);
    qualified_tail(*this, PathStyle::Type);
    b_.finish();
  } else if (at_dyn_type() || at_keyword("impl")) {
    b_.start(at_keyword("impl") ? K::ImplTraitType : K::TraitObjectType);
    bump();
    type_bounds(*this, allow_plus);
    b_.finish();
  } else if (at_path_start()) {
    path(PathStyle::Type);
    finish_path_type(*this, cp, allow_plus);
  } else if (at_keyword("for")) {
    // `for<'a> fn(&'a u8)`, or a bare trait object `for<'a> Fn(&'a u8)`.
    for_lifetimes();
    if (at_fn_ptr_start(*this)) {
      fn_ptr_rest(*this);
      wrap(cp, K::FnPtrType);
    } else {
      b_.start_at(cp, K::TraitObjectType);
      b_.start_at(cp, K::TraitBound);
      path(PathStyle::Type);
      b_.finish();
      if (allow_plus) more_bounds(*this);
      b_.finish();
    }
  } else if (at_fn_ptr_start(*this)) {
    b_.start(K::FnPtrType);
    fn_ptr_rest(*this);
    b_.finish();
  } else {
    fail("type");
  }
}

void Parser::ret_type_opt() { ret_type(*this, true); }

bool Parser::at_bound_start() const {
  if (at_lifetime_arg() || at_path_start() || at_invisible()) return true;
  if (at_punct('?') || at_punct('~') || at_open(Delimiter::Paren) || at_keyword("for")) return true;
  if (at_keyword("const") || at_keyword("async")) return at_path_start(1);
  return at_keyword("use") && at_punct('<', 1);
}

void Parser::bounds() {
  while (at_bound_start()) {
    bound();
    if (!eat_punct('+')) break;
  }
}

void Parser::bound() {
  Deeper d(*this);
  if (at_lifetime_arg()) return lifetime_arg();
  if (at_keyword("use") && at_punct('<', 1)) {
    // Precise capturing: `use<'a, T, Self>`.
    b_.start(K::UseBound);
    bump_n(2);
    while (!at_punct('>')) {
      if (at_lifetime_arg())
        lifetime_arg();
      else if (cur().kind == TokenKind::Ident)
        bump();
      else
        fail("lifetime or identifier");
      if (!eat_punct(',') && !at_punct('>')) fail("`,` or `>`");
    }
    bump();
    b_.finish();
    return;
  }
  if (at_invisible()) {
    b_.start(K::Invisible);
    enter(Delimiter::None);
    bound();
    leave();
    b_.finish();
    return;
  }
  b_.start(K::TraitBound);
  if (at_open(Delimiter::Paren)) {
    enter(Delimiter::Paren);
    trait_bound_body(*this);
    leave();
  } else {
    trait_bound_body(*this);
  }
  b_.finish();
}

void Parser::abi_opt() {
  if (!at_keyword("extern")) return;
  b_.start(K::Abi);
  bump();
  if (at_literal()) bump();
  b_.finish();
}

void Parser::macro_call() {
  b_.start(K::MacroCall);
  path(PathStyle::Mod);
  expect_punct('!');
  // `macro_rules! name { .. }`
  if (at_ident() && nth(1).kind == TokenKind::Open && nth(1).delim != Delimiter::None) bump();
  token_tree();
  b_.finish();
}

}  // namespace velm::syntax
