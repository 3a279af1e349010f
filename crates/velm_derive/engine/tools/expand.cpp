#include "expand.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "derive/lib.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/views.h"

namespace velm::tools {

using namespace velm::syntax;

namespace {

bool is_stdin(const char* path) { return std::strcmp(path, "-") == 0; }

std::string span_text(Span span, const LexResult& source) {
  if (span.is_call_site()) return "call_site";
  SourcePos p = source.position(span);
  std::string pos = std::to_string(p.line) + ":" + std::to_string(p.col);
  return span.is_located() ? "call_site@" + pos : pos;
}

// Where two derive outputs differ (tokens with kind, text, spacing, raw
// flag, delimiter and span; or the panic message), if they do.
std::optional<std::string> output_difference(const derive::DeriveOutput& a, const derive::DeriveOutput& b) {
  if (a.panic.has_value() != b.panic.has_value() || (a.panic && !(*a.panic == *b.panic)))
    return std::string("one panics and the other does not, or with another message");
  std::size_t n = a.tokens.size() < b.tokens.size() ? a.tokens.size() : b.tokens.size();
  for (std::size_t i = 0; i <= n; ++i) {
    if (i == n) {
      if (a.tokens.size() == b.tokens.size()) return std::nullopt;
      return "one output ends after " + std::to_string(n) + " tokens";
    }
    const Token &x = a.tokens[i], &y = b.tokens[i];
    if (x.kind != y.kind || x.text != y.text || x.ch != y.ch || x.raw != y.raw || x.delim != y.delim ||
        x.spacing != y.spacing || !(x.span == y.span))
      return "token " + std::to_string(i) + ": `" + std::string(token_text(x)) + "` vs `" +
             std::string(token_text(y)) + "`";
  }
  return std::nullopt;
}

bool is_compile_error(const TokenStream& t) {
  return t.size() >= 6 && t[0].is_punct(':') && t[2].is_ident("core") && t[5].is_ident("compile_error");
}

// Prints a lexing or parsing error as FILE:LINE:COL: error: MESSAGE.
void report(const char* file, const LexResult& source, const Error& e) {
  for (const ErrorMessage& m : e.messages()) {
    SourcePos p = source.position(m.start);
    std::fprintf(stderr, "%s:%u:%u: error: %s\n", file, p.line, p.col, m.text.c_str());
  }
}

// Reads and lexes the input; on failure prints why and sets the exit code.
std::optional<LexResult> read_and_lex(const char* path, Edition edition, Arena& arena,
                                     int& status) {
  std::string text;
  if (read_input(path, text) != ReadStatus::Ok) {
    std::fprintf(stderr, "velm-expand: cannot read %s\n",
                 is_stdin(path) ? "standard input" : path);
    status = 2;
    return std::nullopt;
  }
  LexResult source = lex(arena, text, edition);
  if (source.error) {
    report(path, source, *source.error);
    status = 1;
    return std::nullopt;
  }
  return source;
}

// Runs the derive on `item` and prints its output; returns the exit code.
int expand_one(const TokenStream& item, const LexResult& source, bool tokens, Arena& arena) {
  derive::DeriveOutput out = derive::velmable_derive(arena, item);
  if (out.panic) {
    std::fprintf(stderr, "panic: %s\n", out.panic->c_str());
    return 101;
  }
  std::string text = tokens ? format_tokens(out.tokens, source) : format_rust(out.tokens);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return is_compile_error(out.tokens) ? 1 : 0;
}

// True for `#[derive(..., Velmable, ...)]`, the name bare or at the end of a path.
bool derives_velmable(const Node* attr) {
  AttributeView a{attr};
  if (!a.path_is("derive")) return false;
  const Node* meta = attr->child(NodeKind::Meta);
  const Node* args = meta ? meta->child(NodeKind::TokenTree) : nullptr;
  if (!args) return false;
  for (std::uint32_t i = 1; i + 1 < args->size; ++i) {
    const Token& t = args->data[i].token;
    bool ends_entry = i + 2 == args->size || args->data[i + 1].token.is_punct(',');
    if (t.kind == TokenKind::Ident && t.text == "Velmable" && ends_entry) return true;
  }
  return false;
}

// The item's tokens without its `#[derive]` attributes, as the compiler
// hands them to a derive.
TokenStream without_derive_attributes(const Node* item) {
  TokenStream out;
  for (const Element& e : item->children()) {
    if (e.is_node(NodeKind::Attribute) && AttributeView{e.node}.path_is("derive")) continue;
    if (e.node)
      print(e.node, out);
    else
      out.push_back(e.token);
  }
  link_groups(out);
  return out;
}

// Structs, enums and unions below `n`, in source order; with `derived_only`
// just those whose `#[derive(...)]` names `Velmable`.
void collect_items(const Node* n, bool derived_only, std::vector<const Node*>& out) {
  if (n->kind == NodeKind::Struct || n->kind == NodeKind::Enum || n->kind == NodeKind::Union) {
    bool derived = !derived_only;
    for (const Node* attr : n->children_of(NodeKind::Attribute)) derived = derived || derives_velmable(attr);
    if (derived) out.push_back(n);
  }
  for (const Element& e : n->children())
    if (e.node) collect_items(e.node, derived_only, out);
}

}  // namespace

ReadStatus read_input(const char* path, std::string& out) {
  std::FILE* f = is_stdin(path) ? stdin : std::fopen(path, "rb");
  if (!f) return ReadStatus::CannotOpen;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok ? ReadStatus::Ok : ReadStatus::CannotRead;
}

std::optional<std::pair<Span, std::string>> check_derives(Arena& arena, const Node* root) {
  std::vector<const Node*> items;
  collect_items(root, false, items);
  for (const Node* item : items) {
    const Span at = DeriveInputView{item}.ident().span;
    const TokenStream input = without_derive_attributes(item);
    derive::DeriveOutput out = derive::velmable_derive(arena, input);
    // The proc-macro reads expression positions as token runs: its output
    // must be the full grammar's, byte for byte.
    derive::DeriveOutput full = derive::velmable_derive(arena, input, Grammar::Full);
    if (auto diff = output_difference(out, full))
      return std::pair{at, "the derive-only and the full grammar give different output: " + *diff};
    if (out.panic) {
      if (item->kind != NodeKind::Union) return std::pair{at, "derive panicked: " + std::string(*out.panic)};
      continue;
    }
    if (is_compile_error(out.tokens)) continue;
    ParseResult impl = parse_file(arena, out.tokens);
    if (!impl) return std::pair{at, "derive output does not parse: " + std::string(impl.error->messages()[0].text)};
  }
  return std::nullopt;
}

std::string format_tokens(const TokenStream& tokens, const LexResult& source) {
  std::string out;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Ident: out += "ident\t"; break;
      case TokenKind::Punct: out += "punct\t"; break;
      case TokenKind::Literal: out += "literal\t"; break;
      case TokenKind::Open: out += "open\t"; break;
      case TokenKind::Close: out += "close\t"; break;
    }
    bool delim = t.kind == TokenKind::Open || t.kind == TokenKind::Close;
    out += delim && t.delim == Delimiter::None ? std::string("none") : std::string(token_text(t));
    out += '\t';
    out += t.kind == TokenKind::Punct ? (t.spacing == Spacing::Joint ? "joint" : "alone") : "-";
    out += '\t';
    out += span_text(t.span, source);
    out += '\n';
  }
  return out;
}

