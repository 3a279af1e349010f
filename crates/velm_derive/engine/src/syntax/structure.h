// The structure helper: a struct or enum seen as match arms. A struct is one
// variant; every field of a variant is bound to `__binding_N`, N counting
// from 0 within the variant. A union has no such view and is refused.
#pragma once

#include "containers.h"
#include "error.h"
#include "tree.h"
#include "views.h"

namespace velm::syntax {

enum class BindStyle { Ref, RefMut, Move, MoveMut };

struct BindingInfo {
  FieldView field;
  std::size_t index;  // within the variant
  // `__binding_N`, resolved at the call site and located at the field.
  Token ident;
};

struct VariantInfo {
  enum class Shape { Named, Tuple, Unit };
  const Token* prefix;  // the enum's identifier; null for a struct
  const Token* ident;   // the variant's (or struct's) identifier
  Shape shape;
  Vec<BindingInfo> bindings;
};

struct StructureResult;

class Structure {
 public:
  // The view of a derive input; fails for a union with
  // "unexpected unsupported untagged union".
  static StructureResult try_new(Arena& arena, const Node* input);

  void bind_with(BindStyle style) { style_ = style; }
  const Vec<VariantInfo>& variants() const { return variants_; }

  // The pattern that binds every field of `v`:
  //   Enum::Variant { a: __binding_0, b: __binding_1, }
  //   Name(__binding_0, __binding_1,)
  //   Name
  // Identifiers keep their input spans; what the helper writes is call-site.
  void pattern(const VariantInfo& v, TokenStream& out) const;
  // The same pattern with `names[i]` bound in place of the i-th binding, to
  // bind a second value of the same shape next to the first.
  void pattern(const VariantInfo& v, TokenStream& out, const Vec<Token>& names) const;

 private:
  Structure() = default;
  Vec<VariantInfo> variants_;
  BindStyle style_ = BindStyle::Ref;
};

// A structure, or the error that says why the input has none.
struct [[nodiscard]] StructureResult {
  Optional<Structure> structure;
  Optional<Error> error;
};

}  // namespace velm::syntax
