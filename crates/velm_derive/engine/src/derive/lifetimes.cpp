#include "derive/lifetimes.h"

#include "derive/panic.h"
#include "derive/visitor.h"
#include "syntax/views.h"

namespace velm::derive {

using namespace velm::syntax;

Token ignored_lifetime_ident() { return Token::ident("_does_not_matter", Span::call_site()); }

// The names the derive makes are ASCII (`'static`, `'__velm`, `'x2`), so
// checking them needs no lexer.
const Node* custom_lt(Arena& arena, std::string_view text) {
  auto ascii_ident = [](std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
      if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return name != "_";
  };
  if (text.size() < 2 || text[0] != '\'' || !ascii_ident(text.substr(1)))
    throw DerivePanic{"invalid lifetime text: `" + syntax::Text(text) + "`"};
  Element parts[2] = {Element::of(Token::punct('\'', Spacing::Joint, Span::call_site())),
                      Element::of(Token::ident(arena.save(text.substr(1)), Span::call_site()))};
  return arena.make(NodeKind::Lifetime, parts);
}

const Node* static_lt(Arena& arena) { return custom_lt(arena, "'static"); }

const Node* ReplaceLifetime::rebuild_lifetime(const Node* n) {
  if (LifetimeView{n}.ident().text != lifetime_name_.text) return n;
  return deep_copy(arena_, replacement_);
}

const Node* replace_lifetime(Arena& arena, const Token& lifetime_name, const Node* type,
                             const Node* replacement) {
  ReplaceLifetime replace(arena, lifetime_name, replacement);
  // Nodes are immutable, so rebuilding the given type leaves it unchanged.
  return replace.rebuild(type);
}

// ---- bounds at every lifetime ----

namespace {

// The position of the `:` that starts the bounds of a type parameter or a
// type predicate (the first `:` token among the children), or the size.
std::size_t bounds_colon(const Node* n) {
  for (std::size_t i = 0; i < n->size; ++i)
    if (!n->data[i].node && n->data[i].token.is_punct(':')) return i;
  return n->size;
}

// What an invisible group from a macro (`$b:lifetime`, `$t:ty`) holds.
const Node* unwrap_invisible(const Node* n) {
  while (n && n->kind == NodeKind::Invisible) n = n->first_node();
  return n;
}

Element call_site_punct(char c) { return Element::of(Token::punct(c, Spacing::Alone, Span::call_site())); }

// `for<params>`: a new list at the call site, or `existing` with `params`
// added after its own.
const Node* for_list_with(Arena& arena, const Node* existing, Slice<const Element> params) {
  Vec<Element> children;
  if (existing) {
    children.append(existing->data, existing->data + existing->size - 1);  // up to the `>`
  } else {
    children.push_back(Element::of(Token::ident("for", Span::call_site())));
    children.push_back(call_site_punct('<'));
  }
  for (const Element& p : params) {
    if (children.back().node) children.push_back(call_site_punct(','));
    children.push_back(p);
  }
  children.push_back(existing ? existing->data[existing->size - 1] : call_site_punct('>'));
  return arena.make(NodeKind::ForLifetimes, children);
}

// `bound` without the `for<..>` list of its trait bound, whose parameters go
// to `params` (one per lifetime name).
const Node* take_binder(Arena& arena, const Node* bound, Vec<Element>& params, IdentSet& names) {
  if (bound->kind != NodeKind::Invisible && bound->kind != NodeKind::TraitBound) return bound;
  const Node* list = nullptr;
  Vec<Element> children;
  for (const Element& e : bound->children()) {
    if (bound->kind == NodeKind::TraitBound && e.is_node(NodeKind::ForLifetimes)) {
      list = e.node;
      continue;
    }
    children.push_back(e.node ? Element::of(take_binder(arena, e.node, params, names)) : e);
  }
  if (list)
    for (const Node* p : list->children_of(NodeKind::LifetimeParam)) {
      const Node* lt = declared_lifetime(p);
      if (lt && names.contains(LifetimeView{lt}.ident().text)) continue;
      if (lt) names.insert(LifetimeView{lt}.ident().text);
      params.push_back(Element::of(p));
    }
  bool same = children.size() == bound->size;
  for (std::size_t i = 0; same && i < children.size(); ++i) same = children[i].node == bound->data[i].node;
  return same ? bound : arena.make(bound->kind, children);
}

}  // namespace

bool BoundsAtEveryLifetime::names_lifetime(const Node* n) const {
  return check_type_for_parameters(lifetime_name_, IdentSet{}, n).uses_lifetime;
}

bool BoundsAtEveryLifetime::is_lifetime_bound(const Node* bound) const {
  const Node* lt = unwrap_invisible(bound);
  return lt && lt->kind == NodeKind::Lifetime && LifetimeView{lt}.ident().text == lifetime_name_.text;
}

bool BoundsAtEveryLifetime::drop_outlives_bounds(Vec<Element>& bounds) const {
  // Each bound takes the `+` after it along; the last one, which has none,
  // takes the `+` before it.
  Vec<Element> kept;
  bool dropped = false;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const Element& e = bounds[i];
    if (!e.node || !is_lifetime_bound(e.node)) {
      kept.push_back(e);
      continue;
    }
    dropped = true;
    if (i + 1 < bounds.size() && !bounds[i + 1].node)
      ++i;
    else if (!kept.empty() && !kept.back().node)
      kept.pop_back();
  }
  if (dropped) bounds = std::move(kept);
  return dropped;
}

