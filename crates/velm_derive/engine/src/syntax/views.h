// Typed views: thin, named accessors over the nodes the derive reads.
// A view never owns anything; it is a pointer with meaning attached.
#pragma once

#include <string_view>

#include "containers.h"
#include "tree.h"

namespace velm::syntax {

// An attribute `#[...]`: its path and arguments.
struct AttributeView {
  const Node* node;
  // True when the path is the single plain identifier `name` (no leading
  // `::`, one segment, no generic arguments).
  bool path_is(std::string_view name) const;
  // The identifier when the arguments are a delimited group (any delimiter)
  // holding exactly one identifier (not a keyword); null otherwise.
  const Token* single_ident_argument() const;
  // The tokens of a delimited argument group, delimiters included (nested
  // groups as their Open ... Close tokens); empty when there is none.
  TokenStream argument_tokens() const;
};

// A lifetime `'a`: its identifier (stored without `r#`).
struct LifetimeView {
  const Node* node;
  const Token& apostrophe() const { return node->data[0].token; }
  const Token& ident() const { return node->data[1].token; }
};

// The lifetime a lifetime parameter declares, also when a macro handed it
// over as an invisible group (`$lt:lifetime`); null when there is none.
const Node* declared_lifetime(const Node* lifetime_param);

// A type parameter `T: Bounds = Default`, or a const parameter
// `const N: Type = Default`.
struct TypeParamView {
  const Node* node;
  const Token& ident() const;
  // The same parameter without its default (and without a `:` that is
  // followed by no bound), sharing every other child.
  const Node* without_default(Arena& arena) const;
};

// A field of a struct, union or variant.
struct FieldView {
  const Node* node;  // NamedField or TupleField
  // The field's name, or null for a positional field.
  const Token* ident() const;
  const Node* type() const;
  // The first token after the field's attributes.
  const Token& first_token() const;
};

// A struct, enum or union as a derive sees it.
struct DeriveInputView {
  const Node* node;  // Struct, Enum or Union
  Vec<AttributeView> attributes() const;
  const Token& ident() const;
  const Node* generics() const { return node->child(NodeKind::GenericParams); }
  const Node* where_clause() const { return node->child(NodeKind::WhereClause); }
  // Lifetime, type and const parameters in declaration order.
  Vec<const Node*> generic_params() const;
};

// The NamedFields / TupleFields node of a struct, variant or union; null for
// a unit shape.
const Node* fields_node(const Node* item_or_variant);
Vec<FieldView> fields(const Node* fields_node);
// The identifier of a variant.
const Token& variant_ident(const Node* variant);
// The predicates of a where clause, in order.
Vec<const Node*> where_predicates(const Node* where_clause);
// True for a TypePath that is one plain identifier: one segment, no leading
// `::`, no generic arguments, no qualified self. Gives that identifier.
const Token* bare_identifier(const Node* type_path);
// For a TypePath of two or more segments without qualified self or leading
// `::` whose first segment is a plain identifier (`T::Assoc`, `T::M<'a>`):
// that identifier.
const Token* projection_head(const Node* type_path);

}  // namespace velm::syntax
