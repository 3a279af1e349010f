// The type visitor: which of the input's lifetime and type parameters a type
// mentions, and how many underscores the impl's fresh lifetimes need so that
// they differ from every higher-ranked lifetime written in the input.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/containers.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "syntax/walk.h"

namespace velm::derive {

// Identifiers compared by text (unrawed); only membership is asked.
class IdentSet {
 public:
  void insert(std::string_view name);
  bool contains(std::string_view name) const;

 private:
  syntax::Vec<std::string_view> names_;  // sorted
};

struct CheckResult {
  std::size_t bound_lifetime_depth = 0;
  bool uses_lifetime = false;
  // A type path that is a type parameter alone, anywhere in the type (a
  // qualified self included); in a type that uses the lifetime, also a path
  // of several segments that starts with one (`T::M<'a>`, `&'a T::Assoc`).
  bool uses_type_param = false;
};

class Visitor : public syntax::Visit {
 public:
  Visitor(const syntax::Token& lifetime_name, const IdentSet& type_params)
      : lifetime_name(lifetime_name), type_params(type_params) {}

  const syntax::Token& lifetime_name;
  const IdentSet& type_params;
  bool uses_lifetime = false;
  bool uses_type_param = false;
  // A path of several segments whose first is a type parameter: a shorthand
  // projection such as `T::Assoc`.
  bool projects_type_param = false;
  std::size_t bound_lifetime_depth = 0;

 protected:
  void visit_lifetime(const syntax::Node* n) override;
  void visit_type_path(const syntax::Node* n) override;
  void visit_for_lifetimes(const syntax::Node* n) override;
};

CheckResult check_type_for_parameters(const syntax::Token& lifetime_name, const IdentSet& type_params,
                                      const syntax::Node* type);
std::size_t check_parameter_for_bound_lts(const syntax::Node* param);

// Where `type` names the item being derived: a path segment `Self`, or one
// equal to `item_name` (compared unrawed). Inside the item, `Self` stands for
// the item at its own lifetime, so a type naming it changes with the
// lifetime even where none is written.
struct ItemMentions {
  bool self_type = false;
  bool item_name = false;
};
ItemMentions find_item_mentions(const syntax::Node* type, const syntax::Token& item_name);
std::size_t check_where_clause_for_bound_lts(const syntax::Node* clause);

}  // namespace velm::derive
