// Source files and every item a derive is never given: functions, impls,
// traits, modules, uses, consts, statics, type aliases, extern blocks and
// macros. Only the full grammar (the CLI, the corpus and fuzz checks) needs
// this file; the proc-macro's derive-only build leaves it out.
//
// An item node starts where its outer attributes start: callers build the
// attributes first (a statement does not know yet whether an item follows),
// and the item wraps them with `start_at` once its kind is known.

// The full grammar only: the derive-only build (VELM_DERIVE_ONLY) has none of this.
#ifndef VELM_DERIVE_ONLY

#include "parser.h"

namespace velm::syntax {
namespace {

using K = NodeKind;
using Checkpoint = TreeBuilder::Checkpoint;

// Marks "no item starts here" in `item_kind_at`.
constexpr NodeKind kNoItem = K::SourceFile;

void name_or_underscore(Parser& p) {
  if (!p.at_ident() && !p.at_underscore()) p.fail("identifier or `_`");
  p.bump();
}


// The kind of the item whose keywords start k trees ahead (after the
// visibility), or kNoItem. Keyword forms of expressions are told apart here:
// `const {`, `unsafe {`, `async move {`, `static ||`, `union.x`.
NodeKind item_kind_at(const Parser& p, std::size_t k) {
  auto kw = [&](std::string_view w, std::size_t i) { return p.at_keyword(w, i); };
  if (kw("default", k) && (kw("fn", k + 1) || kw("const", k + 1) || kw("unsafe", k + 1) ||
                           kw("async", k + 1) || kw("extern", k + 1) || kw("impl", k + 1) ||
                           kw("type", k + 1)))
    ++k;
  const std::size_t first = k;
  for (;;) {
    if (kw("const", k)) {
      if (p.at_ident(k + 1) || p.at_underscore(k + 1)) return k == first ? K::Const : kNoItem;
      ++k;
    } else if (kw("async", k) || kw("unsafe", k) || kw("safe", k)) {
      ++k;
    } else if (kw("extern", k)) {
      if (kw("crate", k + 1)) return k == first ? K::ExternCrate : kNoItem;
      ++k;
      if (p.at_literal(k)) ++k;
      if (p.at_open(Delimiter::Brace, k)) return K::ExternBlock;
    } else {
      break;
    }
  }
  if (kw("fn", k)) return K::Fn;
  if (kw("impl", k)) return K::Impl;
  if (kw("trait", k) || (kw("auto", k) && kw("trait", k + 1))) return K::Trait;
  if (kw("mod", k)) return K::Module;
  if (kw("static", k) && (p.at_ident(k + 1) || kw("mut", k + 1))) return K::Static;
  if (k != first) return kNoItem;
  if (kw("struct", k)) return K::Struct;
  if (kw("enum", k)) return K::Enum;
  if (kw("union", k) && p.at_ident(k + 1)) return K::Union;
  if (kw("type", k)) return K::TypeAlias;
  if (kw("use", k)) return K::Use;
  if (kw("macro_rules", k) && p.at_punct('!', k + 1) && p.at_ident(k + 2)) return K::MacroItem;
  if (kw("macro", k) && p.at_ident(k + 1)) return K::MacroRulesDef;
  return kNoItem;
}

void item_in(Parser& p, Checkpoint attrs, bool in_trait);

// Items, each with its outer attributes, to the end of the current level.
void items(Parser& p, bool in_trait) {
  while (!p.at_end()) {
    Checkpoint cp = p.builder().checkpoint();
    p.outer_attributes();
    if (p.at_end()) p.fail("item after attributes");
    item_in(p, cp, in_trait);
  }
}

// `{ InnerAttribute* Item* }` of an impl, trait, module or extern block.
// Functions in a trait may have anonymous parameters (2015 edition).
void item_body(Parser& p, bool in_trait = false) {
  p.enter(Delimiter::Brace);
  p.inner_attributes();
  items(p, in_trait);
  p.leave();
}

// `self`, `mut self`, `&self`, `&'a mut self` (not `self::path`) at the cursor.
bool at_self_param(const Parser& p) {
  std::size_t k = 0;
  if (p.at_punct('&')) {
    k = 1;
    if (p.at_lifetime(k)) k += 2;
  }
  if (p.at_keyword("mut", k)) ++k;
  return p.at_keyword("self", k) && !p.at_punct_seq("::", k + 1);
}

// Whether a parameter in a trait declares a name: `x: T`, `&mut x: T`, or a
// destructuring pattern `(a, b): T`. Trait methods of the 2015 edition may
// leave it out and give only the type (later editions refuse that).
bool at_named_param(const Parser& p) {
  std::size_t k = 0;
  while (p.at_punct('&', k) || p.at_keyword("mut", k) || p.at_keyword("ref", k)) ++k;
  auto at_group = [&](std::size_t i) {
    const Token& t = p.nth(i);
    return t.kind == TokenKind::Open && t.delim != Delimiter::None;
  };
  if (p.at_ident(k) || p.at_underscore(k))
    return p.at_colon(k + 1) || (at_group(k + 1) && p.at_colon(k + 2));
  return at_group(k) && p.at_colon(k + 1);
}

void fn_param(Parser& p, bool in_trait) {
  TreeBuilder& b = p.builder();
  Checkpoint cp = b.checkpoint();
  p.outer_attributes();
  if (at_self_param(p)) {
    if (p.eat_punct('&') && p.at_lifetime_arg()) p.lifetime_arg();
    p.eat_keyword("mut");
    p.expect_keyword("self");
    if (p.eat_colon()) p.type();
    p.wrap(cp, K::SelfParam);
    return;
  }
  if (p.at_punct_seq("...")) {
    p.bump_n(3);
  } else if (in_trait && (p.edition() == Edition::E2015 || p.edition() == Edition::Host) &&
             !at_named_param(p)) {
    p.type();
  } else {
    p.pattern_no_alt();
    p.expect_colon();
    if (p.at_punct_seq("..."))
      p.bump_n(3);
    else
      p.type();
  }
  p.wrap(cp, K::Param);
}

void fn_rest(Parser& p, bool in_trait) {
  p.eat_keyword("const");
  p.eat_keyword("async");
  if (!p.eat_keyword("unsafe")) p.eat_keyword("safe");
  p.abi_opt();
  p.expect_keyword("fn");
  p.expect_ident();
  p.generic_params_opt();
  p.enter(Delimiter::Paren);
  while (!p.at_end()) {
    fn_param(p, in_trait);
    if (p.eat_punct(',')) continue;
    if (!p.at_end()) p.fail("`,` or `)`");
  }
  p.leave();
  p.ret_type_opt();
  p.where_clause_opt();
  if (p.at_open(Delimiter::Brace))
    p.block();
  else if (!p.eat_punct(';'))
    p.fail("`{` or `;`");
}

void impl_rest(Parser& p) {
  p.impl_header();
  item_body(p);
}

void trait_rest(Parser& p) {
  if (!p.trait_header()) item_body(p, true);
}

void const_rest(Parser& p) {
  p.expect_keyword("const");
  name_or_underscore(p);
  p.generic_params_opt();
  if (p.eat_colon()) p.type();
  if (p.eat_single_eq()) p.expr();
  p.where_clause_opt();
  p.expect_punct(';');
}

void static_rest(Parser& p) {
  if (!p.eat_keyword("unsafe")) p.eat_keyword("safe");
  p.expect_keyword("static");
  p.eat_keyword("mut");
  p.expect_ident();
  p.expect_colon();
  p.type();
  if (p.eat_single_eq()) p.expr();
  p.expect_punct(';');
}

void module_rest(Parser& p) {
  p.eat_keyword("unsafe");
  p.expect_keyword("mod");
  p.expect_ident();
  if (p.eat_punct(';')) return;
  if (!p.at_open(Delimiter::Brace)) p.fail("`;` or `{`");
  item_body(p);
}

// `a::b`, `a::*`, `a::{b, c}`, `a as b`, `::{..}`, `{..}`, `*`.
void use_tree(Parser& p) {
  Parser::Deeper d(p);
  TreeBuilder& b = p.builder();
  b.start(K::UseTree);
  bool list_or_glob = false;
  if (p.at_punct_seq("::") && (p.at_punct('*', 2) || p.at_open(Delimiter::Brace, 2))) {
    p.bump_n(2);
    list_or_glob = true;
  } else if (p.at_punct('*') || p.at_open(Delimiter::Brace)) {
    list_or_glob = true;
  } else {
    p.path(PathStyle::Mod);
    if (p.at_punct_seq("::")) {
      p.bump_n(2);
      list_or_glob = true;
    } else if (p.eat_keyword("as")) {
      name_or_underscore(p);
    }
  }
  if (list_or_glob) {
    if (p.at_open(Delimiter::Brace)) {
      p.enter(Delimiter::Brace);
      while (!p.at_end()) {
        use_tree(p);
        if (p.eat_punct(',')) continue;
        if (!p.at_end()) p.fail("`,` or `}`");
      }
      p.leave();
    } else if (!p.eat_punct('*')) {
      p.fail("identifier, `*` or `{`");
    }
  }
  b.finish();
}

void extern_crate_rest(Parser& p) {
  p.expect_keyword("extern");
  p.expect_keyword("crate");
  if (!p.eat_keyword("self")) p.expect_ident();
  if (p.eat_keyword("as")) name_or_underscore(p);
  p.expect_punct(';');
}

void extern_block_rest(Parser& p) {
  p.eat_keyword("unsafe");
  p.abi_opt();
  item_body(p);
}

// A path of plain segments followed by `!`: a macro invocation item.
bool at_macro_invocation(const Parser& p) {
  std::size_t k = p.at_punct_seq("::") ? 2 : 0;
  while (p.at_path_start(k) && !p.at_punct_seq("::", k)) {
    ++k;
    if (!p.at_punct_seq("::", k)) break;
    k += 2;
  }
  return k > 0 && p.at_punct('!', k);
}

// `path! (..);`, `path! [..];`, `path! {..}`, `macro_rules! name {..}`.
void macro_item_rest(Parser& p) {
  TreeBuilder& b = p.builder();
  b.start(K::MacroCall);
  p.path(PathStyle::Mod);
  p.expect_punct('!');
  if (p.at_ident() && p.nth(1).kind == TokenKind::Open) p.bump();
  bool braced = p.at_open(Delimiter::Brace);
  p.token_tree();
  b.finish();
  if (braced)
    p.eat_punct(';');
  else
    p.expect_punct(';');
}

// `macro name(..) {..}` or `macro name {..}` (declarative macros 2.0).
void macro_def_rest(Parser& p) {
  p.expect_keyword("macro");
  p.expect_ident();
  if (p.at_open(Delimiter::Paren)) p.token_tree();
  if (!p.at_open(Delimiter::Brace)) p.fail("`{`");
  p.token_tree();
}

// One item whose outer attributes were built since `attrs`.
void item_in(Parser& p, Checkpoint attrs, bool in_trait) {
  Parser::Deeper d(p);
  TreeBuilder& b = p.builder();
  if (p.at_invisible() && !p.at_invisible_visibility()) {
    // `$i:item`: the item fragment inside the group.
    p.enter(Delimiter::None);
    Checkpoint inner = b.checkpoint();
    p.outer_attributes();
    item_in(p, inner, in_trait);
    p.leave();
    p.wrap(attrs, K::Invisible);
    return;
  }
  p.visibility_opt();
  NodeKind kind = item_kind_at(p, 0);
  if (kind == kNoItem) {
    if (!at_macro_invocation(p)) p.fail("item");
    kind = K::MacroItem;
  }
  b.start_at(attrs, kind);
  if (kind != K::MacroItem) p.eat_keyword("default");
  switch (kind) {
    case K::Struct:
    case K::Enum:
    case K::Union: p.adt_rest(kind); break;
    case K::Fn: fn_rest(p, in_trait); break;
    case K::Impl: impl_rest(p); break;
    case K::Trait: trait_rest(p); break;
    case K::TypeAlias: p.type_alias_rest(); break;
    case K::Const: const_rest(p); break;
    case K::Static: static_rest(p); break;
    case K::Module: module_rest(p); break;
    case K::Use:
      p.expect_keyword("use");
      use_tree(p);
      p.expect_punct(';');
      break;
    case K::ExternCrate: extern_crate_rest(p); break;
    case K::ExternBlock: extern_block_rest(p); break;
    case K::MacroItem: macro_item_rest(p); break;
    default: macro_def_rest(p); break;
  }
  b.finish();
}

}  // namespace

bool Parser::at_item_start() const {
  if (at_keyword("pub")) return true;
  std::size_t k = at_invisible_visibility() ? 1 : 0;
  return item_kind_at(*this, k) != kNoItem;
}

void Parser::item(TreeBuilder::Checkpoint attrs) { item_in(*this, attrs, false); }

void Parser::items_until_end() { items(*this, false); }

void Parser::source_file() {
  b_.start(K::SourceFile);
  inner_attributes();
  items_until_end();
  b_.finish();
}

}  // namespace velm::syntax

#endif  // VELM_DERIVE_ONLY
