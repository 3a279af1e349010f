// Expression positions of items and types as token runs (the derive-only
// grammar), or parsed as expressions (the full grammar).
//
// A run must end exactly where the expression would. The input is an item
// the compiler parsed, so only the end needs finding: at the end of the
// group, or before a `,` at the run's own level. Commas at that level that
// do not end it sit in generic arguments (`f::<A, B>`, `<T as Tr<A, B>>::C`,
// `x as S<A, B>`), closure parameters (`|a, b| ..`) and `for<'a, 'b>`
// lists; those are read with the type and path rules, so a `<` there is
// told from a comparison as the full grammar tells it.
//
// The derive's walks look at lifetimes, `for<..>` lists and type paths, also
// inside expressions, so a run keeps them as the full grammar builds them:
// every lifetime (label, `break 'a`, `&'a T`) is a Lifetime node, every
// `for<..>` list a ForLifetimes node, and types are parsed where they stand
// in casts, generic arguments, qualified paths, `let` and closure
// parameters. Macro and attribute arguments stay opaque TokenTrees, where
// the full grammar does not look either.
#include "parser.h"

namespace velm::syntax {
namespace {

using K = NodeKind;

bool at_delimited(const Parser& p, std::size_t k = 0) {
  const Token& t = p.nth(k);
  return t.kind == TokenKind::Open && t.delim != Delimiter::None;
}

// `!` (not `!=`) and a delimited group: the rest of a macro call.
bool at_macro_bang(const Parser& p) {
  return p.at_punct('!') && !p.at_punct_seq("!=") && at_delimited(p, 1);
}

// `for<` that opens a `for<..>` list: one whose first parameter is a
// lifetime, an attribute, or which is empty (`impl Tr for <T as A>::B`
// names a qualified type instead).
bool at_for_list(const Parser& p) {
  return p.at_keyword("for") && p.at_punct('<', 1) &&
         (p.at_lifetime(2) || p.at_punct('>', 2) || p.at_punct('#', 2));
}

}  // namespace

void Parser::item_expr() {
#ifndef VELM_DERIVE_ONLY
  if (full()) return expr();
#endif
  token_run();
}

void Parser::item_const_arg() {
#ifndef VELM_DERIVE_ONLY
  if (full()) return const_arg();
#endif
  // The forms of the full grammar's const argument, each kept as a run.
  b_.start(K::ConstArg);
  if (at_punct('-') && at_literal(1)) {
    bump_n(2);
  } else if (at_literal() || at_keyword("true") || at_keyword("false")) {
    bump();
  } else if (at_open(Delimiter::Brace) || at_invisible()) {
    b_.start(K::TokenRun);
    run_group();
    b_.finish();
  } else if (at_punct('<')) {
    qualified_path(K::PathExpr, PathStyle::Expr);
  } else if (at_punct_seq("::") || at_segment()) {
    qualified_path(K::PathExpr, PathStyle::Expr);
    if (at_macro_bang(*this)) run_macro_args();
  } else {
    fail("const argument (a literal, a block or a path)");
  }
  b_.finish();
}

// The kind of a local item whose header the item rules read (K::Fn from
// `fn name`, K::Impl, K::Trait, K::TypeAlias, K::Struct, K::Enum,
// K::Union), or K::SourceFile. Qualifiers before `fn` and `trait` (`const`,
// `async`, `extern "C"`, `auto`) go by as tokens; `unsafe` stays for
// `impl` and `trait`, whose headers read it.
NodeKind Parser::local_item_at() const {
  std::size_t k = at_keyword("unsafe") ? 1 : 0;
  if (at_keyword("impl", k)) return K::Impl;
  if (at_keyword("trait", k) || (at_keyword("auto", k) && at_keyword("trait", k + 1))) return K::Trait;
  if (k == 1 || !at_ident(1)) return K::SourceFile;
  if (at_keyword("fn")) return K::Fn;
  if (at_keyword("type")) return K::TypeAlias;
  if (at_keyword("struct")) return K::Struct;
  if (at_keyword("enum")) return K::Enum;
  if (at_keyword("union")) return K::Union;
  return K::SourceFile;
}

void Parser::token_run() {
  Deeper d(*this);
  if (at_end() || at_punct(',')) fail("expression");  // as the full grammar reports it
  b_.start(K::TokenRun);
  run_level(true, false);
  b_.finish();
}

// One level of a run, tree by tree: at the top (`top`) it ends before a `,`
// of this level, inside a group at the group's end. `operand` tells whether
// the trees so far end an operand: then `|` is an operator and `<` a
// comparison; otherwise `|` opens closure parameters and `<` a qualified
// path. Types are read where the full grammar reads them too: after `as`
// and `->`, after the `:` of `let`, of `const` and `static`, and of closure
// and local `fn` parameters (`typed_fields`: a `:` at this level precedes a
// type), in generic arguments of paths (`f::<T>`, `<T as Tr>::C`), and in
// local items, whose headers (generics, bounds, where clauses, fields) the
// item rules read.
//
// Inside a block a statement that is a block-like expression (`if`, `match`,
// `loop`, `while`, `for`, `unsafe`, a labelled or bare block) or an item
// ends with its braces, as in the full grammar's statements: a `<` or `|`
// after them starts the next statement (`if a {} <T>::f()`).
void Parser::run_group(bool typed_fields) {
  Deeper d(*this);
  enter(cur().delim);
  run_level(false, typed_fields);
  leave();
}

void Parser::run_level(bool top, bool typed_fields) {
  bool operand = false;
  bool in_let = false;      // between `let` and its `=` or `;`
  bool in_pattern = false;  // in the pattern of a `let` or `for`, whose braces end nothing
  // Statements are in blocks: braces just entered (not parentheses or brackets).
  bool stmt_start = !top && pos_ > 0 && tokens_[pos_ - 1].is_open(Delimiter::Brace);
  bool block_like = false;  // the statement ends with its next braces (but for `else`)
  bool after_lifetime = false;
  while (!at_end() && !(top && at_punct(','))) {
    bool was_lifetime = after_lifetime;
    after_lifetime = at_lifetime();
    const bool at_stmt = stmt_start;
    stmt_start = false;
    if (at_stmt && (at_keyword("if") || at_keyword("match") || at_keyword("loop") ||
                    at_keyword("while") || at_keyword("for") || at_keyword("unsafe") ||
                    at_keyword("mod") || at_keyword("extern") || at_open(Delimiter::Brace) ||
                    (at_lifetime() && at_colon(2))))
      block_like = true;
    if (at_stmt && at_keyword("for")) in_pattern = true;
    if (at_lifetime()) {
      // A label or `break 'a`, which may take a value; `continue 'a` does not.
      bool after_continue = pos_ > 0 && tokens_[pos_ - 1].is_keyword("continue");
      lifetime();
      operand = after_continue;
    } else if (at_for_list(*this)) {
      for_lifetimes();  // a closure's binder
      operand = false;
    } else if (!operand && at_punct('|')) {
      run_closure_params(top);
      operand = false;
    } else if (at_keyword("as")) {
      bump();
      type(false);
      operand = true;
    } else if ((in_let || typed_fields) && at_colon() && !was_lifetime) {
      bump();
      type();
      in_let = false;
      operand = false;
    } else if (at_punct_seq("->")) {
      ret_type_opt();
      operand = false;
    } else if ((at_keyword("const") || at_keyword("static")) &&
               (at_ident(1) || at_underscore(1) || at_keyword("mut", 1))) {
      // `const C: T = ..;`, `static mut S: T = ..;`
      bump_n(at_keyword("mut", 1) ? 3 : 2);
      if (at_colon()) {
        bump();
        type();
      }
      operand = false;
    } else if (NodeKind kind = local_item_at(); kind != K::SourceFile) {
      // A local item: read with the item rules, but for a function's
      // parameter patterns and body, which stay in this run.
      if (kind == K::Fn) {
        bump_n(2);
        generic_params_opt();
        if (at_open(Delimiter::Paren)) run_group(true);
      } else if (kind == K::Impl) {
        impl_header();
      } else if (kind == K::Trait) {
        trait_header();
      } else if (kind == K::TypeAlias) {
        type_alias_rest();
      } else {
        adt_rest(kind);
      }
      operand = false;
      block_like = kind == K::Fn || kind == K::Impl || kind == K::Trait;
      stmt_start = !block_like;  // a type alias or struct, enum, union ends here
    } else if (at_keyword("where")) {
      where_clause_opt();  // a local function's
      operand = false;
    } else if (at_keyword("let")) {
      bump();
      in_let = in_pattern = true;
      operand = false;
    } else if ((at_keyword("use") && !at_punct('<', 1)) ||
               (at_keyword("extern") && at_keyword("crate", 1))) {
      // A use tree's `as` names no type: the item goes to its `;` as it is.
      while (!at_end() && !at_punct(';')) bump_tree();
      operand = false;
    } else if (at_keyword("use") && at_punct('<', 1)) {
      bump_n(2);  // precise capturing, not a qualified path
      operand = false;
    } else if (!operand && at_punct('<')) {
      qualified_path(K::PathExpr, PathStyle::Expr);
      operand = true;
    } else if (at_path_start()) {
      path(PathStyle::Expr);
      bool braced = false;
      if (at_macro_bang(*this)) {
        braced = at_open(Delimiter::Brace, 1);
        run_macro_args();
      } else if (at_punct('!') && at_ident(1) && at_delimited(*this, 2)) {
        braced = at_open(Delimiter::Brace, 2);
        bump_n(2);  // `macro_rules! name { .. }`
        token_tree();
      }
      operand = true;
      if (at_stmt && braced && !at_punct('.') && !at_punct('?')) {
        operand = false;  // `m! { .. }` is a statement of its own
        stmt_start = true;
      }
    } else if (at_keyword("macro") && at_ident(1) && at_delimited(*this, 2)) {
      bump_n(2);  // `macro name(..) { .. }`, `macro name { .. }`
      token_tree();
      if (at_open(Delimiter::Brace)) token_tree();
      operand = false;
    } else if (at_outer_attribute() || at_inner_attribute()) {
      run_attribute();
      operand = false;
      stmt_start = at_stmt;  // the statement it belongs to starts after it
    } else if (cur().kind == TokenKind::Open) {
      bool braces = at_open(Delimiter::Brace);
      run_group();
      operand = true;
      if (braces && block_like && !in_pattern && !at_keyword("else")) {
        operand = block_like = false;
        stmt_start = true;
      }
    } else {
      if (at_punct(';') || at_single_eq()) in_let = false;
      if (at_punct(';') || at_single_eq() || at_keyword("in")) in_pattern = false;
      if (at_punct(';')) {
        stmt_start = true;
        block_like = false;
      }
      if (at_keyword("pub")) stmt_start = at_stmt;  // an item follows
      // A literal, `true`, `false`, `_`, `continue`, `.await` or `?` ends an
      // operand; every other operator or keyword wants one.
      bool ends = at_literal() || at_keyword("true") || at_keyword("false") || at_underscore() ||
                  at_keyword("continue") || at_keyword("await") || (at_punct('?') && operand);
      // `a << b` and `a || b` are one operator each, after which no `<`
      // opens a qualified path and no `|` a closure.
      if (operand && (at_punct_seq("<<") || at_punct_seq("||"))) bump();
      bump();
      operand = ends;
    }
  }
}

// `|a, b: T| ` and an optional `-> R`. A `|` that opens no closure (the
// leading `|` of a match arm's or-pattern) finds no second one at its
// level; inside a group the run then just ends there.
void Parser::run_closure_params(bool top) {
  bump();
  bool after_lifetime = false;
  while (!at_punct('|')) {
    if (at_end()) {
      if (top) fail("`|`");
      return;
    }
    if (at_colon() && !after_lifetime) {
      bump();
      type();
      continue;
    }
    after_lifetime = at_lifetime();
    if (after_lifetime) {
      lifetime();
    } else if (cur().kind == TokenKind::Open) {
      run_group();
    } else {
      bump();
    }
  }
  bump();
  if (at_punct_seq("->")) ret_type_opt();  // a block follows
}

void Parser::run_attribute() {
  Deeper d(*this);
  b_.start(K::Attribute);
  bump();
  eat_punct('!');
  enter(Delimiter::Bracket);
  run_attribute_body();
  leave();
  b_.finish();
}

// What an attribute's brackets hold, as the full grammar's Meta reads it:
// a path, then opaque arguments, or `=` and an expression.
void Parser::run_attribute_body() {
  if ((at_keyword("unsafe") && at_open(Delimiter::Paren, 1)) || at_invisible()) {
    Deeper d(*this);
    if (!at_invisible()) bump();
    enter(cur().delim);
    run_attribute_body();
    leave();
    return;
  }
  while (cur().kind == TokenKind::Ident || at_punct(':')) bump();
  if (at_delimited(*this))
    token_tree();
  else
    run_level(false, false);
}

// `!` and the macro's arguments, opaque.
void Parser::run_macro_args() {
  bump();
  token_tree();
}

}  // namespace velm::syntax
