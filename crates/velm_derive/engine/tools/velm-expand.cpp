// velm-expand: the window into the engine from the command line.
//
//   velm-expand [OPTIONS] [FILE|-]                       expand every derive in a file
//   velm-expand --item [--tokens] [OPTIONS] [FILE|-]     expand one item (expand.h)
//   velm-expand --parse [--roundtrip] [--derive] [OPTIONS] FILE...
//                                                        lex and parse whole source files
//   velm-expand --lex [OPTIONS] FILE                     list the lexed tokens with positions
//
// `main` reads every argument into `Options` (the mode flag and the options
// may stand anywhere, `--` ends them, `-` is standard input) and dispatches
// to one function per mode. Usage errors exit 2 with the usage on stderr.
// Diagnostics are `FILE:LINE:COL: error: MESSAGE`, the format editors and
// scripts understand.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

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

#ifndef VELM_VERSION
#define VELM_VERSION "unknown"
#endif

namespace {

using namespace velm::syntax;

bool stdin_is_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdin));
#else
  return isatty(STDIN_FILENO);
#endif
}

// Windows opens the standard streams in text mode, which turns every "\n"
// written into "\r\n" and drops "\r" from input; binary mode keeps the
// bytes of sources and of output the same on every platform.
void use_binary_streams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

constexpr int kExitUsage = 2;

void usage(std::FILE* out) {
  std::fputs(
      "usage: velm-expand [OPTIONS] [FILE|-]\n"
      "       velm-expand --item [--tokens] [OPTIONS] [FILE|-]\n"
      "       velm-expand --parse [--roundtrip] [--derive] [OPTIONS] FILE...\n"
      "       velm-expand --lex [OPTIONS] FILE\n"
      "\n"
      "  (no mode)       expand every #[derive(Velmable)] of a source file\n"
      "  --item          expand one item as the compiler hands it to the derive;\n"
      "                  --tokens shows the output tokens with their spans\n"
      "  --parse         lex and parse each FILE as a Rust source file; report the\n"
      "                  first error of each as FILE:LINE:COL: error: MESSAGE\n"
      "  --roundtrip     with --parse, also check that printing the tree gives back\n"
      "                  exactly the lexed tokens\n"
      "  --derive        with --parse, also run the derive on every struct, enum and\n"
      "                  union and check that its output parses back\n"
      "  --lex           print the tokens of FILE, one per line, with their positions\n"
      "\n"
      "options:\n"
      "  --edition YEAR  lex and parse by the rules of edition 2015, 2018, 2021\n"
      "                  or 2024 (default: 2021)\n"
      "  -h, --help      print this help and exit\n"
      "  -V, --version   print the version and exit\n"
      "  --              end of options: every later argument is a FILE\n"
      "\n"
      "FILE `-` (or none, where FILE is optional) is standard input.\n",
      out);
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "velm-expand: %s\n", message.c_str());
  usage(stderr);
  return kExitUsage;
}

struct Options;

struct Mode {
  const char* flag;  // null for the default mode
  int (*run)(const Options& options);
};

struct Options {
  const Mode* mode = nullptr;
  Edition edition = Edition::E2021;
  bool tokens = false;     // --item
  bool roundtrip = false;  // --parse
  bool derive = false;     // --parse
  std::vector<const char*> files;
};

