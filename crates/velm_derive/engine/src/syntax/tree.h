// The lossless syntax tree.
//
// A node has a kind and an ordered list of children, each a node or a token.
// The leaves of a tree, read left to right, are exactly the input tokens
// (Open/Close entries included), so printing is a concatenation of leaves and
// the round trip holds by construction. Nodes are immutable once built and live
// in an `Arena` owned by whoever parsed them; a rebuild makes new nodes only
// along changed paths and shares the rest.
#pragma once

#include <cstdint>
#include <string_view>

#include "containers.h"
#include "text.h"
#include "token.h"

namespace velm::syntax {

enum class NodeKind : std::uint16_t {
#define NODE(name, grammar) name,
#include "nodes.def"
#undef NODE
};

std::string_view node_kind_name(NodeKind kind);

struct Node;

// One child: a node, or (when `node` is null) a token.
struct Element {
  const Node* node = nullptr;
  Token token;

  static Element of(const Node* n) { Element e; e.node = n; return e; }
  static Element of(const Token& t) { Element e; e.token = t; return e; }
  bool is_node() const { return node != nullptr; }
  bool is_node(NodeKind k) const;
};

struct Node {
  NodeKind kind;
  std::uint32_t size;
  const Element* data;

  Slice<const Element> children() const { return {data, size}; }
  bool is(NodeKind k) const { return kind == k; }

  // The nth child node of kind `k`, or null.
  const Node* child(NodeKind k, std::size_t nth = 0) const;
  // The first child node of any kind, or null.
  const Node* first_node() const;
  // The child nodes of kind `k`, in order.
  Vec<const Node*> children_of(NodeKind k) const;
  // The first direct token child that is an identifier, or null.
  const Token* first_ident() const;
  // The first token leaf of the subtree, or null when it has none.
  const Token* first_token() const;
  // The last token leaf of the subtree, or null when it has none.
  const Token* last_token() const;
};

inline bool Element::is_node(NodeKind k) const { return node && node->kind == k; }

// Owns nodes, child arrays and token texts of one parse (or one derive call):
// a bump allocator that frees everything at once. Everything it holds is
// trivially destructible.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  const Node* make(NodeKind kind, Slice<const Element> children);
  // A copy of `text` that lives as long as the arena.
  std::string_view save(std::string_view text);
  void* allocate(std::size_t size, std::size_t align);

 private:
  struct Block {
    Block* next;
  };
  Block* blocks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t block_size_ = 4096;
};

// Builds a tree bottom-up from a flat stream of events, in the manner of
// rowan's GreenNodeBuilder: `start`, tokens, `finish`. `checkpoint` and
// `start_at` let a parser wrap what it already built (the left operand of a
// binary expression, a path that turns out to start a struct literal).
class TreeBuilder {
 public:
  explicit TreeBuilder(Arena& arena) : arena_(arena) {}

  using Checkpoint = std::size_t;
  Checkpoint checkpoint() const { return stack_.size(); }
  void start(NodeKind kind) { open_.push_back({kind, stack_.size()}); }
  void start_at(Checkpoint cp, NodeKind kind) { open_.push_back({kind, cp}); }
  void token(const Token& t) { stack_.push_back(Element::of(t)); }
  void node(const Node* n) { stack_.push_back(Element::of(n)); }
  // Closes the innermost open node and returns it (it also stays on the
  // stack as a child of the enclosing node).
  const Node* finish();
  // Number of nodes still open.
  std::size_t depth() const { return open_.size(); }
  // Drops everything after `cp` (used when a speculative parse is undone).
  void rewind(Checkpoint cp, std::size_t open_depth);
  // The single element left once every node is finished.
  const Node* root() const;
  Arena& arena() { return arena_; }

 private:
  struct Open { NodeKind kind; std::size_t start; };
  Arena& arena_;
  Vec<Element> stack_;
  Vec<Open> open_;
};

}  // namespace velm::syntax