const Node* BoundsAtEveryLifetime::fresh_lifetime() {
  if (fresh_) return fresh_;
  // Every lifetime name written in the item, macro arguments included.
  IdentSet used;
  bool after_apostrophe = false;
  auto scan = [&](auto& self, const Node* n) -> void {
    for (const Element& e : n->children()) {
      if (e.node) {
        self(self, e.node);
        continue;
      }
      if (after_apostrophe && e.token.kind == TokenKind::Ident) used.insert(e.token.text);
      after_apostrophe = e.token.is_punct('\'');
    }
  };
  scan(scan, item_);
  syntax::Text name = "x";
  for (unsigned n = 1; used.contains(name); ++n) name = "x" + decimal(n);
  fresh_ = custom_lt(arena_, "'" + name);
  return fresh_;
}

void BoundsAtEveryLifetime::check_bindings(const Node* bound, bool self_names_it, bool self_is_projection) {
  const Node* trait = unwrap_invisible(bound);
  const Node* path = trait && trait->kind == NodeKind::TraitBound ? trait->child(NodeKind::Path) : nullptr;
  const Node* segment = nullptr;
  if (path)
    for (const Node* s : path->children_of(NodeKind::PathSegment)) segment = s;
  const Node* args = nullptr;
  if (segment) args = segment->child(NodeKind::GenericArgs);
  if (segment && !args) args = segment->child(NodeKind::ParenArgs);
  if (!args) return;
  // Inputs: the bounded type unless it is a projection, the trait's
  // arguments, `Fn` sugar's parameters; bindings: `Item = ..`, `N = ..`,
  // `-> ..`, where the arguments of a generic associated type
  // (`Item<'a> = ..`) are inputs of that binding alone. An associated type
  // bound `Item: Bound<'a>` is no input: it is a bound on the projection and
  // holds under the binder like any other, and its own bounds are checked in
  // turn with the projection as their bounded type.
  bool input_names_it = self_names_it && !self_is_projection;
  Vec<const Node*> bindings;
  Vec<const Node*> nested;
  for (const Element& e : args->children()) {
    if (!e.node || !names_lifetime(e.node)) continue;
    const NodeKind k = e.node->kind;
    if (k == NodeKind::AssocTypeBound) {
      nested.push_back(e.node);
      continue;
    }
    if (k != NodeKind::RetType && k != NodeKind::AssocTypeBinding && k != NodeKind::AssocConstBinding) {
      input_names_it = true;
      continue;
    }
    const Node* own_args = e.node->child(NodeKind::GenericArgs);
    if (!(own_args && names_lifetime(own_args))) bindings.push_back(e.node);
  }
  if (!input_names_it)
    for (const Node* b : bindings) {
      // Where the projection names the lifetime, the bound may well hold at
      // both lifetimes, but rustc takes no projection for an input, so it
      // cannot be required at every one.
      Error e(b->first_token()->span, b->last_token()->span,
              self_is_projection && self_names_it
                  ? "derive(Velmable): this associated type names the lifetime inside a bound on another "
                    "associated type; the impl would need the bound at every lifetime, which rustc cannot express"
                  : "derive(Velmable): this associated type names the lifetime, so the bound cannot hold at "
                    "`'static` and at a shorter lifetime at once");
      if (error_)
        error_->combine(std::move(e));
      else
        error_.emplace(std::move(e));
    }
  // The projection `<Self as Trait<..>>::Item<..>` names the lifetime when
  // the inputs or its own arguments do. This recursion follows the nesting
  // of the parsed bound, whose depth the parser bounds.
  for (const Node* n : nested) {
    const Node* own_args = n->child(NodeKind::GenericArgs);
    const bool projection_names_it = input_names_it || (own_args && names_lifetime(own_args));
    // The bounds follow the last `:` (`Item::<u8>: ..` has two before).
    std::size_t colon = n->size;
    for (std::size_t i = 0; i < n->size; ++i)
      if (!n->data[i].node && n->data[i].token.is_punct(':')) colon = i;
    for (std::size_t i = colon + 1; i < n->size; ++i)
      if (n->data[i].node && names_lifetime(n->data[i].node))
        check_bindings(n->data[i].node, projection_names_it, true);
  }
}

