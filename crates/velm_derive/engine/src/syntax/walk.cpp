#include "walk.h"

#include "containers.h"

namespace velm::syntax {

void Visit::visit(const Node* n) {
  switch (n->kind) {
    case NodeKind::Lifetime: visit_lifetime(n); break;
    case NodeKind::TypePath: visit_type_path(n); break;
    case NodeKind::ForLifetimes: visit_for_lifetimes(n); break;
    default: walk_children(n); break;
  }
}

void Visit::walk_children(const Node* n) {
  for (const Element& e : n->children())
    if (e.node) visit(e.node);
}

const Node* Rebuild::rebuild(const Node* n) {
  return n->kind == NodeKind::Lifetime ? rebuild_lifetime(n) : rebuild_children(n);
}

const Node* Rebuild::rebuild_children(const Node* n) {
  Vec<Element> children;  // filled only once a child changed
  for (std::uint32_t i = 0; i < n->size; ++i) {
    const Element& e = n->data[i];
    const Node* rebuilt = e.node ? rebuild(e.node) : nullptr;
    if (rebuilt != e.node && children.empty()) children.append(n->data, n->data + i);
    if (!children.empty() || rebuilt != e.node) children.push_back(e.node ? Element::of(rebuilt) : e);
  }
  return children.empty() ? n : arena_.make(n->kind, children);
}

const Node* deep_copy(Arena& arena, const Node* n) {
  Vec<Element> children(n->data, n->data + n->size);
  for (Element& e : children)
    if (e.node) e.node = deep_copy(arena, e.node);
  return arena.make(n->kind, children);
}

}  // namespace velm::syntax