namespace {

bool is_close(const Token& t) { return t.kind == TokenKind::Close; }

// Whether a blank goes between two tokens of generated code. Rust's usual
// layout, with `<` and `>` taken as generic brackets (the only use the
// generated impls make of them).
bool blank_between(const Token& prev, const Token& cur) {
  if (prev.kind == TokenKind::Punct && prev.spacing == Spacing::Joint) return false;
  if (cur.kind == TokenKind::Punct && (cur.ch == ',' || cur.ch == ';' || cur.ch == '.')) return false;
  if (is_close(cur) || prev.kind == TokenKind::Open) return cur.delim == Delimiter::Brace || prev.delim == Delimiter::Brace;
  if (prev.kind == TokenKind::Punct && (prev.ch == '&' || prev.ch == '*' || prev.ch == '#' || prev.ch == '<'))
    return false;
  if (prev.is_punct(':') && cur.kind != TokenKind::Punct && prev.spacing == Spacing::Alone) {
    return true;  // `T: Copy`; the second `:` of `::` is handled below
  }
  bool prev_is_name = prev.kind == TokenKind::Ident || prev.is_punct('>');
  if (cur.is_punct(':')) return cur.spacing == Spacing::Joint && !prev_is_name;  // `::` after a name
  if (cur.is_punct('<') || cur.is_punct('>')) return !prev_is_name && !prev.is_punct('>') && !is_close(prev);
  if (cur.is_open(Delimiter::Paren) || cur.is_open(Delimiter::Bracket)) return !prev_is_name;
  return true;
}

}  // namespace

std::string format_rust(const TokenStream& tokens) {
  std::string out;
  int indent = 0;
  bool line_start = true;
  auto newline = [&] {
    out += '\n';
    line_start = true;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (is_close(t) && t.delim == Delimiter::Brace) {
      --indent;
      if (!line_start) newline();
    }
    if (line_start)
      out.append(static_cast<std::size_t>(indent < 0 ? 0 : indent) * 4, ' ');
    else if (blank_between(tokens[i - 1], t) && !(i >= 2 && tokens[i - 1].is_punct(':') &&
                                                   tokens[i - 2].is_punct(':') &&
                                                   tokens[i - 2].spacing == Spacing::Joint))
      out += ' ';
    out += token_text(t);
    line_start = false;
    const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
    if (t.is_open(Delimiter::Brace)) {
      ++indent;
      if (next && !is_close(*next)) newline();
    } else if (is_close(t) && t.delim == Delimiter::Brace) {
      // `};`, `},` and a pattern's `} =>` stay on the line of the brace.
      if (!(next && (next->is_punct(';') || next->is_punct(',') || next->is_punct('=')))) newline();
    } else if (t.is_punct(';')) {
      newline();
    } else if (is_close(t) && t.delim == Delimiter::Bracket && t.extra > 0 && tokens[t.extra - 1].is_punct('#')) {
      newline();  // an attribute stands on its own line
    }
  }
  if (!line_start) newline();
  return out;
}

int expand_item(const char* path, bool tokens, Edition edition) {
  Arena arena;
  int status = 0;
  std::optional<LexResult> source = read_and_lex(path, edition, arena, status);
  return source ? expand_one(source->tokens, *source, tokens, arena) : status;
}

int expand_file(const char* path, Edition edition) {
  Arena arena;
  int status = 0;
  std::optional<LexResult> lexed = read_and_lex(path, edition, arena, status);
  if (!lexed) return status;
  const LexResult& source = *lexed;
  ParseResult file = parse_file(arena, source.tokens, edition);
  if (!file) {
    report(path, source, *file.error);
    return 1;
  }
  std::vector<const Node*> items;
  collect_items(file.node, true, items);
  for (const Node* item : items) {
    std::printf("// #[derive(Velmable)] %s\n", token_text(DeriveInputView{item}.ident()).c_str());
    int s = expand_one(without_derive_attributes(item), source, false, arena);
    if (s > status) status = s;
    std::printf("\n");
  }
  return status;
}

}  // namespace velm::tools
