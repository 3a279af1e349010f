#include "tree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velm::syntax {

std::string_view node_kind_name(NodeKind kind) {
  static constexpr std::string_view names[] = {
#define NODE(name, grammar) #name,
#include "nodes.def"
#undef NODE
  };
  return names[static_cast<std::size_t>(kind)];
}

const Node* Node::child(NodeKind k, std::size_t nth) const {
  for (const Element& e : children())
    if (e.is_node(k) && nth-- == 0) return e.node;
  return nullptr;
}

const Node* Node::first_node() const {
  for (const Element& e : children())
    if (e.node) return e.node;
  return nullptr;
}

Vec<const Node*> Node::children_of(NodeKind k) const {
  Vec<const Node*> out;
  for (const Element& e : children())
    if (e.is_node(k)) out.push_back(e.node);
  return out;
}

const Token* Node::first_ident() const {
  for (const Element& e : children())
    if (!e.node && e.token.kind == TokenKind::Ident) return &e.token;
  return nullptr;
}

const Token* Node::first_token() const {
  for (const Element& e : children()) {
    if (!e.node) return &e.token;
    if (const Token* t = e.node->first_token()) return t;
  }
  return nullptr;
}

const Token* Node::last_token() const {
  for (std::size_t i = size; i-- > 0;) {
    const Element& e = data[i];
    if (!e.node) return &e.token;
    if (const Token* t = e.node->last_token()) return t;
  }
  return nullptr;
}

Arena::~Arena() {
  while (blocks_) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void* Arena::allocate(std::size_t size, std::size_t align) {
  auto aligned = [&](char* p) {
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + align - 1) & ~(align - 1));
  };
  char* p = next_ ? aligned(next_) : nullptr;
  if (!p || p + size > end_) {
    // Blocks double up to 1 MiB; a larger request gets a block of its own.
    if (block_size_ < (1u << 20)) block_size_ *= 2;
    std::size_t bytes = sizeof(Block) + alignof(std::max_align_t) + (size > block_size_ ? size : block_size_);
    auto* block = static_cast<Block*>(std::malloc(bytes));
    if (!block) throw std::bad_alloc();
    block->next = blocks_;
    blocks_ = block;
    next_ = reinterpret_cast<char*>(block + 1);
    end_ = reinterpret_cast<char*>(block) + bytes;
    p = aligned(next_);
  }
  next_ = p + size;
  return p;
}

const Node* Arena::make(NodeKind kind, Slice<const Element> children) {
  auto* elems = static_cast<Element*>(allocate(sizeof(Element) * children.size(), alignof(Element)));
  for (std::size_t i = 0; i < children.size(); ++i) new (&elems[i]) Element(children[i]);
  return new (allocate(sizeof(Node), alignof(Node)))
      Node{kind, static_cast<std::uint32_t>(children.size()), elems};
}

std::string_view Arena::save(std::string_view text) {
  if (text.empty()) return {};
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

const Node* TreeBuilder::finish() {
  Open o = open_.back();
  open_.pop_back();
  const Node* n = arena_.make(o.kind, Slice<const Element>(stack_).subslice(o.start));
  stack_.truncate(o.start);
  stack_.push_back(Element::of(n));
  return n;
}

void TreeBuilder::rewind(Checkpoint cp, std::size_t open_depth) {
  stack_.truncate(cp);
  open_.truncate(open_depth);
}

const Node* TreeBuilder::root() const {
  return stack_.size() == 1 && stack_[0].node ? stack_[0].node : nullptr;
}

}  // namespace velm::syntax