const Node* BoundsAtEveryLifetime::quantified_bound(const Node* bound) {
  // A macro's group is checked at the bound it holds, once.
  if (bound->kind == NodeKind::Invisible) {
    Vec<Element> children(bound->data, bound->data + bound->size);
    for (Element& e : children)
      if (e.node) e.node = quantified_bound(e.node);
    return arena_.make(bound->kind, children);
  }
  if (bound->kind != NodeKind::TraitBound) return bound;
  check_bindings(bound, false, false);
  const Node* replaced = replace_lifetime(arena_, lifetime_name_, bound, fresh_lifetime());
  // The binder goes first, after the `(` of a parenthesized bound.
  const Element param[1] = {fresh_param()};
  Vec<Element> children;
  bool placed = false;
  for (const Element& e : replaced->children()) {
    if (!placed && e.is_node(NodeKind::ForLifetimes)) {
      children.push_back(Element::of(for_list_with(arena_, e.node, param)));
      placed = true;
      continue;
    }
    if (!placed && (e.node || e.token.kind != TokenKind::Open)) {
      children.push_back(Element::of(for_list_with(arena_, nullptr, param)));
      placed = true;
    }
    children.push_back(e);
  }
  return arena_.make(NodeKind::TraitBound, children);
}

Element BoundsAtEveryLifetime::fresh_param() {
  const Element lifetime[1] = {Element::of(fresh_lifetime())};
  return Element::of(arena_.make(NodeKind::LifetimeParam, lifetime));
}

const Node* BoundsAtEveryLifetime::quantified_predicate(const Node* for_list, const Node* type, const Element& colon,
                                                        Slice<const Element> bounds) {
  Vec<Element> params;
  IdentSet names;
  if (for_list)
    for (const Node* p : for_list->children_of(NodeKind::LifetimeParam))
      if (const Node* lt = declared_lifetime(p)) names.insert(LifetimeView{lt}.ident().text);
  Vec<Element> children;
  children.push_back(Element::of(type));
  children.push_back(colon);
  const bool type_names_it = names_lifetime(type);
  for (const Element& e : bounds) {
    if (e.node) check_bindings(e.node, type_names_it, false);
    children.push_back(e.node ? Element::of(take_binder(arena_, e.node, params, names)) : e);
  }
  params.push_back(fresh_param());
  children.insert_at(0, Element::of(for_list_with(arena_, for_list, params)));
  return replace_lifetime(arena_, lifetime_name_, arena_.make(NodeKind::TypePredicate, children), fresh_lifetime());
}

void BoundsAtEveryLifetime::append_quantified_bounds(Vec<Element>& children, Slice<const Element> bounds) {
  for (const Element& e : bounds)
    children.push_back(e.node && names_lifetime(e.node) ? Element::of(quantified_bound(e.node)) : e);
}

const Node* BoundsAtEveryLifetime::type_param(const Node* param) {
  if (!names_lifetime(param)) return param;
  const std::size_t colon = bounds_colon(param);
  Vec<Element> bounds(param->data + colon + 1, param->data + param->size);
  drop_outlives_bounds(bounds);
  Vec<Element> children(param->data, param->data + colon);
  if (!bounds.empty()) children.push_back(param->data[colon]);
  append_quantified_bounds(children, bounds);
  return arena_.make(param->kind, children);
}

const Node* BoundsAtEveryLifetime::predicate(const Node* pred) {
  if (!names_lifetime(pred)) return pred;
  const std::size_t colon = bounds_colon(pred);
  if (colon == 0 || colon == pred->size) return pred;  // not a predicate the parser makes
  const Node* for_list = pred->data[0].is_node(NodeKind::ForLifetimes) ? pred->data[0].node : nullptr;
  const Node* type = pred->data[colon - 1].node;
  Vec<Element> bounds(pred->data + colon + 1, pred->data + pred->size);
  if (drop_outlives_bounds(bounds)) {
    bool any = false;
    for (const Element& e : bounds) any = any || e.node;
    if (!any) return nullptr;
  }
  bool bounds_name_it = false;
  for (const Element& e : bounds) bounds_name_it = bounds_name_it || (e.node && names_lifetime(e.node));
  const bool type_names_it = names_lifetime(type);
  if (type_names_it || (for_list && bounds_name_it)) return quantified_predicate(for_list, type, pred->data[colon], bounds);
  Vec<Element> children(pred->data, pred->data + colon + 1);
  append_quantified_bounds(children, bounds);
  return arena_.make(pred->kind, children);
}

}  // namespace velm::derive
