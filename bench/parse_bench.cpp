// velm-bench: lexer and parser throughput over the corpus, and how their time
// grows with the size of one input.
//
//   velm-bench [--reps N] [--base-kb K] [PATH...]
//
// PATH is a `.rs` file or a directory searched for them (default: the fetched
// corpus, .cache/corpus/crates). Throughput counts only the files that lex
// (for the lexer) and parse (for the parser), so that files stopping at an
// early error do not inflate it. Scaling parses inputs of 1x, 2x, 4x and 8x a
// base size and prints each time as a ratio to the 1x time, measured side by
// side in the same run: for linear growth the ratios read about 1, 2, 4, 8.
// Every time is the best of N runs, the runs of all sizes interleaved.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace {

namespace fs = std::filesystem;
using namespace velm::syntax;
using Clock = std::chrono::steady_clock;

// Keeps the optimizer from dropping work whose result is unused.
volatile std::size_t g_sink;

double seconds_of(const std::function<void()>& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Source {
  std::string path;
  std::string text;
  bool lexes = false;
  bool parses = false;
  std::size_t tokens = 0;
};

std::vector<std::string> rust_files(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (fs::is_directory(p)) {
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file() && e.path().extension() == ".rs") files.push_back(e.path().string());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "velm-bench: %s: no such file or directory\n", p.c_str());
      std::exit(2);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lexes and parses `text` once; fills the token count and the outcome.
void classify(Source& s) {
  Arena arena;
  LexResult lexed = lex(arena, s.text);
  s.tokens = lexed.tokens.size();
  s.lexes = !lexed.error;
  if (s.lexes) s.parses = static_cast<bool>(parse_file(arena, lexed.tokens));
}

struct Timing {
  double lex = 0, parse = 0;  // seconds, best of the runs
};

// Times lexing all `texts`, then parsing each pre-lexed stream.
Timing time_once(const std::vector<const std::string*>& texts, bool parse) {
  Timing t;
  std::vector<Arena> arenas(texts.size());
  std::vector<LexResult> lexed;
  lexed.reserve(texts.size());
  t.lex = seconds_of([&] {
    for (std::size_t i = 0; i < texts.size(); ++i) lexed.push_back(lex(arenas[i], *texts[i]));
  });
  if (parse) {
    std::size_t nodes = 0;
    Arena tree_arena;
    t.parse = seconds_of([&] {
      for (const LexResult& l : lexed) nodes += parse_file(tree_arena, l.tokens).node != nullptr;
    });
    g_sink = nodes;
  }
  return t;
}

void print_throughput(const char* what, std::size_t files, std::size_t bytes, std::size_t tokens,
                      double secs) {
  if (files == 0) {
    std::printf("  %-6s no file to measure\n", what);
    return;
  }
  std::printf("  %-6s %5zu files %8.2f MB %9zu tokens  %8.1f ms  %8.1f MB/s  %7.2f Mtokens/s\n",
              what, files, bytes / 1e6, tokens, secs * 1e3, bytes / 1e6 / secs,
              tokens / 1e6 / secs);
}

void throughput(std::vector<Source>& sources, int reps) {
  std::vector<const std::string*> lexing, parsing;
  std::size_t lex_bytes = 0, lex_tokens = 0, parse_bytes = 0, parse_tokens = 0;
  for (const Source& s : sources) {
    if (s.lexes) lexing.push_back(&s.text), lex_bytes += s.text.size(), lex_tokens += s.tokens;
    if (s.parses) parsing.push_back(&s.text), parse_bytes += s.text.size(), parse_tokens += s.tokens;
  }
  Timing best{1e30, 1e30};
  for (int r = 0; r < reps; ++r) {
    best.lex = std::min(best.lex, time_once(lexing, false).lex);
    if (!parsing.empty()) best.parse = std::min(best.parse, time_once(parsing, true).parse);
  }
  std::printf("throughput (best of %d; %zu of %zu files lex, %zu parse)\n", reps, lexing.size(),
              sources.size(), parsing.size());
  print_throughput("lex", lexing.size(), lex_bytes, lex_tokens, best.lex);
  print_throughput("parse", parsing.size(), parse_bytes, parse_tokens, best.parse);
}

// One scaling series: `make(k)` builds the input of k times the base size.
struct Series {
  std::string name;
  std::function<std::string(int)> make;
};

void scaling(const Series& series, int reps) {
  static constexpr int kFactors[] = {1, 2, 4, 8};
  std::vector<std::string> inputs;
  for (int k : kFactors) inputs.push_back(series.make(k));

  // Parse only when the parser accepts the largest input; otherwise the time
  // would be that of reaching the first error.
  bool parse = false;
  std::string why;
  {
    Arena arena;
    LexResult l = lex(arena, inputs.back());
    if (l.error) {
      std::printf("scaling: %s: does not lex: %s\n", series.name.c_str(),
                  l.error->messages()[0].text.c_str());
      return;
    }
    ParseResult p = parse_file(arena, l.tokens);
    parse = static_cast<bool>(p);
    if (!parse) why = p.error->messages()[0].text;
  }

  std::vector<Timing> best(inputs.size(), Timing{1e30, 1e30});
  for (int r = 0; r < reps; ++r)
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      Timing t = time_once({&inputs[i]}, parse);
      best[i].lex = std::min(best[i].lex, t.lex);
      best[i].parse = std::min(best[i].parse, t.parse);
    }

  std::printf("scaling: %s (1x = %.2f MB)%s%s\n", series.name.c_str(), inputs[0].size() / 1e6,
              parse ? "" : "; parser rejects it, lexing only: ", why.c_str());
  std::printf("  %-6s", "size");
  for (int k : kFactors) std::printf("  %8dx", k);
  std::printf("\n");
  auto row = [&](const char* what, double Timing::*field) {
    std::printf("  %-6s", what);
    for (const Timing& t : best) std::printf("  %8.1fms", t.*field * 1e3);
    std::printf("\n  %-6s", "ratio");
    for (const Timing& t : best) std::printf("  %9.2f", t.*field / (best[0].*field));
    std::printf("\n");
  };
  row("lex", &Timing::lex);
  if (parse) row("parse", &Timing::parse);
}