// Reads a whole file (or stdin for "-"); nullopt with a message on stdout
// when it cannot be read.
std::optional<std::string> read_file(const char* path) {
  std::string text;
  switch (velm::tools::read_input(path, text)) {
    case velm::tools::ReadStatus::Ok:
      return text;
    case velm::tools::ReadStatus::CannotOpen:
      std::printf("%s: error: cannot open file: %s\n", path, std::strerror(errno));
      return std::nullopt;
    case velm::tools::ReadStatus::CannotRead:
      break;
  }
  std::printf("%s: error: cannot read file\n", path);
  return std::nullopt;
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
bool parse_one(const char* file, const Options& o) {
  std::optional<std::string> text = read_file(file);
  if (!text) return false;
  Arena arena;
  LexResult lexed = lex(arena, *text, o.edition);
  if (lexed.error) {
    const ErrorMessage& m = lexed.error->messages().front();
    report(file, position_of(lexed, m.start), m.text);
    return false;
  }
  ParseResult parsed = parse_file(arena, lexed.tokens, o.edition);
  if (!parsed) {
    const ErrorMessage& m = parsed.error->messages().front();
    report(file, position_of(lexed, m.start), m.text);
    return false;
  }
  if (o.roundtrip) {
    if (auto diff = first_difference(lexed.tokens, print(parsed.node))) {
      report(file, position_of(lexed, diff->first), diff->second);
      return false;
    }
  }
  if (o.derive) {
    if (auto failure = velm::tools::check_derives(arena, parsed.node)) {
      report(file, position_of(lexed, failure->first), failure->second);
      return false;
    }
  }
  return true;
}

int mode_parse(const Options& o) {
  if (o.files.empty()) return usage_error("--parse needs at least one FILE");
  std::size_t passed = 0, failed = 0;
  for (const char* f : o.files) (parse_one(f, o) ? passed : failed)++;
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

int mode_lex(const Options& o) {
  if (o.files.size() != 1) return usage_error("--lex needs exactly one FILE");
  std::optional<std::string> text = read_file(o.files[0]);
  if (!text) return 1;
  Arena arena;
  LexResult lexed = lex(arena, *text, o.edition);
  for (const Token& t : lexed.tokens) {
    SourcePos p = lexed.position(t.span);
    std::string s(token_text(t));
    std::printf("%u:%u %s `%s`%s%s\n", p.line, p.col, kind_name(t.kind), s.c_str(),
                t.kind == TokenKind::Punct && t.spacing == Spacing::Joint ? " joint" : "",
                t.raw ? " raw" : "");
  }
  if (lexed.error) {
    const ErrorMessage& m = lexed.error->messages().front();
    report(o.files[0], position_of(lexed, m.start), m.text);
    return 1;
  }
  return 0;
}

// The one input of the derive modes: FILE, `-`, or standard input when none
// is given (but not an interactive terminal, where that would only wait).
std::optional<const char*> single_input(const Options& o, int& status) {
  if (o.files.size() > 1) {
    status = usage_error(std::string(o.mode->flag ? o.mode->flag : "expanding a file") +
                         " takes at most one FILE");
    return std::nullopt;
  }
  if (o.files.empty() && stdin_is_terminal()) {
    usage(stderr);
    status = kExitUsage;
    return std::nullopt;
  }
  return o.files.empty() ? "-" : o.files[0];
}

int mode_item(const Options& o) {
  int status = 0;
  std::optional<const char*> path = single_input(o, status);
  return path ? velm::tools::expand_item(*path, o.tokens, o.edition) : status;
}

int mode_expand_file(const Options& o) {
  int status = 0;
  std::optional<const char*> path = single_input(o, status);
  return path ? velm::tools::expand_file(*path, o.edition) : status;
}

constexpr Mode kModes[] = {
    {"--item", mode_item},
    {"--parse", mode_parse},
    {"--lex", mode_lex},
};
constexpr Mode kDefaultMode = {nullptr, mode_expand_file};

std::optional<Edition> edition_named(std::string_view year) {
  if (year == "2015") return Edition::E2015;
  if (year == "2018") return Edition::E2018;
  if (year == "2021") return Edition::E2021;
  if (year == "2024") return Edition::E2024;
  return std::nullopt;
}

// What main does after reading the arguments.
enum class Action { Run, Help, Version, Error };

// Reads argv into `o`; on a usage error prints it and sets `status`.
Action read_arguments(int argc, char** argv, Options& o, int& status) {
  // Flags that belong to one mode, checked once the mode is known.
  const char* tokens_flag = nullptr;
  const char* parse_flag = nullptr;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      o.files.push_back(argv[i]);
      continue;
    }
    if (a == "--") {
      options_ended = true;
    } else if (a == "-h" || a == "--help") {
      return Action::Help;
    } else if (a == "-V" || a == "--version") {
      return Action::Version;
    } else if (a == "--edition" || a.starts_with("--edition=")) {
      std::string_view year;
      if (a != "--edition") {
        year = a.substr(std::strlen("--edition="));
      } else if (i + 1 < argc) {
        year = argv[++i];
      } else {
        status = usage_error("--edition needs a value: 2015, 2018, 2021 or 2024");
        return Action::Error;
      }
      std::optional<Edition> e = edition_named(year);
      if (!e) {
        status = usage_error("unknown edition `" + std::string(year) +
                             "`: expected 2015, 2018, 2021 or 2024");
        return Action::Error;
      }
      o.edition = *e;
    } else if (a == "--tokens") {
      o.tokens = true;
      tokens_flag = argv[i];
    } else if (a == "--roundtrip" || a == "--derive") {
      (a == "--roundtrip" ? o.roundtrip : o.derive) = true;
      parse_flag = argv[i];
    } else {
      const Mode* m = nullptr;
      for (const Mode& candidate : kModes)
        if (a == candidate.flag) m = &candidate;
      if (!m) {
        status = usage_error("unknown option `" + std::string(a) + "`");
        return Action::Error;
      }
      if (o.mode && o.mode != m) {
        status = usage_error("more than one mode given");
        return Action::Error;
      }
      o.mode = m;
    }
  }
  if (!o.mode) o.mode = &kDefaultMode;
  if (tokens_flag && o.mode != &kModes[0]) {
    status = usage_error("--tokens is an option of --item");
    return Action::Error;
  }
  if (parse_flag && o.mode != &kModes[1]) {
    status = usage_error(std::string(parse_flag) + " is an option of --parse");
    return Action::Error;
  }
  return Action::Run;
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_streams();
  Options options;
  int status = 0;
  switch (read_arguments(argc, argv, options, status)) {
    case Action::Help:
      usage(stdout);
      return 0;
    case Action::Version:
      std::printf("velm-expand %s\n", VELM_VERSION);
      return 0;
    case Action::Error:
      return status;
    case Action::Run:
      break;
  }
  return options.mode->run(options);
}
