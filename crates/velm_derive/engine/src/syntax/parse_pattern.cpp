// Patterns: or-patterns, bindings, literals and ranges, references, tuples,
// slices, paths, tuple-struct and struct patterns, macros and invisible
// groups. A wrapping node (or-pattern, range) is opened after the fact at
// the checkpoint of its first part.

// The full grammar only: the derive-only build (VELM_DERIVE_ONLY) has none of this.
#ifndef VELM_DERIVE_ONLY

#include <string_view>

#include "parser.h"

namespace velm::syntax {
namespace {

using Checkpoint = TreeBuilder::Checkpoint;

class PatternParser {
 public:
  explicit PatternParser(Parser& p) : p_(p), b_(p.builder()) {}

  // One pattern without a top-level `|`; ranges included unless `no_range`
  // (the operand of `&` and `box`, where `&0..=9` is ambiguous).
  void single(bool no_range) {
    Parser::Deeper d(p_);
    Checkpoint cp = b_.checkpoint();
    if (!no_range && p_.at_punct_seq("..")) {
      // `..=X` / `..X`, or the rest pattern `..`.
      bool bounded = p_.at_punct_seq("..=") || p_.at_punct_seq("...");
      p_.bump_n(bounded ? 3 : 2);
      if (bounded || at_bound_start()) {
        bound();
        wrap(cp, NodeKind::RangePat);
      } else {
        wrap(cp, NodeKind::RestPat);
      }
      return;
    }
    if (primary(cp) && !no_range) range_tail(cp);
  }

 private:
  Parser& p_;
  TreeBuilder& b_;

  const Node* wrap(Checkpoint cp, NodeKind kind) {
    b_.start_at(cp, kind);
    return b_.finish();
  }

  void leaf(NodeKind kind) {
    b_.start(kind);
    p_.bump();
    b_.finish();
  }

  bool at_path_start(std::size_t k = 0) const {
    return p_.at_punct('<', k) || p_.at_punct_seq("::", k) || p_.at_segment(k);
  }

  bool at_macro_bang() const {
    if (!p_.at_punct('!') || p_.at_punct_seq("!=")) return false;
    const Token& g = p_.nth(1);
    return g.kind == TokenKind::Open && g.delim != Delimiter::None;
  }

  // What may stand after `..` in a range pattern.
  bool at_bound_start() const {
    if (p_.at_punct('-')) return p_.at_literal(1) || p_.at_invisible(1);
    return p_.at_literal() || p_.at_invisible() || at_path_start() ||
           (p_.at_keyword("const") && p_.at_open(Delimiter::Brace, 1));
  }

  // A primary pattern at `cp`. Returns true when it may begin a range
  // (a literal, a path, or an invisible group).
  bool primary(Checkpoint cp) {
    const Token& t = p_.cur();
    switch (t.kind) {
      case TokenKind::Literal:
        leaf(NodeKind::LiteralPat);
        return true;
      case TokenKind::Open:
        switch (t.delim) {
          case Delimiter::Paren: tuple_or_paren(cp); return false;
          case Delimiter::Bracket: list(cp, Delimiter::Bracket, NodeKind::SlicePat); return false;
          case Delimiter::None: invisible(cp); return true;
          case Delimiter::Brace: break;
        }
        break;
      case TokenKind::Punct:
        if (p_.at_punct('-')) {
          negative_literal();
          return true;
        }
        if (p_.at_punct('&')) {
          // `&&p` is two reference patterns, one per `&`.
          b_.start(NodeKind::RefPat);
          p_.bump();
          p_.eat_keyword("mut");
          single(true);
          b_.finish();
          return false;
        }
        if (at_path_start()) return path_pattern(cp);
        break;
      case TokenKind::Ident:
        if (!t.raw) {
          std::string_view w = t.text;
          if (w == "_") {
            leaf(NodeKind::WildcardPat);
            return false;
          }
          if (w == "true" || w == "false") {
            leaf(NodeKind::LiteralPat);
            return true;
          }
          if (w == "ref" || w == "mut") {
            binding();
            return false;
          }
          if (w == "box") {
            b_.start(NodeKind::BoxPat);
            p_.bump();
            single(true);
            b_.finish();
            return false;
          }
          if (w == "const" && p_.at_open(Delimiter::Brace, 1)) {
            const_block();
            return true;
          }
        }
        if (p_.at_segment() && !at_path_ident_continues()) {
          binding();
          return false;
        }
        if (at_path_start()) return path_pattern(cp);
        break;
      case TokenKind::Close:
        break;
    }
    p_.fail("pattern");
  }

  // After a plain identifier: what makes it a path rather than a binding.
  bool at_path_ident_continues() const {
    if (p_.at_open(Delimiter::Paren, 1) || p_.at_open(Delimiter::Brace, 1)) return true;
    if (p_.at_punct_seq("::", 1) || p_.at_punct_seq("..", 1)) return true;
    if (p_.at_punct('!', 1) && !p_.at_punct_seq("!=", 1)) return true;
    const Token& t = p_.cur();
    // Path keywords never bind: `self`, `Self::A`, `crate::X`.
    return !t.raw && (t.text == "self" || t.text == "super" || t.text == "crate" || t.text == "Self");
  }

  // `ref`? `mut`? name (`@` pattern)?
  void binding() {
    b_.start(NodeKind::IdentPat);
    p_.eat_keyword("ref");
    p_.eat_keyword("mut");
    p_.expect_ident();
    if (p_.eat_punct('@')) single(false);
    b_.finish();
  }