// The parsing corpus files as modules of one file, `mod m0 { ... }` each
// (inner attributes and doc comments stay valid there), until `bytes`.
std::string corpus_file(const std::vector<Source>& sources, std::size_t bytes) {
  std::string out;
  std::size_t n = 0;
  while (out.size() < bytes) {
    bool any = false;
    for (const Source& s : sources) {
      if (!s.parses || s.text.starts_with("\xEF\xBB\xBF") ||
          (s.text.starts_with("#!") && !s.text.starts_with("#![")))
        continue;
      any = true;
      out += "mod m" + std::to_string(n++) + " {\n" + s.text + "\n}\n";
      if (out.size() >= bytes) break;
    }
    if (!any) return {};
  }
  return out;
}

// `count` copies of `unit`, each with its own number wherever `@` stands.
std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    for (char c : unit) c == '@' ? out += std::to_string(i) : out += c;
  return out;
}

std::vector<Series> synthetic_series(std::size_t base_bytes) {
  // Shapes where a parser can go quadratic: many items, one long
  // left-associative operator chain, a long postfix chain, a huge struct.
  static const std::string kItem =
      "#[derive(Clone)]\npub struct S@<'a, T: Clone + 'a> where T: Default { a: &'a T, b: [u8; 4] }\n"
      "impl<'a, T: Clone + Default> S@<'a, T> {\n"
      "    pub fn f(&self, x: u32) -> Option<u32> {\n"
      "        let y = x * 2 + 1;\n"
      "        match y { 0 => None, n if n > 10 => Some(n - 1), _ => { let z = [y; 3]; Some(z[0]) } }\n"
      "    }\n}\n";
  auto units = [&](std::string_view unit, int k) { return base_bytes * k / unit.size() + 1; };
  return {
      {"items", [=](int k) { return repeat(kItem, units(kItem, k)); }},
      {"binary chain",
       [=](int k) { return "const C: u64 = 0" + repeat(" + x@ * 2", units(" + x@ * 2", k)) + ";\n"; }},
      {"method chain",
       [=](int k) { return "fn f() { x" + repeat(".m@(1)", units(".m@(1)", k)) + "; }\n"; }},
      {"struct fields",
       [=](int k) { return "struct S {" + repeat(" f@: u8,", units(" f@: u8,", k)) + " }\n"; }},
  };
}

int usage() {
  std::fputs("usage: velm-bench [--reps N] [--base-kb K] [PATH...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Keep freed memory in the process: otherwise every run of a large input
  // pays the kernel for fresh pages, a cost that grows faster than the input
  // on a busy machine and hides how the lexer and parser themselves scale.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
  int reps = 5;
  std::size_t base_kb = 1024;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "--reps" || a == "--base-kb") && i + 1 < argc) {
      long v = std::strtol(argv[++i], nullptr, 10);
      if (v <= 0) return usage();
      if (a == "--reps") reps = static_cast<int>(v);
      else base_kb = static_cast<std::size_t>(v);
    } else if (a.starts_with("-")) {
      return usage();
    } else {
      paths.emplace_back(a);
    }
  }
  if (paths.empty()) paths.push_back(VELM_SOURCE_DIR "/.cache/corpus/crates");

  std::vector<Source> sources;
  for (const std::string& f : rust_files(paths)) sources.push_back({f, read_all(f)});
  for (Source& s : sources) classify(s);

  throughput(sources, reps);
  std::size_t base = base_kb * 1024;
  std::string corpus_base = corpus_file(sources, base);
  if (!corpus_base.empty())
    scaling({"corpus files as modules",
             [&](int k) { return corpus_file(sources, base * k); }},
            reps);
  else
    std::printf("scaling: corpus: no file parses yet\n");
  for (const Series& s : synthetic_series(base)) scaling(s, reps);
}
