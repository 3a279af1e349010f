/*
 * Runs the Velmable derive as a command-line step and prints the code it generates. Both modes
 * read the whole input and lex it into an arena; item mode then hands the tokens straight to the
 * derive, while file mode parses them, collects the annotated items and expands each in turn.
 * Generated text goes to stdout and diagnostics to stderr. The exit code is 0 on success, 1 for a
 * lex or parse error or a compile_error result, 2 for bad usage or unreadable input, and 101 for a
 * panic.
 */
#include "expand.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "derive/lib.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/views.h"

namespace velm::tools {

using namespace velm::syntax;

namespace {

// A null path or "-" selects standard input. Text is appended as it arrives, so after a read error
// `out` may hold part of the input.
bool read_input(const char* path, std::string& out) {
  std::FILE* f = (!path || std::strcmp(path, "-") == 0) ? stdin : std::fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

// Gives `call_site`, `call_site@3:7` or `3:7`. The first form returns before any position is
// looked up.
std::string span_text(Span span, const LexResult& source) {
  if (span.is_call_site()) return "call_site";
  SourcePos p = source.position(span);
  std::string pos = std::to_string(p.line) + ":" + std::to_string(p.col);
  return span.is_located() ? "call_site@" + pos : pos;
}

// Matches output that starts with `::core::compile_error`. Each colon is a token of its own, so
// `core` sits at index 2 and `compile_error` at 5; the size test keeps those reads in range.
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

// Runs the derive on `item` and prints its output; returns the exit code.
int expand_one(const TokenStream& item, const LexResult& source, bool tokens, Arena& arena) {
  derive::DeriveOutput out = derive::velmable_derive(arena, item);
  if (out.panic) {
    std::fprintf(stderr, "panic: %s\n", out.panic->c_str());
    return 101;
  }
  std::string text = tokens ? format_tokens(out.tokens, source) : format_rust(out.tokens);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The output is printed even when it is a compile_error, and only the exit code tells the two
  // apart.
  return is_compile_error(out.tokens) ? 1 : 0;
}

// True for `#[derive(..., Velmable, ...)]`, the name bare or at the end of a path.
bool derives_velmable(const Node* attr) {
  AttributeView a{attr};
  if (!a.path_is("derive")) return false;
  const Node* meta = attr->child(NodeKind::Meta);
  const Node* args = meta ? meta->child(NodeKind::TokenTree) : nullptr;
  if (!args) return false;
  // Starts at 1 and stops one short to skip the parentheses. In `(Debug, a::Velmable)` the name is
  // element 6 of 8, so 6 + 2 == size ends the entry; `Velmable::X` is refused because a colon
  // follows.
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
  // Leaving attributes out shifts token indices, so groups are linked only once the stream is
  // complete.
  link_groups(out);
  return out;
}

void collect_derived(const Node* n, std::vector<const Node*>& out) {
  if (n->kind == NodeKind::Struct || n->kind == NodeKind::Enum || n->kind == NodeKind::Union) {
    for (const Node* attr : n->children_of(NodeKind::Attribute))
      if (derives_velmable(attr)) {
        out.push_back(n);
        // An item with two matching derive attributes is still listed once.
        break;
      }
  }
  for (const Element& e : n->children())
    if (e.node) collect_derived(e.node, out);
}

}  // namespace

// Writes one line per token with four tab-separated columns: kind, text, spacing and span. Spacing
// is `-` for anything but punctuation.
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
    out += delim && t.delim == Delimiter::None ? std::string("none") : token_text(t);
    out += '\t';
    out += t.kind == TokenKind::Punct ? (t.spacing == Spacing::Joint ? "joint" : "alone") : "-";
    out += '\t';
    out += span_text(t.span, source);
    out += '\n';
  }
  return out;
}

