#include "views.h"

namespace velm::syntax {
namespace {

bool is_token(const Element& e, TokenKind k) { return !e.node && e.token.kind == k; }

// A PathSegment that is one plain identifier (no generic arguments).
const Token* plain_segment_ident(const Node* seg) {
  if (seg->size != 1 || !is_token(seg->data[0], TokenKind::Ident)) return nullptr;
  return &seg->data[0].token;
}

// A Path node that is exactly one segment made of one plain identifier.
const Token* single_segment_ident(const Node* path) {
  if (!path || path->size != 1 || !path->data[0].is_node(NodeKind::PathSegment)) return nullptr;
  return plain_segment_ident(path->data[0].node);
}

}  // namespace

bool AttributeView::path_is(std::string_view name) const {
  const Node* meta = node->child(NodeKind::Meta);
  const Token* id = meta ? single_segment_ident(meta->child(NodeKind::Path)) : nullptr;
  return id && !id->raw && id->text == name;
}

const Token* AttributeView::single_ident_argument() const {
  const Node* meta = node->child(NodeKind::Meta);
  const Node* args = meta ? meta->child(NodeKind::TokenTree) : nullptr;
  if (!args || args->size != 3) return nullptr;  // Open, one token, Close
  const Token& t = args->data[1].token;
  if (args->data[1].node || t.kind != TokenKind::Ident) return nullptr;
  if (!t.raw && is_reserved_keyword(t.text, Edition::Host)) return nullptr;
  return &t;
}

TokenStream AttributeView::argument_tokens() const {
  TokenStream out;
  const Node* meta = node->child(NodeKind::Meta);
  if (const Node* args = meta ? meta->child(NodeKind::TokenTree) : nullptr)
    for (const Element& e : args->children())
      if (!e.node) out.push_back(e.token);
  return out;
}

const Node* declared_lifetime(const Node* param) {
  if (const Node* lt = param->child(NodeKind::Lifetime)) return lt;
  const Node* group = param->child(NodeKind::Invisible);
  return group ? group->child(NodeKind::Lifetime) : nullptr;
}

const Token& TypeParamView::ident() const {
  if (node->kind == NodeKind::ConstParam) {
    bool after_const = false;
    for (const Element& e : node->children()) {
      if (e.node || e.token.kind != TokenKind::Ident) continue;
      if (after_const) return e.token;
      after_const = true;
    }
  }
  return *node->first_ident();
}

const Node* TypeParamView::without_default(Arena& arena) const {
  Vec<Element> kept;
  for (const Element& e : node->children()) {
    if (!e.node && e.token.is_punct('=')) break;
    kept.push_back(e);
  }
  if (!kept.empty() && !kept.back().node && kept.back().token.is_punct(':')) kept.pop_back();
  if (kept.size() == node->size) return node;
  return arena.make(node->kind, kept);
}

const Token* FieldView::ident() const {
  if (node->kind != NodeKind::NamedField) return nullptr;
  const Token* prev = nullptr;
  for (const Element& e : node->children()) {
    if (!e.node && e.token.is_punct(':')) return prev;
    prev = (!e.node && e.token.kind == TokenKind::Ident) ? &e.token : nullptr;
  }
  return nullptr;
}

const Node* FieldView::type() const {
  for (std::size_t i = node->size; i-- > 0;)
    if (node->data[i].node) return node->data[i].node;
  return nullptr;
}

const Token& FieldView::first_token() const {
  for (const Element& e : node->children()) {
    if (e.is_node(NodeKind::Attribute)) continue;
    if (!e.node) return e.token;
    if (const Token* t = e.node->first_token()) return *t;
  }
  return *node->first_token();
}

Vec<AttributeView> DeriveInputView::attributes() const {
  Vec<AttributeView> out;
  for (const Node* a : node->children_of(NodeKind::Attribute)) out.push_back({a});
  return out;
}

const Token& DeriveInputView::ident() const {
  bool after_keyword = false;
  for (const Element& e : node->children()) {
    if (e.node || e.token.kind != TokenKind::Ident) continue;
    if (after_keyword) return e.token;
    if (!e.token.raw && (e.token.text == "struct" || e.token.text == "enum" || e.token.text == "union"))
      after_keyword = true;
  }
  return *node->first_ident();
}

Vec<const Node*> DeriveInputView::generic_params() const {
  Vec<const Node*> out;
  if (const Node* g = generics())
    for (const Element& e : g->children())
      if (e.node) out.push_back(e.node);
  return out;
}

const Node* fields_node(const Node* n) {
  if (const Node* f = n->child(NodeKind::NamedFields)) return f;
  return n->child(NodeKind::TupleFields);
}

Vec<FieldView> fields(const Node* fields_node) {
  Vec<FieldView> out;
  if (!fields_node) return out;
  for (const Element& e : fields_node->children())
    if (e.is_node(NodeKind::NamedField) || e.is_node(NodeKind::TupleField)) out.push_back({e.node});
  return out;
}

const Token& variant_ident(const Node* variant) { return *variant->first_ident(); }

Vec<const Node*> where_predicates(const Node* where_clause) {
  Vec<const Node*> out;
  for (const Element& e : where_clause->children())
    if (e.is_node(NodeKind::LifetimePredicate) || e.is_node(NodeKind::TypePredicate)) out.push_back(e.node);
  return out;
}

const Token* bare_identifier(const Node* type_path) {
  if (type_path->size != 1 || !type_path->data[0].is_node(NodeKind::Path)) return nullptr;
  return single_segment_ident(type_path->data[0].node);
}

const Token* projection_head(const Node* type_path) {
  if (type_path->size != 1 || !type_path->data[0].is_node(NodeKind::Path)) return nullptr;
  const Node* path = type_path->data[0].node;
  if (!path->data[0].is_node(NodeKind::PathSegment) || path->children_of(NodeKind::PathSegment).size() < 2)
    return nullptr;
  return plain_segment_ident(path->data[0].node);
}

}  // namespace velm::syntax
