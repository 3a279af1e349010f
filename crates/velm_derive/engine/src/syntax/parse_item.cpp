// Attributes, visibility, generics, where clauses, fields, and the three
// items a derive is given: struct, enum and union. Every other item is in
// parse_file.cpp, which only the full grammar needs.

#include "parser.h"

namespace velm::syntax {
namespace {

using K = NodeKind;
using Checkpoint = TreeBuilder::Checkpoint;

// `path`, `path(..)`, `path = expr`, `unsafe(meta)`.
void meta(Parser& p) {
  Parser::Deeper d(p);
  TreeBuilder& b = p.builder();
  b.start(K::Meta);
  if (p.at_keyword("unsafe") && p.at_open(Delimiter::Paren, 1)) {
    p.bump();
    p.enter(Delimiter::Paren);
    meta(p);
    p.leave();
  } else if (p.at_invisible()) {
    b.start(K::Invisible);  // `#[$m]` with `$m:meta`
    p.enter(Delimiter::None);
    meta(p);
    p.leave();
    b.finish();
  } else {
    p.path(PathStyle::Mod);
    const Token& t = p.cur();
    if (t.kind == TokenKind::Open && t.delim != Delimiter::None) {
      p.token_tree();
    } else if (p.at_punct('=')) {
      p.bump();
      p.item_expr();
    }
  }
  b.finish();
}

void attribute(Parser& p, bool inner) {
  TreeBuilder& b = p.builder();
  b.start(K::Attribute);
  p.bump();  // `#`
  if (inner) p.bump();  // `!`
  p.enter(Delimiter::Bracket);
  meta(p);
  if (!p.at_end()) p.fail("`]`");
  p.leave();
  b.finish();
}

void struct_rest(Parser& p) {
  p.expect_keyword("struct");
  p.expect_ident();
  p.generic_params_opt();
  if (p.at_open(Delimiter::Paren)) {
    p.tuple_fields();
    p.where_clause_opt();
    p.expect_punct(';');
    return;
  }
  p.where_clause_opt();
  if (p.at_open(Delimiter::Brace))
    p.named_fields();
  else if (!p.eat_punct(';'))
    p.fail("one of: `where`, parentheses, curly braces, `;`");
}

void variant(Parser& p) {
  Checkpoint cp = p.builder().checkpoint();
  p.outer_attributes();
  p.visibility_opt();
  p.expect_ident();
  if (p.at_open(Delimiter::Brace))
    p.named_fields();
  else if (p.at_open(Delimiter::Paren))
    p.tuple_fields();
  if (p.eat_single_eq()) p.item_expr();
  p.wrap(cp, K::Variant);
}

void enum_rest(Parser& p) {
  p.expect_keyword("enum");
  p.expect_ident();
  p.generic_params_opt();
  p.where_clause_opt();
  p.enter(Delimiter::Brace);
  while (!p.at_end()) {
    variant(p);
    if (p.eat_punct(',')) continue;
    if (!p.at_end()) p.fail("`,` or `}`");
  }
  p.leave();
}

void union_rest(Parser& p) {
  p.expect_keyword("union");
  p.expect_ident();
  p.generic_params_opt();
  p.where_clause_opt();
  p.named_fields();
}

void lifetime_bounds(Parser& p) {
  while (p.at_lifetime_arg()) {
    p.lifetime_arg();
    if (!p.eat_punct('+')) break;
  }
}

}  // namespace

// An invisible group that holds a visibility: nothing (an empty `$vis`),
// `pub`, or `pub(..)`. Anything else there is another fragment (a type).
bool Parser::at_invisible_visibility() const {
  if (!at_invisible()) return false;
  const Token& first = nth_inside(0);
  if (first.kind == TokenKind::Close) return true;
  if (!first.is_keyword("pub")) return false;
  if (nth_inside(1).kind == TokenKind::Close) return true;
  return nth_inside(1).is_open(Delimiter::Paren) && nth_inside(2).kind == TokenKind::Close;
}

void Parser::adt_rest(NodeKind kind) {
  switch (kind) {
    case K::Struct: return struct_rest(*this);
    case K::Enum: return enum_rest(*this);
    default: return union_rest(*this);
  }
}

const Token& Parser::nth_inside(std::size_t k) const {
  const Token& open = cur();
  if (open.kind != TokenKind::Open) return open;
  std::size_t i = pos_ + 1, end = open.extra;
  while (k-- > 0 && i < end) i = next_tree(tokens_, i);
  return tokens_[i < end ? i : end];
}

bool Parser::at_outer_attribute() const { return at_punct('#') && at_open(Delimiter::Bracket, 1); }

bool Parser::at_inner_attribute() const {
  return at_punct('#') && at_punct('!', 1) && at_open(Delimiter::Bracket, 2);
}

void Parser::outer_attributes() {
  while (at_outer_attribute()) attribute(*this, false);
}

void Parser::inner_attributes() {
  while (at_inner_attribute()) attribute(*this, true);
}

void Parser::visibility_opt() {
  if (at_keyword("pub")) {
    b_.start(K::Visibility);
    bump();
    // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; any other
    // parenthesis is a tuple type after `pub`, as in `struct S(pub (A, B));`.
    if (at_open(Delimiter::Paren)) {
      const Token& t = nth_inside(0);
      bool single = nth_inside(1).kind == TokenKind::Close;
      if (t.is_keyword("in") || (single && (t.is_keyword("crate") || t.is_keyword("self") ||
                                          t.is_keyword("super")))) {
        enter(Delimiter::Paren);
        if (eat_keyword("in"))
          path(PathStyle::Mod);
        else
          bump();
        leave();
      }
    }
    b_.finish();
  } else if (at_invisible_visibility()) {
    b_.start(K::Visibility);
    b_.start(K::Invisible);
    enter(Delimiter::None);
    visibility_opt();
    leave();
    b_.finish();
    b_.finish();
  }
}


namespace {

// `impl<` opens generic parameters unless it starts a qualified self type
// such as `impl <T as Tr>::Out {}`.
bool at_impl_generics(const Parser& p) {
  if (!p.at_punct('<')) return false;
  if (p.at_punct('>', 1) || p.at_punct('#', 1) || p.at_lifetime(1)) return true;
  if (p.at_keyword("const", 1) && p.at_ident(2)) return true;
  return p.at_ident(1) &&
         (p.at_punct('>', 2) || p.at_punct(',', 2) || p.at_colon(2) || p.at_single_eq(2));
}

}  // namespace

void Parser::impl_header() {
  eat_keyword("unsafe");
  expect_keyword("impl");
  if (at_impl_generics(*this)) generic_params_opt();
  if (at_keyword("const") && !at_open(Delimiter::Brace, 1)) bump();
  if (at_punct('!') && !at_open(Delimiter::Brace, 1)) bump();  // `impl !Send for T`
  type();
  if (eat_keyword("for")) type();
  where_clause_opt();
}

bool Parser::trait_header() {
  eat_keyword("unsafe");
  eat_keyword("auto");
  expect_keyword("trait");
  expect_ident();
  generic_params_opt();
  if (eat_colon()) bounds();
  if (eat_single_eq()) {
    // A trait alias: `trait A = B + C;`.
    bounds();
    where_clause_opt();
    expect_punct(';');
    return true;
  }
  where_clause_opt();
  return false;
}

void Parser::type_alias_rest() {
  expect_keyword("type");
  expect_ident();
  generic_params_opt();
  if (eat_colon()) bounds();
  where_clause_opt();
  if (eat_single_eq()) type();
  where_clause_opt();
  expect_punct(';');
}

void Parser::derive_input() {
  Checkpoint cp = b_.checkpoint();
  outer_attributes();
  visibility_opt();
  NodeKind kind = at_keyword("struct") ? K::Struct
                  : at_keyword("enum")   ? K::Enum
                  : at_keyword("union")  ? K::Union
                                         : K::SourceFile;
  if (kind == K::SourceFile) fail("one of: `struct`, `enum`, `union`");
  b_.start_at(cp, kind);
  adt_rest(kind);
  b_.finish();
}

void Parser::generic_params_opt() {
  if (!at_punct('<')) return;
  b_.start(K::GenericParams);
  bump();
  while (!at_punct('>')) {
    generic_param();
    if (eat_punct(',')) continue;
    if (!at_punct('>')) fail("`,` or `>`");
  }
  bump();
  b_.finish();
}

void Parser::generic_param() {
  Checkpoint cp = b_.checkpoint();
  outer_attributes();
  NodeKind kind;
  if (at_lifetime_arg()) {
    kind = K::LifetimeParam;
    lifetime_arg();
    if (eat_colon()) lifetime_bounds(*this);
  } else if (at_keyword("const")) {
    kind = K::ConstParam;
    bump();
    expect_ident();
    expect_colon();
    type();
    if (eat_single_eq()) item_const_arg();
  } else if (at_ident()) {
    kind = K::TypeParam;
    bump();
    if (eat_colon()) bounds();
    if (eat_single_eq()) type();
  } else {
    fail("one of: lifetime, identifier, `const`");
  }
  wrap(cp, kind);
}

void Parser::where_clause_opt() {
  if (!at_keyword("where")) return;
  b_.start(K::WhereClause);
  bump();
  for (;;) {
    // A predicate starts with a lifetime, `for<..>` or a type; `{`, `;`,
    // `=` and the end of the group close the clause (which may be empty).
    const Token& t = cur();
    if (t.kind == TokenKind::Close || t.is_open(Delimiter::Brace) || t.is_punct(';') ||
        t.is_punct('='))
      break;
    where_predicate();
    if (!eat_punct(',')) break;
  }
  b_.finish();
}

void Parser::where_predicate() {
  Checkpoint cp = b_.checkpoint();
  if (at_lifetime_arg()) {
    lifetime_arg();
    expect_colon();
    lifetime_bounds(*this);
    wrap(cp, K::LifetimePredicate);
    return;
  }
  if (at_keyword("for")) for_lifetimes();
  type();
  expect_colon();
  bounds();
  wrap(cp, K::TypePredicate);
}

void Parser::for_lifetimes() {
  b_.start(K::ForLifetimes);
  expect_keyword("for");
  expect_punct('<');
  while (!at_punct('>')) {
    generic_param();
    if (eat_punct(',')) continue;
    if (!at_punct('>')) fail("`,` or `>`");
  }
  bump();
  b_.finish();
}

namespace {

// `{ a: A, b: B }` or `(A, B)`: fields with attributes and visibility, a
// name and `:` only when `named`, commas between and optionally after.
void field_list(Parser& p, NodeKind list, NodeKind field, Delimiter d, bool named, const char* expected) {
  TreeBuilder& b = p.builder();
  b.start(list);
  p.enter(d);
  while (!p.at_end()) {
    Checkpoint cp = b.checkpoint();
    p.outer_attributes();
    p.visibility_opt();
    if (named) {
      p.expect_ident();
      p.expect_colon();
    }
    p.type();
    p.wrap(cp, field);
    if (p.eat_punct(',')) continue;
    if (!p.at_end()) p.fail(expected);
  }
  p.leave();
  b.finish();
}

}  // namespace

void Parser::named_fields() {
  field_list(*this, K::NamedFields, K::NamedField, Delimiter::Brace, true, "`,` or `}`");
}

void Parser::tuple_fields() {
  field_list(*this, K::TupleFields, K::TupleField, Delimiter::Paren, false, "`,` or `)`");
}

}  // namespace velm::syntax

