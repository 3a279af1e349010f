#include "quote.h"

#include <cstdint>
#if !defined(__GNUC__)
#include <atomic>
#endif

#include "text.h"

#include "lexer.h"
#include "print.h"

namespace velm::syntax {

Fragment::Fragment(const Token& t) : token_(t) {}
Fragment::Fragment(const Node* n) : node_(n) {
  if (!n) throw InternalError("template binding without a node");
}
Fragment::Fragment(TokenStream tokens) : stream_(std::move(tokens)) {}
Fragment::Fragment(Vec<const Node*> nodes, Join join) : nodes_(std::move(nodes)), join_(join) {}
Fragment::Fragment(Vec<TokenStream> items, Join join) : streams_(std::move(items)), join_(join) {}

void Fragment::append_to(TokenStream& out) const {
  if (token_) out.push_back(*token_);
  if (node_) append_leaves(node_, out);
  out.append(stream_);
  const std::size_t n = nodes_.empty() ? streams_.size() : nodes_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && join_ == Join::CommaBetween)
      out.push_back(Token::punct(',', Spacing::Alone, Span::call_site()));
    if (nodes_.empty())
      out.append(streams_[i]);
    else
      append_leaves(nodes_[i], out);
    if (join_ == Join::CommaAfter) out.push_back(Token::punct(',', Spacing::Alone, Span::call_site()));
  }
}

namespace {

// A template lexed: its tokens with `$name` taken out, and where each
// placeholder goes.
struct Hole {
  std::uint32_t at;  // index into `tokens` the expansion goes before
  std::string_view name;
  // The template token before `$` is a joint punct, whose spacing then
  // depends on what the placeholder expands to.
  bool joint_before;
  // The template token written right against the name, if any: what follows
  // that punct when the placeholder expands to nothing.
  bool has_after;
  Token after;
};

struct Compiled {
  std::string_view text;
  Arena arena;         // the token texts
  TokenStream tokens;  // call-site spans, groups not linked
  Vec<Hole> holes;
};

// Lexes `text` into `c`; the token texts go to `arena`.
void compile(Compiled& c, Arena& arena, std::string_view text) {
  c.text = text;
  LexResult lexed = lex(arena, text);
  if (lexed.error) throw InternalError("template does not lex: " + lexed.error->messages()[0].text);
  const TokenStream& t = lexed.tokens;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_punct('$') && i + 1 < t.size() && t[i + 1].kind == TokenKind::Ident) {
      Hole h{static_cast<std::uint32_t>(c.tokens.size()), t[i + 1].text, false, false, {}};
      h.joint_before = i > 0 && t[i - 1].kind == TokenKind::Punct && t[i - 1].spacing == Spacing::Joint;
      if (i + 2 < t.size()) {
        SourcePos name = lexed.position(t[i + 1].span), after = lexed.position(t[i + 2].span);
        h.has_after = after.line == name.line && after.col == name.col + t[i + 1].text.size();
        h.after = t[i + 2];
      }
      c.holes.push_back(h);
      ++i;
      continue;
    }
    Token tok = t[i];
    tok.span = Span::call_site();
    c.tokens.push_back(tok);
  }
}

// Templates lexed so far, by the address of their text: an open-addressing
// table whose slots are filled once, with a compare-and-swap, so that
// threads of one process (an editor's macro server) may expand templates at
// the same time. The compiler builtins stand in for <atomic>, which costs
// every unoptimised build of the engine a third of a second. A template
// that finds the table full is lexed on every call.
constexpr std::size_t kSlots = 256;
const Compiled* g_slots[kSlots];

#if defined(__GNUC__)
const Compiled* load_slot(std::size_t i) { return __atomic_load_n(&g_slots[i], __ATOMIC_ACQUIRE); }
// Puts `c` into an empty slot; otherwise gives what the slot holds.
const Compiled* claim_slot(std::size_t i, const Compiled* c) {
  const Compiled* expected = nullptr;
  if (__atomic_compare_exchange_n(&g_slots[i], &expected, c, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return c;
  return expected;
}
#else
const Compiled* load_slot(std::size_t i) {
  return std::atomic_ref<const Compiled*>(g_slots[i]).load(std::memory_order_acquire);
}
const Compiled* claim_slot(std::size_t i, const Compiled* c) {
  const Compiled* expected = nullptr;
  if (std::atomic_ref<const Compiled*>(g_slots[i]).compare_exchange_strong(expected, c, std::memory_order_acq_rel))
    return c;
  return expected;
}
#endif

bool same_text(const Compiled* c, std::string_view text) {
  return c->text.data() == text.data() && c->text.size() == text.size();
}

const Compiled* cached(std::string_view text) {
  const std::size_t home = (reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kSlots;
  Compiled* made = nullptr;
  for (std::size_t probe = 0; probe < kSlots; ++probe) {
    const std::size_t i = (home + probe) % kSlots;
    const Compiled* in_slot = load_slot(i);
    if (!in_slot) {
      if (!made) {
        made = new Compiled;
        try {
          compile(*made, made->arena, text);
        } catch (...) {
          delete made;
          throw;
        }
      }
      in_slot = claim_slot(i, made);
      if (in_slot == made) return made;
    }
    if (same_text(in_slot, text)) {
      delete made;  // another thread was first
      return in_slot;
    }
  }
  delete made;
  return nullptr;
}

const Binding& find(std::initializer_list<Binding> bindings, std::string_view name) {
  for (const Binding& b : bindings)
    if (b.name == name) return b;
  throw InternalError("unbound template placeholder $" + Text(name));
}

void expand(const Compiled& c, TokenStream& out, std::initializer_list<Binding> bindings) {
  const std::size_t first = out.size();
  out.reserve(first + c.tokens.size());  // the template's own tokens, at least
  std::uint32_t copied = 0;
  for (const Hole& h : c.holes) {
    out.append(c.tokens.data() + copied, c.tokens.data() + h.at);
    copied = h.at;
    const std::size_t start = out.size();
    find(bindings, h.name).value.append_to(out);
    // A template punct written right before the placeholder stays joint
    // only if what now follows it is a punct (not a lifetime's apostrophe),
    // as if the expanded text had been lexed.
    if (h.joint_before) {
      const Token* next = start < out.size() ? &out[start] : h.has_after ? &h.after : nullptr;
      bool punct_follows = next && next->kind == TokenKind::Punct &&
                           !(next->ch == '\'' && next->spacing == Spacing::Joint);
      if (!punct_follows) out[start - 1].spacing = Spacing::Alone;
    }
  }
  out.append(c.tokens.data() + copied, c.tokens.end());
  link_groups_from(out, first);
}

}  // namespace

void quote_into(TokenStream& out, Arena& arena, TemplateText templ, std::initializer_list<Binding> bindings) {
  if (const Compiled* c = cached(templ.view())) return expand(*c, out, bindings);
  Compiled once;
  compile(once, arena, templ.view());
  expand(once, out, bindings);
}

TokenStream quote(Arena& arena, TemplateText templ, std::initializer_list<Binding> bindings) {
  TokenStream out;
  quote_into(out, arena, templ, bindings);
  return out;
}

}  // namespace velm::syntax
