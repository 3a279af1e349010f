// Lifetime values of the derive: the placeholder name used when the input has
// no lifetime, lifetimes made from text, `'static`, the substitution of one
// lifetime for another inside a type, and bounds made to hold at every value
// of the input's lifetime.
#pragma once

#include <string_view>

#include "syntax/containers.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/walk.h"

namespace velm::derive {

// `_does_not_matter`, at the call site: a name no input lifetime is compared
// with meaningfully.
syntax::Token ignored_lifetime_ident();

// A lifetime node from text such as `'_velm` (apostrophe included), at the
// call site. Anything but an apostrophe and an ASCII identifier is an
// internal error (throws DerivePanic).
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

// The impl is for `Name<'static, ..>` with `Output = Name<'velm, ..>`, so
// every bound of the item that names its lifetime `'a` must hold with `'a` at
// both. The least that makes both hold, for a bound or predicate naming `'a`:
// - an outlives bound `'a` is dropped: the impl bounds every type parameter
//   by `'static`, so every type it writes outlives `'static` and `'velm`;
// - a trait bound naming `'a` anywhere (`Tr<'a>`, `Fn(&'a str) -> &'a str`,
//   `Tr<Assoc: Pick<'a>>`) is quantified over a fresh lifetime in place of
//   `'a`: `for<'x> Tr<'x>` (the two bounds at `'static` and `'velm` would
//   leave rustc unable to pick one, E0283);
// - a predicate whose bounded type names `'a`, or that already has its own
//   `for<..>`, is quantified as a whole, taking in the `for<..>` lists of its
//   bounds (rustc allows one binder per predicate).
// The fresh name is `'x`, or `'x` and a number, unused anywhere in the item.
// An associated type fixed to a type naming `'a` (`Iterator<Item = &'a str>`,
// `Fn() -> &'a str`) where no input of the trait names it cannot be one type
// at `'static` and at `'velm`: such a bound is an error at the binding, also
// inside the bound of an associated type (`Tr<Assoc: Iterator<Item = &'a
// str>>`), where the projection is the bounded type and never an input.
class BoundsAtEveryLifetime {
 public:
  BoundsAtEveryLifetime(syntax::Arena& arena, const syntax::Token& lifetime_name, const syntax::Node* item)
      : arena_(arena), lifetime_name_(lifetime_name), item_(item) {}

  // A type parameter (without its default) with its bounds rewritten; the
  // parameter itself when no bound names the lifetime.
  const syntax::Node* type_param(const syntax::Node* param);
  // A where predicate rewritten; itself when it does not name the lifetime,
  // null when it held outlives bounds of the lifetime alone.
  const syntax::Node* predicate(const syntax::Node* predicate);
  // The bounds that cannot hold at both lifetimes, one message each.
  const syntax::Optional<syntax::Error>& error() const { return error_; }

 private:
  bool names_lifetime(const syntax::Node* n) const;
  bool is_lifetime_bound(const syntax::Node* bound) const;
  // Drops the outlives bounds of the lifetime from a bound list (bounds and
  // the `+` between them); true when one was dropped.
  bool drop_outlives_bounds(syntax::Vec<syntax::Element>& bounds) const;
  const syntax::Node* fresh_lifetime();
  syntax::Element fresh_param();
  const syntax::Node* quantified_bound(const syntax::Node* bound);
  // Appends `bounds` (bounds and the `+` between them), each bound that names
  // the lifetime quantified.
  void append_quantified_bounds(syntax::Vec<syntax::Element>& children, syntax::Slice<const syntax::Element> bounds);
  // Reports the associated-type bindings of a trait bound that name the
  // lifetime when none of its inputs does (`self_names_it`: the bounded type,
  // which is no input when it is a projection), and those of the bounds on
  // its associated types, at any depth.
  void check_bindings(const syntax::Node* bound, bool self_names_it, bool self_is_projection);
  const syntax::Node* quantified_predicate(const syntax::Node* for_list, const syntax::Node* type,
                                           const syntax::Element& colon, syntax::Slice<const syntax::Element> bounds);

  syntax::Arena& arena_;
  const syntax::Token& lifetime_name_;
  const syntax::Node* item_;
  const syntax::Node* fresh_ = nullptr;
  syntax::Optional<syntax::Error> error_;
};

}  // namespace velm::derive
