#include "derive/visitor.h"

#include "derive/lifetimes.h"
#include "syntax/views.h"

namespace velm::derive {

using namespace velm::syntax;

void IdentSet::insert(std::string_view name) {
  const std::string_view* it = partition_point(names_.begin(), names_.end(), [name](std::string_view n) { return n < name; });
  if (it == names_.end() || *it != name) names_.insert_at(static_cast<std::size_t>(it - names_.begin()), name);
}

bool IdentSet::contains(std::string_view name) const {
  const std::string_view* it = partition_point(names_.begin(), names_.end(), [name](std::string_view n) { return n < name; });
  return it != names_.end() && *it == name;
}

void Visitor::visit_lifetime(const Node* n) {
  if (LifetimeView{n}.ident().text == lifetime_name.text) uses_lifetime = true;
  walk_children(n);
}

void Visitor::visit_type_path(const Node* n) {
  if (const Token* id = bare_identifier(n); id && type_params.contains(id->text)) uses_type_param = true;
  if (const Token* id = projection_head(n); id && type_params.contains(id->text)) projects_type_param = true;
  walk_children(n);
}

// A higher-ranked lifetime of underscores followed by `velm` could coincide
// with the impl's fresh lifetimes: demand one underscore more than it has.
void Visitor::visit_for_lifetimes(const Node* n) {
  static constexpr std::string_view kSuffix = "velm";
  for (const Node* param : n->children_of(NodeKind::LifetimeParam)) {
    const Node* lt = declared_lifetime(param);
    if (!lt) continue;
    std::string_view name = LifetimeView{lt}.ident().text;
    if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
    std::string_view rest = name.substr(0, name.size() - kSuffix.size());
    if (rest.find_first_not_of('_') == std::string_view::npos)
      bound_lifetime_depth = max_of(bound_lifetime_depth, rest.size() + 1);
  }
  walk_children(n);
}

CheckResult check_type_for_parameters(const Token& lifetime_name, const IdentSet& type_params, const Node* type) {
  Visitor v(lifetime_name, type_params);
  v.visit(type);
  // A lifetime-free projection on a type parameter is `'static` with the
  // parameter, so the field's check holds as written and needs no predicate.
  // One that takes the lifetime (`T::M<'a>`), or sits in a type that does,
  // is checked as `Velmable`, which only a predicate on the parameter can
  // give.
  return {v.bound_lifetime_depth, v.uses_lifetime,
          v.uses_type_param || (v.uses_lifetime && v.projects_type_param)};
}

namespace {
template <class Each>
std::size_t count_bound_lts(Each each) {
  const Token name = ignored_lifetime_ident();
  const IdentSet none;
  Visitor v(name, none);
  each(v);
  return v.bound_lifetime_depth;
}
}  // namespace

std::size_t check_parameter_for_bound_lts(const Node* param) {
  return count_bound_lts([&](Visitor& v) { v.visit(param); });
}

std::size_t check_where_clause_for_bound_lts(const Node* clause) {
  return count_bound_lts([&](Visitor& v) {
    for (const Node* predicate : where_predicates(clause)) v.visit(predicate);
  });
}

namespace {
class ItemFinder : public Visit {
 public:
  explicit ItemFinder(const Token& item_name) : item_name(item_name) {}
  const Token& item_name;
  ItemMentions found;

 protected:
  void visit_type_path(const Node* n) override {
    if (const Node* path = n->child(NodeKind::Path))
      for (const Node* segment : path->children_of(NodeKind::PathSegment)) {
        const Token* id = segment->first_ident();
        if (!id) continue;
        if (id->is_keyword("Self")) found.self_type = true;
        if (id->text == item_name.text) found.item_name = true;
      }
    walk_children(n);
  }
};
}  // namespace

ItemMentions find_item_mentions(const Node* type, const Token& item_name) {
  ItemFinder f(item_name);
  f.visit(type);
  return f.found;
}

}  // namespace velm::derive
