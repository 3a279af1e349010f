// The derive entry, the input analysis, the dispatch and the three impl
// templates.
#pragma once

#include "derive/visitor.h"
#include "syntax/containers.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/structure.h"
#include "syntax/text.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace velm::derive {

// What one derive call gives back: the output tokens, or a panic message for
// the host to raise (a union, or a broken internal invariant).
struct DeriveOutput {
  syntax::TokenStream tokens;
  syntax::Optional<syntax::Text> panic;
};

// One record per field binding, in the order of variants and bindings.
struct FieldParamUsage {
  // Written, or through `Self`, which is the item at its lifetime.
  bool uses_lifetime;
  bool uses_type_param;
  // Names `Self` or the item itself.
  bool names_item;
};

// Everything the templates read, computed for every input that parses.
struct Analysis {
  const syntax::Token* name;
  // How many lifetime parameters the input declares (the dispatch reads it).
  std::size_t lifetime_params = 0;
  // The impl's type and const parameters in declaration order, without
  // defaults, with bounds that name the lifetime made to hold at every one.
  syntax::Vec<const syntax::Node*> impl_generic_params;
  // The names of the same parameters, the arguments of every written type.
  syntax::Vec<syntax::Token> generic_args;
  syntax::Vec<syntax::Token> type_param_names;
  // The type predicates of the where clause, rewritten like the bounds of
  // `impl_generic_params`.
  syntax::Vec<const syntax::Node*> kept_where_predicates;
  // Bounds that cannot hold at `'static` and at the impl's lifetime at once.
  syntax::Optional<syntax::Error> bound_error;
  syntax::Vec<const syntax::Node*> static_bounds;
  syntax::Token input_lifetime_name;
  IdentSet type_param_set;
  std::size_t bound_lifetime_depth = 0;
  syntax::Optional<syntax::Structure> item_structure;
  syntax::Vec<FieldParamUsage> field_usages;
  const syntax::Node* impl_lt = nullptr;
  const syntax::Node* callback_lt = nullptr;
  // `transform_mut`'s own type parameter: `F`, or `F` behind enough
  // underscores to differ from every type and const parameter of the input.
  syntax::Token callback_param;
  // The path of the runtime crate, which every mention of the trait uses:
  // `velm`, or the path of `#[velm(crate = path)]` with its own spans.
  syntax::TokenStream krate;
  // A malformed `crate = ...` setting; the derive then writes only this.
  syntax::Optional<syntax::Error> krate_error;
};

// Computes every analysis value of a parsed derive input, in order. Throws
// DerivePanic for a union.
Analysis analyse(syntax::Arena& arena, const syntax::Node* input);

// The driver: analysis, then the chosen impl or the multiple-lifetime error.
syntax::TokenStream velmable_derive_impl(syntax::Arena& arena, const syntax::Node* input);

// Runs the derive on the item's tokens. Texts of new tokens live in `arena`.
// Never throws. The proc-macro reads the item with the derive-only grammar;
// the full one is there to check that both give the same output.
DeriveOutput velmable_derive(syntax::Arena& arena, const syntax::TokenStream& input,
                             syntax::Grammar grammar = syntax::Grammar::DeriveOnly);

}  // namespace velm::derive
