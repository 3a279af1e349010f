// Traversals over the syntax tree.
//
// Both traversals walk the same children: every child node, in order, and no
// token (so the contents of opaque token trees, such as macro bodies and
// `name(...)` attribute arguments, are never looked into). A step can be
// replaced per node kind, in the manner of Clang's RecursiveASTVisitor: an
// override makes its test and calls the default to keep descending.
#pragma once

#include "tree.h"

namespace velm::syntax {

// Read-only traversal with replaceable steps for lifetimes, type paths and
// higher-ranked `for<...>` lists.
class Visit {
 public:
  virtual ~Visit() = default;
  void visit(const Node* n);
  void walk_children(const Node* n);

 protected:
  virtual void visit_lifetime(const Node* n) { walk_children(n); }
  virtual void visit_type_path(const Node* n) { walk_children(n); }
  virtual void visit_for_lifetimes(const Node* n) { walk_children(n); }
};

// Rebuilding traversal: returns the node itself when nothing below it
// changed, and otherwise a new node that shares every unchanged child.
class Rebuild {
 public:
  explicit Rebuild(Arena& arena) : arena_(arena) {}
  virtual ~Rebuild() = default;
  const Node* rebuild(const Node* n);
  const Node* rebuild_children(const Node* n);

 protected:
  virtual const Node* rebuild_lifetime(const Node* n) { return rebuild_children(n); }
  Arena& arena_;
};

// A copy of the whole subtree in fresh nodes (tokens and spans unchanged).
const Node* deep_copy(Arena& arena, const Node* n);

}  // namespace velm::syntax
