#include "quote.h"

#include <cstdint>

#include "print.h"
#include "text.h"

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

const Binding& find(std::initializer_list<Binding> bindings, std::string_view name) {
  for (const Binding& b : bindings)
    if (b.name == name) return b;
  throw InternalError("unbound template placeholder $" + Text(name));
}

}  // namespace

void quote_into(TokenStream& out, const Template& templ, std::initializer_list<Binding> bindings) {
  const std::size_t first = out.size();
  out.reserve(first + templ.token_count);  // the template's own tokens, at least
  std::uint32_t copied = 0;
  for (const TemplateHole& h : Slice<const TemplateHole>(templ.holes, templ.hole_count)) {
    out.append(templ.tokens + copied, templ.tokens + h.at);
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
  out.append(templ.tokens + copied, templ.tokens + templ.token_count);
  link_groups_from(out, first);
}

TokenStream quote(const Template& templ, std::initializer_list<Binding> bindings) {
  TokenStream out;
  quote_into(out, templ, bindings);
  return out;
}

}  // namespace velm::syntax
