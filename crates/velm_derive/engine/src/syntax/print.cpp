#include "print.h"

namespace velm::syntax {

void append_leaves(const Node* n, TokenStream& out) {
  for (const Element& e : n->children()) {
    if (e.node)
      append_leaves(e.node, out);
    else
      out.push_back(e.token);
  }
}

namespace {

void dump_into(const Node* n, Text& out) {
  out += '(';
  out += node_kind_name(n->kind);
  for (const Element& e : n->children()) {
    out += ' ';
    if (e.node) {
      dump_into(e.node, out);
    } else if (e.token.delim == Delimiter::None &&
               (e.token.kind == TokenKind::Open || e.token.kind == TokenKind::Close)) {
      out += e.token.kind == TokenKind::Open ? "\xC2\xAB" : "\xC2\xBB";
    } else {
      out += token_text(e.token);
    }
  }
  out += ')';
}

}  // namespace

void print(const Node* n, TokenStream& out) {
  append_leaves(n, out);
  link_groups(out);
}

TokenStream print(const Node* n) {
  TokenStream out;
  print(n, out);
  return out;
}

Text dump(const Node* n) {
  Text out;
  dump_into(n, out);
  return out;
}

}  // namespace velm::syntax
