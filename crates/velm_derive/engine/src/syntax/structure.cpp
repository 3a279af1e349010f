#include "structure.h"

#include "text.h"

namespace velm::syntax {
namespace {

VariantInfo make_variant(Arena& arena, const Token* prefix, const Token* ident, const Node* fields_owner) {
  const Node* f = fields_node(fields_owner);
  VariantInfo v{prefix, ident,
                !f ? VariantInfo::Shape::Unit
                   : f->kind == NodeKind::NamedFields ? VariantInfo::Shape::Named : VariantInfo::Shape::Tuple,
                {}};
  std::size_t index = 0;
  for (FieldView field : fields(f)) {
    Text name = "__binding_" + decimal(index);
    Span span = field.first_token().span.located_call_site();
    v.bindings.push_back({field, index++, Token::ident(arena.save(name), span)});
  }
  return v;
}

}  // namespace

StructureResult Structure::try_new(Arena& arena, const Node* input) {
  DeriveInputView item{input};
  if (input->kind == NodeKind::Union)
    return {{}, Error(item.ident().span, "unexpected unsupported untagged union")};
  Structure s;
  if (input->kind == NodeKind::Struct) {
    s.variants_.push_back(make_variant(arena, nullptr, &item.ident(), input));
  } else {
    for (const Node* variant : input->children_of(NodeKind::Variant))
      s.variants_.push_back(make_variant(arena, &item.ident(), &variant_ident(variant), variant));
  }
  return {static_cast<Structure&&>(s), {}};
}

void Structure::pattern(const VariantInfo& v, TokenStream& out) const {
  Vec<Token> names;
  for (const BindingInfo& b : v.bindings) names.push_back(b.ident);
  pattern(v, out, names);
}

void Structure::pattern(const VariantInfo& v, TokenStream& out, const Vec<Token>& names) const {
  const Span cs = Span::call_site();
  if (v.prefix) {
    out.push_back(*v.prefix);
    out.push_back(Token::punct(':', Spacing::Joint, cs));
    out.push_back(Token::punct(':', Spacing::Alone, cs));
  }
  out.push_back(*v.ident);
  if (v.shape == VariantInfo::Shape::Unit) return;
  const Delimiter d = v.shape == VariantInfo::Shape::Named ? Delimiter::Brace : Delimiter::Paren;
  out.push_back(Token::open(d, cs));
  for (const BindingInfo& b : v.bindings) {
    if (v.shape == VariantInfo::Shape::Named) {
      out.push_back(*b.field.ident());
      out.push_back(Token::punct(':', Spacing::Alone, cs));
    }
    // The binding mode takes the binding's span, so that a diagnostic about
    // the binding (which spans the mode too) points where the binding does.
    const Span at = names[b.index].span;
    if (style_ == BindStyle::Ref || style_ == BindStyle::RefMut) out.push_back(Token::ident("ref", at));
    if (style_ == BindStyle::RefMut || style_ == BindStyle::MoveMut) out.push_back(Token::ident("mut", at));
    out.push_back(names[b.index]);
    out.push_back(Token::punct(',', Spacing::Alone, cs));
  }
  out.push_back(Token::close(d, cs));
}

}  // namespace velm::syntax
