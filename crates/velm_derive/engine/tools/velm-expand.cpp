// velm-expand: the window into the engine from the command line.
//
//   velm-expand [FILE|-]                        expand every derive in a file
//   velm-expand --item [--tokens] [FILE|-]      expand one item (expand.h)
//   velm-expand --parse [--roundtrip] FILE...   lex and parse whole source files
//   velm-expand --lex FILE                      list the lexed tokens with positions
//
// Each mode is one function taking the other arguments; `main` only
// dispatches. Diagnostics are `FILE:LINE:COL: error: MESSAGE`, the format
// editors and scripts understand.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "expand.h"

namespace {

using namespace velm::syntax;

constexpr int kExitUsage = 2;

void usage(std::FILE* out) {
  std::fputs(
      "usage: velm-expand [FILE|-]\n"
      "       velm-expand --item [--tokens] [FILE|-]\n"
      "       velm-expand --parse [--roundtrip] [--derive] FILE...\n"
      "       velm-expand --lex FILE\n"
      "\n"
      "  (no mode)    expand every #[derive(Velmable)] of a source file\n"
      "  --item       expand one item as the compiler hands it to the derive;\n"
      "               --tokens shows the output tokens with their spans\n"
      "  --parse      lex and parse each FILE as a Rust source file; report the\n"
      "               first error of each as FILE:LINE:COL: error: MESSAGE\n"
      "  --roundtrip  with --parse, also check that printing the tree gives back\n"
      "               exactly the lexed tokens\n"
      "  --derive     with --parse, also run the derive on every struct, enum and\n"
      "               union and check that its output parses back\n"
      "  --lex        print the tokens of FILE, one per line, with their positions\n",
      out);
}

int usage_error(const char* message) {
  std::fprintf(stderr, "velm-expand: %s\n", message);
  usage(stderr);
  return kExitUsage;
}

// Reads a whole file (or stdin for "-"); nullopt with a message on stderr
// when it cannot be read.
std::optional<std::string> read_file(const char* path) {
  bool is_stdin = std::strcmp(path, "-") == 0;
  std::FILE* f = is_stdin ? stdin : std::fopen(path, "rb");
  if (!f) {
    std::printf("%s: error: cannot open file: %s\n", path, std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool failed = std::ferror(f) != 0;
  if (!is_stdin) std::fclose(f);
  if (failed) {
    std::printf("%s: error: cannot read file\n", path);
    return std::nullopt;
  }
  return text;
}

// Where a diagnostic at `span` goes. A call-site span means the end of the
// input: just after the last token.
SourcePos position_of(const LexResult& lexed, Span span) {
  SourcePos p = lexed.position(span);
  return p.line != 0 ? p : lexed.end;
}

void report(const char* file, SourcePos p, std::string_view message) {
  std::printf("%s:%u:%u: error: %.*s\n", file, p.line, p.col, static_cast<int>(message.size()),
              message.data());
}

// The first position where two streams differ, described; nullopt when
// they agree in kind, text, spacing, raw flag, delimiter and span.
std::optional<std::pair<Span, std::string>> first_difference(const TokenStream& lexed,
                                                             const TokenStream& printed) {
  std::size_t n = std::min(lexed.size(), printed.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Token &a = lexed[i], &b = printed[i];
    const char* what = nullptr;
    if (a.kind != b.kind) what = "kind";
    else if (a.kind == TokenKind::Punct && a.ch != b.ch) what = "text";
    else if (a.text != b.text) what = "text";
    else if (a.kind == TokenKind::Punct && a.spacing != b.spacing) what = "spacing";
    else if (a.raw != b.raw) what = "raw flag";
    else if (a.delim != b.delim) what = "delimiter";
    else if (!(a.span == b.span)) what = "span";
    if (what)
      return std::pair{a.span, "round trip differs in " + std::string(what) + " at token " +
                                   std::to_string(i) + ": lexed `" + std::string(token_text(a)) +
                                   "`, printed `" + std::string(token_text(b)) + "`"};
  }
  if (lexed.size() != printed.size()) {
    Span at = n < lexed.size() ? lexed[n].span : Span::call_site();
    return std::pair{at, "round trip differs in length: " + std::to_string(lexed.size()) +
                             " tokens lexed, " + std::to_string(printed.size()) + " printed"};
  }
  return std::nullopt;
}

// Lexes and parses one file; prints its first error and returns false on
// failure.
bool parse_one(const char* file, bool roundtrip, bool derive) {
  std::optional<std::string> text = read_file(file);
  if (!text) return false;
  Arena arena;
  LexResult lexed = lex(arena, *text);
  if (lexed.error) {
    const ErrorMessage& m = lexed.error->messages().front();
    report(file, position_of(lexed, m.start), m.text);
    return false;
  }
  ParseResult parsed = parse_file(arena, lexed.tokens);
  if (!parsed) {
    const ErrorMessage& m = parsed.error->messages().front();
    report(file, position_of(lexed, m.start), m.text);
    return false;
  }
  if (roundtrip) {
    if (auto diff = first_difference(lexed.tokens, print(parsed.node))) {
      report(file, position_of(lexed, diff->first), diff->second);
      return false;
    }
  }
  if (derive) {
    if (auto failure = velm::tools::check_derives(arena, parsed.node)) {
      report(file, position_of(lexed, failure->first), failure->second);
      return false;
    }
  }
  return true;
}

int mode_parse(const std::vector<char*>& args) {
  bool roundtrip = false, derive = false;
  std::vector<const char*> files;
  for (const char* a : args) {
    if (std::strcmp(a, "--roundtrip") == 0) roundtrip = true;
    else if (std::strcmp(a, "--derive") == 0) derive = true;
    else if (a[0] == '-' && a[1] == '-') return usage_error("unknown option for --parse");
    else files.push_back(a);
  }
  if (files.empty()) return usage_error("--parse needs at least one FILE");
  std::size_t passed = 0, failed = 0;
  for (const char* f : files) (parse_one(f, roundtrip, derive) ? passed : failed)++;
  std::printf("%zu passed, %zu failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

const char* kind_name(TokenKind k) {
  switch (k) {
    case TokenKind::Ident: return "Ident";
    case TokenKind::Punct: return "Punct";
    case TokenKind::Literal: return "Literal";
    case TokenKind::Open: return "Open";
    case TokenKind::Close: return "Close";
  }
  return "?";
}

int mode_lex(const std::vector<char*>& args) {
  if (args.size() != 1) return usage_error("--lex needs exactly one FILE");
  std::optional<std::string> text = read_file(args[0]);
  if (!text) return 1;
  Arena arena;
  LexResult lexed = lex(arena, *text);
  for (const Token& t : lexed.tokens) {
    SourcePos p = lexed.position(t.span);
    std::string s(token_text(t));
    std::printf("%u:%u %s `%s`%s%s\n", p.line, p.col, kind_name(t.kind), s.c_str(),
                t.kind == TokenKind::Punct && t.spacing == Spacing::Joint ? " joint" : "",
                t.raw ? " raw" : "");
  }
  if (lexed.error) {
    const ErrorMessage& m = lexed.error->messages().front();
    report(args[0], position_of(lexed, m.start), m.text);
    return 1;
  }
  return 0;
}

int mode_item(const std::vector<char*>& args) {
  std::vector<char*> copy = args;
  return velm::tools::expand_item_mode(static_cast<int>(copy.size()), copy.data());
}

int mode_expand_file(const std::vector<char*>& args) {
  std::vector<char*> copy = args;
  return velm::tools::expand_file_mode(static_cast<int>(copy.size()), copy.data());
}

struct Mode {
  const char* flag;  // null for the default mode
  int (*run)(const std::vector<char*>& args);
};

constexpr Mode kModes[] = {
    {"--item", mode_item},
    {"--parse", mode_parse},
    {"--lex", mode_lex},
};
constexpr Mode kDefaultMode = {nullptr, mode_expand_file};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  // The mode flag may stand anywhere; the other arguments go to the mode.
  const Mode* mode = nullptr;
  std::vector<char*> rest;
  for (int i = 1; i < argc; ++i) {
    const Mode* m = nullptr;
    for (const Mode& candidate : kModes)
      if (std::strcmp(argv[i], candidate.flag) == 0) m = &candidate;
    if (m && mode && m != mode) return usage_error("more than one mode given");
    if (m) mode = m;
    else rest.push_back(argv[i]);
  }
  return (mode ? mode : &kDefaultMode)->run(rest);
}