// Lays tokens out by braces and semicolons alone, without parsing. `struct A { x: u8, }` becomes
// `struct A {`, then `x : u8,` indented by four spaces, then `}`.
std::string format_rust(const TokenStream& tokens) {
  std::string out;
  int indent = 0;
  bool line_start = true, glue = false;
  auto newline = [&] {
    out += '\n';
    line_start = true;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Close && t.delim == Delimiter::Brace) {
      // Dedents before the brace is written, so it lines up with the line that opened it.
      --indent;
      if (!line_start) newline();
    }
    std::string text = token_text(t);
    if (line_start) {
      // A negative indent would turn into a huge count in the cast, hence the clamp to 0.
      out.append(static_cast<std::size_t>(indent < 0 ? 0 : indent) * 4, ' ');
    } else if (!glue && !text.empty() && !(t.kind == TokenKind::Punct && (t.ch == ',' || t.ch == ';'))) {
      out += ' ';
    }
    out += text;
    line_start = false;
    // Joint punctuation takes no space after it, which keeps `::` and `->` whole.
    glue = t.kind == TokenKind::Punct && t.spacing == Spacing::Joint;
    bool next_closes = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Close;
    if (t.kind == TokenKind::Open && t.delim == Delimiter::Brace) {
      ++indent;
      if (!next_closes) newline();
    } else if (t.kind == TokenKind::Close && t.delim == Delimiter::Brace) {
      // Keeps `};` and `},` together on one line.
      if (!(i + 1 < tokens.size() && (tokens[i + 1].is_punct(';') || tokens[i + 1].is_punct(',')))) newline();
    } else if (t.is_punct(';')) {
      newline();
    } else if (t.kind == TokenKind::Close && t.delim == Delimiter::Bracket && t.extra > 0 &&
               tokens[t.extra - 1].is_punct('#')) {
      // On a closing bracket `extra` is the index of its opener, so the token before that is the
      // `#`; the test for > 0 keeps the subtraction from wrapping.
      newline();  // an attribute stands on its own line
    }
  }
  if (!line_start) newline();
  return out;
}

// Passes the input on unparsed, with any derive attributes left in, unlike file mode.
int expand_item_mode(int argc, char** argv) {
  bool tokens = false;
  const char* path = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tokens") == 0)
      tokens = true;
    else if (!path)
      path = argv[i];
    else {
      std::fprintf(stderr, "usage: velm-expand --item [--tokens] [FILE|-]\n");
      return 2;
    }
  }
  std::string text;
  if (!read_input(path, text)) {
    std::fprintf(stderr, "velm-expand: cannot read %s\n", path ? path : "standard input");
    return 2;
  }
  Arena arena;
  LexResult source = lex(arena, text);
  if (source.error) {
    report(path ? path : "-", source, *source.error);
    return 1;
  }
  return expand_one(source.tokens, source, tokens, arena);
}

int expand_file_mode(int argc, char** argv) {
  const char* path = argc > 0 ? argv[0] : nullptr;
  if (argc > 1) {
    std::fprintf(stderr, "usage: velm-expand [FILE|-]\n");
    return 2;
  }
  std::string text;
  if (!read_input(path, text)) {
    std::fprintf(stderr, "velm-expand: cannot read %s\n", path ? path : "standard input");
    return 2;
  }
  Arena arena;
  LexResult source = lex(arena, text);
  const char* name = path ? path : "-";
  if (source.error) {
    report(name, source, *source.error);
    return 1;
  }
  ParseResult file = parse_file(arena, source.tokens);
  if (!file) {
    report(name, source, *file.error);
    return 1;
  }
  std::vector<const Node*> items;
  collect_derived(file.node, items);
  // Holds the highest code seen. A failing item does not stop the later ones, and a panic (101)
  // outranks a compile_error (1).
  int status = 0;
  for (const Node* item : items) {
    std::printf("// #[derive(Velmable)] %s\n", token_text(DeriveInputView{item}.ident()).c_str());
    int s = expand_one(without_derive_attributes(item), source, false, arena);
    if (s > status) status = s;
    std::printf("\n");
  }
  return status;
}

}  // namespace velm::tools