  // `-1`, or `-$lit` with the literal in an invisible group.
  void negative_literal() {
    b_.start(NodeKind::LiteralPat);
    p_.bump();
    if (p_.at_invisible())
      invisible(b_.checkpoint());
    else if (p_.at_literal())
      p_.bump();
    else
      p_.fail("literal after `-`");
    b_.finish();
  }

  void const_block() {
    b_.start(NodeKind::ConstBlockPat);
    p_.bump();
    p_.block();
    b_.finish();
  }

  // A path, and what it heads: `S(..)`, `S { .. }`, `m!(..)`, or itself.
  bool path_pattern(Checkpoint cp) {
    bool qualified = p_.at_punct('<');
    if (qualified)
      p_.qualified_path(NodeKind::PathPat, PathStyle::Expr);
    else
      p_.path(PathStyle::Expr);
    if (!qualified && at_macro_bang()) {
      p_.bump();
      p_.token_tree();
      wrap(cp, NodeKind::MacroCall);
      wrap(cp, NodeKind::MacroPat);
      return false;
    }
    if (p_.at_open(Delimiter::Paren)) {
      list(cp, Delimiter::Paren, NodeKind::TupleStructPat);
      return false;
    }
    if (p_.at_open(Delimiter::Brace)) {
      struct_fields(cp);
      return false;
    }
    if (!qualified) wrap(cp, NodeKind::PathPat);
    return true;
  }

  // `X..=Y`, `X...Y` (the old spelling), `X..Y`, `X..`.
  void range_tail(Checkpoint cp) {
    if (p_.at_punct_seq("..=") || p_.at_punct_seq("...")) {
      p_.bump_n(3);
      bound();
    } else if (p_.at_punct_seq("..")) {
      p_.bump_n(2);
      if (at_bound_start()) bound();
    } else {
      return;
    }
    wrap(cp, NodeKind::RangePat);
  }

  void bound() {
    Checkpoint cp = b_.checkpoint();
    if (p_.at_literal()) {
      leaf(NodeKind::LiteralPat);
    } else if (p_.at_punct('-') && (p_.at_literal(1) || p_.at_invisible(1))) {
      negative_literal();
    } else if (p_.at_invisible()) {
      invisible(cp);
    } else if (p_.at_keyword("const") && p_.at_open(Delimiter::Brace, 1)) {
      const_block();
    } else if (p_.at_punct('<')) {
      p_.qualified_path(NodeKind::PathPat, PathStyle::Expr);
    } else if (at_path_start()) {
      p_.path(PathStyle::Expr);
      wrap(cp, NodeKind::PathPat);
    } else {
      p_.fail("range pattern bound");
    }
  }

  void invisible(Checkpoint cp) {
    p_.enter(Delimiter::None);
    p_.pattern();
    if (!p_.at_end()) p_.fail_at(p_.cur(), "unexpected token in a pattern group");
    p_.leave();
    wrap(cp, NodeKind::Invisible);
  }

  // `()`, `(p)`, `(p,)`, `(a, b)`; `(..)` is a tuple.
  void tuple_or_paren(Checkpoint cp) {
    p_.enter(Delimiter::Paren);
    bool tuple = p_.at_end() || (p_.at_punct_seq("..") && p_.at_end(2));
    while (!p_.at_end()) {
      p_.pattern();
      if (!p_.eat_punct(',')) break;
      tuple = true;
    }
    if (!p_.at_end()) p_.fail("`,` or `)`");
    p_.leave();
    wrap(cp, tuple ? NodeKind::TuplePat : NodeKind::ParenPat);
  }

  // Comma-separated patterns in a group: slices and tuple-struct fields.
  void list(Checkpoint cp, Delimiter d, NodeKind kind) {
    p_.enter(d);
    while (!p_.at_end()) {
      p_.pattern();
      if (!p_.eat_punct(',')) break;
    }
    if (!p_.at_end()) p_.fail(d == Delimiter::Paren ? "`,` or `)`" : "`,` or `]`");
    p_.leave();
    wrap(cp, kind);
  }

  // `{ a, b: p, ref c, mut d, 0: x, .. }` after the path built since `cp`.
  void struct_fields(Checkpoint cp) {
    p_.enter(Delimiter::Brace);
    while (!p_.at_end()) {
      Checkpoint fcp = b_.checkpoint();
      if (p_.at_punct('#') && p_.at_open(Delimiter::Bracket, 1)) p_.outer_attributes();
      if (p_.at_punct_seq("..")) {
        p_.bump_n(2);
        break;
      }
      b_.start_at(fcp, NodeKind::StructPatField);
      if ((p_.at_ident() || p_.at_literal()) && p_.at_punct(':', 1) && !p_.at_punct_seq("::", 1)) {
        p_.bump_n(2);
        p_.pattern();
      } else {
        p_.eat_keyword("box");
        p_.eat_keyword("ref");
        p_.eat_keyword("mut");
        p_.expect_ident();
      }
      b_.finish();
      if (!p_.eat_punct(',')) break;
    }
    if (!p_.at_end()) p_.fail("`,` or `}`");
    p_.leave();
    wrap(cp, NodeKind::StructPat);
  }
};

}  // namespace

void Parser::pattern() {
  Deeper d(*this);
  TreeBuilder::Checkpoint cp = b_.checkpoint();
  bool alt = eat_punct('|');
  PatternParser pp(*this);
  pp.single(false);
  while (at_punct('|') && !at_punct_seq("||")) {
    bump();
    pp.single(false);
    alt = true;
  }
  if (alt) {
    b_.start_at(cp, NodeKind::OrPat);
    b_.finish();
  }
}

void Parser::pattern_no_alt() { PatternParser(*this).single(false); }

}  // namespace velm::syntax

#endif  // VELM_DERIVE_ONLY
