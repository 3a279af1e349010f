// Lifetime values of the derive: the placeholder name used when the input has
// no lifetime, lifetimes made from text, `'static`, and the substitution of
// one lifetime for another inside a type.
#pragma once

#include <string_view>

#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/walk.h"

namespace velm::derive {

// `_does_not_matter`, at the call site: a name no input lifetime is compared
// with meaningfully.
syntax::Token ignored_lifetime_ident();

// A lifetime node from text such as `'_velm` (apostrophe included), at the
// call site. Anything but an apostrophe and an identifier is an internal
// error (throws DerivePanic).
const syntax::Node* custom_lt(syntax::Arena& arena, std::string_view text);

// `'static`, at the call site.
const syntax::Node* static_lt(syntax::Arena& arena);

// Replaces every lifetime named `lifetime_name` (compared unrawed) by
// `replacement`; rebuilds only the changed paths.
class ReplaceLifetime : public syntax::Rebuild {
 public:
  ReplaceLifetime(syntax::Arena& arena, const syntax::Token& lifetime_name, const syntax::Node* replacement)
      : Rebuild(arena), lifetime_name_(lifetime_name), replacement_(replacement) {}

 protected:
  const syntax::Node* rebuild_lifetime(const syntax::Node* n) override;

 private:
  const syntax::Token& lifetime_name_;
  const syntax::Node* replacement_;
};

// A copy of `type` with `lifetime_name` replaced by `replacement`; the given
// type is not changed.
const syntax::Node* replace_lifetime(syntax::Arena& arena, const syntax::Token& lifetime_name,
                                     const syntax::Node* type, const syntax::Node* replacement);

}  // namespace velm::derive
