// The derive entry: parse the item, analyse its generics and fields, and
// write one of three impls (or the multiple-lifetime error).
#include "derive/lib.h"

#include "derive/lifetimes.h"
#include "derive/panic.h"
#include "derive/templates.h"
#include "derive/visitor.h"
#include "syntax/containers.h"
#include "syntax/lexical.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/structure.h"
#include "syntax/text.h"
#include "syntax/views.h"

namespace velm::derive {

using namespace velm::syntax;

namespace {

// Reads a predicate the derive wrote, with the grammar the proc-macro has,
// so that every build runs what ships.
const Node* parse_predicate(Arena& arena, const TokenStream& tokens) {
  ParseResult r = parse_where_predicate(arena, tokens, Edition::Host, Grammar::DeriveOnly);
  if (!r) throw DerivePanic{r.error->messages()[0].text};
  return r.node;
}

Token callback_param_name(Arena& arena, const IdentSet& generic_names) {
  syntax::Text name = "F";
  if (generic_names.contains("F"))
    while (generic_names.contains(name)) name.insert_front('_');
  return Token::ident(arena.save(name), Span::call_site());
}

// `#[velm(crate = path)]` and `#[velm(crate = "path")]` name the runtime
// crate for a crate that renamed it or shadows `velm`. An attribute whose
// arguments start with the keyword `crate` is this setting and must be one
// path and nothing else; `crate = ` after a comma is refused too, since
// ignoring it would only surface as an unresolved `velm` in the impl.
class CratePathReader {
 public:
  explicit CratePathReader(Arena& arena) : arena_(arena) {}

  // Reads every `velm` attribute of the input: the path, the default `velm`,
  // or the error for the first malformed setting.
  void read(const Node* input) {
    for (AttributeView attr : DeriveInputView{input}.attributes()) {
      if (!attr.path_is("velm")) continue;
      const TokenStream args = attr.argument_tokens();
      if (args.size() < 2) continue;
      read_attribute(args);
      if (error) return;
    }
  }

  Optional<TokenStream> path;
  Optional<Error> error;

 private:
  void read_attribute(const TokenStream& args) {
    // Top-level `crate` after the first argument: a setting inside a list.
    std::size_t depth = 0;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
      const Token& t = args[i];
      if (t.kind == TokenKind::Open) ++depth;
      if (t.kind == TokenKind::Close) --depth;
      if (depth == 0 && i > 1 && t.is_keyword("crate") && args[i - 1].is_punct(','))
        return fail(t, t, "`crate = ...` goes in a `#[velm(...)]` attribute of its own: "
                          "`#[velm(crate = path)]`");
    }
    const Token& first = args[1];
    if (!first.is_keyword("crate")) return;
    if (path) return fail(first, first, "the path of the velm crate is given twice");
    if (args.size() < 4 || !args[2].is_punct('='))
      return fail(first, args.size() > 3 ? args[2] : first,
                  "expected `= path` after `crate`, as in `#[velm(crate = ::velm)]`");
    Slice<const Token> rest{args.data() + 3, args.size() - 4};
    if (rest.empty()) return fail(args[2], args[2], "expected the path of the velm crate after `crate =`");
    if (rest.size() == 1 && rest[0].kind == TokenKind::Literal) return read_string(rest[0]);
    read_path(rest, false);
  }

  // The path inside `"..."` or a raw string: its tokens carry the literal's
  // span, so that errors about them point at it.
  void read_string(const Token& literal) {
    std::string_view text = literal.text;
    std::size_t hashes = 0;
    if (text.starts_with('r'))
      for (text.remove_prefix(1); text.starts_with('#'); text.remove_prefix(1)) ++hashes;
    if (!text.starts_with('"') || text.size() < 2 + hashes * 2 ||
        text.substr(text.size() - hashes - 1, 1) != "\"")
      return fail(literal, literal, "expected a path or a string holding one, as in `crate = ::velm`");
    text = text.substr(1, text.size() - 2 - hashes);
    if (hashes == 0 && text.find('\\') != std::string_view::npos)
      return fail(literal, literal, "the path of the velm crate cannot contain escapes");
    // Anything but identifiers and `::` in the string is not a path.
    Optional<TokenStream> tokens = lexical::lex_path(arena_, text, literal.span);
    if (!tokens) return fail(literal, literal, "expected a path in the string, as in `crate = \"::velm\"`");
    read_path(Slice<const Token>{tokens->data(), tokens->size()}, true);
  }

  // `::`? segment (`::` segment)*, where a segment is an identifier that is
  // not a reserved keyword (words later editions reserved count as names, as
  // the crate may be older), or `crate`, `self`, `super`, `Self` or `$crate`.
  // Invisible groups (a `$path:path` of a macro) are looked through.
  void read_path(Slice<const Token> tokens, bool in_string) {
    TokenStream out;
    bool expect_segment = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if ((t.kind == TokenKind::Open || t.kind == TokenKind::Close) && t.delim == Delimiter::None) continue;
      const bool colons = t.is_punct(':') && t.spacing == Spacing::Joint && i + 1 < tokens.size() &&
                          tokens[i + 1].is_punct(':');
      if (colons && (expect_segment ? out.empty() : true)) {
        out.push_back(t);
        out.push_back(tokens[++i]);
        expect_segment = true;
        continue;
      }
      if (expect_segment && t.kind == TokenKind::Ident && is_segment(t)) {
        out.push_back(t);
        expect_segment = false;
        continue;
      }
      if (!in_string && !expect_segment && t.is_punct(','))
        return fail(t, t, "a `#[velm(...)]` attribute holds one setting: put what follows the comma in "
                          "an attribute of its own");
      return fail(t, t, in_string ? "expected a path in the string, as in `crate = \"::velm\"`"
                        : expect_segment ? "expected an identifier in the path of the velm crate"
                                         : "expected `::` or the end of the attribute after the path of "
                                           "the velm crate");
    }
    if (expect_segment)
      return fail(tokens[tokens.size() - 1], tokens[tokens.size() - 1],
                  "expected an identifier after `::` in the path of the velm crate");
    path = std::move(out);
  }

  static bool is_segment(const Token& t) {
    if (t.raw || !is_reserved_keyword(t.text, Edition::Host)) return t.text != "_";
    return t.text == "crate" || t.text == "self" || t.text == "super" || t.text == "Self" || t.text == "$crate";
  }

  void fail(const Token& start, const Token& end, Text message) {
    error.emplace(start.span, end.span, std::move(message));
  }

  Arena& arena_;
};

}  // namespace

Analysis analyse(Arena& arena, const Node* input) {
  DeriveInputView item{input};
  Analysis a;
  a.name = &item.ident();
  const syntax::Vec<const Node*> params = item.generic_params();

  const Node* first_lifetime = nullptr;
  IdentSet generic_names;
  for (const Node* p : params) {
    if (p->kind == NodeKind::TypeParam || p->kind == NodeKind::ConstParam) {
      TypeParamView tp{p};
      a.impl_generic_params.push_back(tp.without_default(arena));
      a.generic_args.push_back(tp.ident());
      generic_names.insert(tp.ident().text);
      if (p->kind == NodeKind::TypeParam) a.type_param_names.push_back(tp.ident());
    } else if (p->kind == NodeKind::LifetimeParam && a.lifetime_params++ == 0) {
      first_lifetime = p;
    }
  }
  const Node* where = item.where_clause();
  if (where)
    for (const Node* pred : where_predicates(where))
      if (pred->kind == NodeKind::TypePredicate) a.kept_where_predicates.push_back(pred);
  for (const Token& id : a.type_param_names) {
    TokenStream tokens{id, Token::punct(':', Spacing::Alone, Span::call_site()),
                       Token::punct('\'', Spacing::Joint, Span::call_site()),
                       Token::ident("static", Span::call_site())};
    a.static_bounds.push_back(parse_predicate(arena, tokens));
  }
  if (first_lifetime) {
    a.input_lifetime_name = LifetimeView{declared_lifetime(first_lifetime)}.ident();
    a.input_lifetime_name.raw = false;
  } else {
    a.input_lifetime_name = ignored_lifetime_ident();
  }
  // Only the one-lifetime impls name the item's lifetime at two values.
  if (a.lifetime_params == 1) {
    BoundsAtEveryLifetime at_every(arena, a.input_lifetime_name, input);
    for (const Node*& p : a.impl_generic_params)
      if (p->kind == NodeKind::TypeParam) p = at_every.type_param(p);
    syntax::Vec<const Node*> predicates;
    for (const Node* pred : a.kept_where_predicates)
      if (const Node* kept = at_every.predicate(pred)) predicates.push_back(kept);
    a.kept_where_predicates = std::move(predicates);
    a.bound_error = at_every.error();
  }
  for (const Token& id : a.type_param_names) a.type_param_set.insert(id.text);

  std::size_t depth = 0;
  for (const Node* p : params) depth = max_of(depth, check_parameter_for_bound_lts(p));
  if (where) depth = max_of(depth, check_where_clause_for_bound_lts(where));

  StructureResult structure = Structure::try_new(arena, input);
  if (structure.error)
    throw DerivePanic{"failed to create the structure view of the item: " + structure.error->debug()};
  a.item_structure = std::move(structure.structure);
  a.item_structure->bind_with(BindStyle::RefMut);

  for (const VariantInfo& v : a.item_structure->variants())
    for (const BindingInfo& b : v.bindings) {
      CheckResult r = check_type_for_parameters(a.input_lifetime_name, a.type_param_set, b.field.type());
      depth = max_of(depth, r.bound_lifetime_depth);
      const ItemMentions item = find_item_mentions(b.field.type(), *a.name);
      a.field_usages.push_back(
          {r.uses_lifetime || item.self_type, r.uses_type_param, item.self_type || item.item_name});
    }
  a.bound_lifetime_depth = depth;

  const syntax::Text underscores(depth, '_');
  a.impl_lt = custom_lt(arena, "'" + underscores + "velm");
  a.callback_lt = custom_lt(arena, "'_" + underscores + "velm");
  a.callback_param = callback_param_name(arena, generic_names);
  CratePathReader krate(arena);
  krate.read(input);
  a.krate = krate.path ? std::move(*krate.path) : TokenStream{Token::ident("velm", Span::call_site())};
  a.krate_error = std::move(krate.error);
  return a;
}

namespace {

bool prove_manually(const Node* input) {
  for (AttributeView attr : DeriveInputView{input}.attributes()) {
    if (!attr.path_is("velm")) continue;
    const Token* arg = attr.single_ident_argument();
    if (arg && !arg->raw && arg->text == "prove_covariance_manually") return true;
  }
  return false;
}

// The arguments after the lifetime in `Self`, `Output` and the checks.
Fragment generic_args(const Analysis& a) {
  syntax::Vec<TokenStream> names;
  for (const Token& id : a.generic_args) names.push_back({id});
  return {std::move(names), Join::CommaBetween};
}

// The skeleton the three impls share: header, where clause, the items of the
// impl in order, and `transform_mut` with its callback bound.
TokenStream write_impl(const Analysis& a, TokenStream self_type, TokenStream where_tail, TokenStream items,
                       TokenStream transform_mut_body) {
  return quote(templates::impl_skeleton,
               {{"impl_lt", a.impl_lt},
                {"krate", a.krate},
                {"impl_generic_params", {a.impl_generic_params, Join::CommaBetween}},
                {"self_type", std::move(self_type)},
                {"static_bounds", {a.static_bounds, Join::CommaAfter}},
                {"kept_where_predicates", {a.kept_where_predicates, Join::CommaAfter}},
                {"where_tail", std::move(where_tail)},
                {"items", std::move(items)},
                {"F", a.callback_param},
                {"callback_lt", a.callback_lt},
                {"transform_mut_body", std::move(transform_mut_body)}});
}

// No lifetime parameter: the type is its own output at every lifetime.
TokenStream lifetime_free_impl(const Analysis& a) {
  return write_impl(a, quote(templates::own_type, {{"Name", *a.name}, {"generic_args", generic_args(a)}}),
                    quote(templates::self_sized, {}), quote(templates::lifetime_free_items, {}),
                    quote(templates::call_with_self, {}));
}

// `transform_mut` of the two impls whose output differs from `Self`: a
// mutable reference has no subtyping, so it is cast.
TokenStream cast_transform_mut_body() {
  return quote(templates::cast_transform_mut_body, {});
}

TokenStream static_self_type(const Analysis& a) {
  return quote(templates::static_self_type, {{"Name", *a.name}, {"generic_args", generic_args(a)}});
}

// Points every token of one field's check at the field's type, so that rustc
// reports a failing check there. Names still resolve at the call site, except
// the field's name, which keeps its own span: under macro hygiene two fields
// can share a name, and each check must name its own field.
TokenStream located_at_type(TokenStream tokens, const Node* type) {
  const Span at = type->first_token()->span.located_call_site();
  for (Token& t : tokens)
    if (!t.span.is_input()) t.span = at;
  return tokens;
}

// A struct field as a member: its name, or its index for a tuple struct.
// The name keeps its input span (see `located_at_type`), and with it the
// edition of the user's crate: a 2015 crate's field `async` stays a name.
Token struct_member(Arena& arena, const BindingInfo& b) {
  return b.field.ident() ? *b.field.ident() : Token::literal(arena.save(decimal(b.index)), Span::call_site());
}

// Checks of single fields, in the code that never runs (see `never_called`).
// They read each field's real type from the value, not the field type as
// written: inside the impl, a written `Self`, a macro or a projection on
// `Self` can denote another type than the field has. `__velm_this` is a
// `*mut Self` and `__velm_output` a `*mut Self::Output`; a check takes the raw
// places of one field in both. A struct's fields are reached as
// `&raw mut (*__velm_this).field`, which makes no reference and so also
// serves packed structs; an enum's through a match on `*__velm_this` and,
// inside each arm, on `*__velm_output`, binding `ref mut` and taking
// `&raw mut *binding`. Every place is a raw pointer made from a place of the
// field's exact type, so no coercion applies on the way (no deref coercion
// for raw pointers, no unsizing between sized types).
//
// `check` writes the statement for one field (or nothing) from the field's
// usage and its two places; `this_kind` (`mut` or `const`) is the pointer
// kind of the place in `Self`. Returns nothing when no field has a check,
// unless `exhaustive`: then the checks also prove that the item has exactly
// the fields and variants they check. An attribute macro after the derive
// can add a field that the derive never saw; a struct's `let Self { a: _, }`
// pattern without `..`, like an enum's match over every variant and field,
// then fails to compile. (`_` binds nothing, so a packed struct and a type
// with `Drop` allow it.)
template <typename Check>
TokenStream field_checks(Arena& arena, const Analysis& a, const char* this_kind, bool exhaustive, Check&& check) {
  const Structure& s = *a.item_structure;
  // A struct is one variant without a prefix.
  const bool is_enum = s.variants().empty() || s.variants()[0].prefix;
  const Token kind = Token::ident(this_kind, Span::call_site());
  TokenStream out;  // a struct's checks, or the arms of an enum's match
  bool any_check = false;
  std::size_t next_usage = 0;
  for (const VariantInfo& v : s.variants()) {
    TokenStream checks;
    syntax::Vec<Token> output_bindings;
    for (const BindingInfo& b : v.bindings) {
      if (next_usage == a.field_usages.size())
        throw DerivePanic{"the fields of the structure should have stayed the same, since nothing changed them"};
      const FieldParamUsage usage = a.field_usages[next_usage++];
      TokenStream this_place, output_place;
      if (is_enum) {
        output_bindings.push_back(Token::ident(arena.save("__output_" + decimal(b.index)), b.ident.span));
        this_place = quote(templates::binding_this_place, {{"kind", kind}, {"binding", b.ident}});
        output_place = quote(templates::binding_output_place, {{"binding", output_bindings.back()}});
      } else {
        const Token member = struct_member(arena, b);
        this_place = quote(templates::member_this_place, {{"kind", kind}, {"member", member}});
        output_place = quote(templates::member_output_place, {{"member", member}});
      }
      TokenStream statement = check(b, usage, std::move(this_place), std::move(output_place));
      if (statement.empty()) continue;
      any_check = true;
      quote_into(checks, templates::splice, {{"tokens", located_at_type(std::move(statement), b.field.type())}});
    }
    if (!is_enum) {
      if (exhaustive) {
        TokenStream members;
        for (const BindingInfo& b : v.bindings)
          quote_into(members, templates::ignored_member, {{"member", struct_member(arena, b)}});
        quote_into(out, templates::every_member, {{"members", std::move(members)}});
      }
      quote_into(out, templates::splice, {{"tokens", std::move(checks)}});
      continue;
    }
    TokenStream this_pattern, output_pattern;
    s.pattern(v, this_pattern);
    if (checks.empty()) {
      quote_into(out, templates::arm_without_checks, {{"this_pattern", this_pattern}});
      continue;
    }
    s.pattern(v, output_pattern, output_bindings);
    // With one variant the inner match is exhaustive without a rest arm.
    quote_into(out, templates::arm_with_checks,
               {{"this_pattern", this_pattern},
                {"output_pattern", output_pattern},
                {"checks", std::move(checks)},
                {"rest", s.variants().size() > 1 ? quote(templates::rest_arm, {}) : TokenStream{}}});
  }
  if (!any_check && !exhaustive) return {};
  return is_enum ? quote(templates::match_this, {{"arms", std::move(out)}}) : out;
}

// The code that never runs: a closure that is created and dropped but never
// called. Its body is type- and borrow-checked like any code, and the region
// requirements it cannot prove itself pass to `transform`, which creates it;
// so a failing check is an error of the impl. It is the first statement of
// `transform`, so nothing before it can make it unreachable, and its inputs
// are its parameters: no path that the user's crate could rebind decides
// what it checks (`::core::ptr::null_mut` could be made to diverge, after
// which borrow checking would skip every check). The parameters' types are
// `Self` and `Output` behind raw pointers, which the impl has to prove well
// formed anyway, so they lend the body no bounds the impl does not have.
//
// The helpers are local items, which win over anything of the same name in
// the user's crate; a unit struct or constant named like a parameter or a
// binding turns its pattern into a constant pattern, which is a compile
// error. The `unsafe` block is sound because the closure never runs; the raw
// pointers are dereferenced only to name places.
TokenStream never_called(TokenStream helpers, TokenStream checks) {
  if (checks.empty()) return {};
  return quote(templates::never_called, {{"helpers", std::move(helpers)}, {"checks", std::move(checks)}});
}

// One lifetime: the compiler proves covariance, because `transform` and
// `transform_owned` hand the value over through subtyping.
//
// Before that, each field that uses the lifetime (written, or through
// `Self`) gets a check of its own, so that an error points at the field that
// is not covariant: the field at `'static`, as a `*const`, must be a subtype
// of the field at `'velm`, whose `*mut` fixes the type exactly. Other fields
// are the same type at both lifetimes unless a macro hides the lifetime;
// such a field is left to the check of the whole type. For a struct that is
// covariant these all hold (its variance is that of its fields), so they
// accept nothing more and nothing less than the check of the whole type,
// which stays. Borrow checking reports the first failing region check of a
// body only, and a field that names the item fails whenever any field does,
// so those fields come last.
TokenStream checked_impl(Arena& arena, const Analysis& a) {
  auto covariant_if = [&](bool names_item) {
    return [names_item](const BindingInfo&, const FieldParamUsage& usage, TokenStream this_place,
                                TokenStream output_place) {
      if (!usage.uses_lifetime || usage.names_item != names_item) return TokenStream{};
      return quote(templates::covariant_check,
                   {{"output_place", std::move(output_place)}, {"this_place", std::move(this_place)}});
    };
  };
  TokenStream probes = never_called(
      quote(templates::covariant_helper, {}),
      quote(templates::checks_in_order,
            {{"others", field_checks(arena, a, "const", false, covariant_if(false))},
             {"naming_item", field_checks(arena, a, "const", false, covariant_if(true))}}));
  return write_impl(a, static_self_type(a), {},
                    quote(templates::checked_items, {{"Name", *a.name},
                                                     {"impl_lt", a.impl_lt},
                                                     {"generic_args", generic_args(a)},
                                                     {"probes", std::move(probes)}}),
                    cast_transform_mut_body());
}

// One lifetime, proven field by field: every conversion reinterprets the
// value, and code that never runs makes the compiler relate the real type of
// each field at the two lifetimes:
// - a field whose type uses the lifetime (written, or through `Self`):
//   `__velm_derive_require_velmable::<'velm, _>(place in Self)` requires the
//   field's type at `'static` to be `Velmable<'velm>` (its `*mut` parameter
//   fixes the type exactly) and gives a `*const` to its `Output`, which
//   `__velm_derive_require_subtype(place in Output, ..)` takes as a
//   `*const U` where the `*mut` fixes `U` to the field's type at `'velm`:
//   `Output` must be a subtype of it (`U` is sized, so no unsizing applies).
//   The field's value at `'static` is a value of its `Output` (the field's
//   impl says so), and a value of a subtype is a value of the supertype with
//   the same layout, so the field is a value of its type at `'velm`: for
//   `transform`, `transform_owned` and `transform_mut` alike, as for a
//   covariant field in the compiler-checked form (`transform_mut` lends the
//   field at `'velm` exactly as that form lends a covariant one), and for
//   `make`, whose caller vouches for the value. `&'static [&'static str]`
//   has `&'velm [&'static str]` as `Output`, a subtype of
//   `&'velm [&'velm str]`; an invariant position (`Cell<&'a str>`) admits
//   only equal types.
// - every other field: `__velm_derive_require_static(place, place)`, which
//   holds only if the field's types at the two lifetimes are the same type,
//   and `'static`.
// Each field is thereby proven reinterpretable on its own, so the whole value
// is.
//
// A field that uses a type parameter also adds its requirement to the where
// clause, so that the impl exists only for type arguments that meet it (the
// body's check then holds by that predicate). The predicate fixes `Output`
// to the field at `'velm`: a bare `Velmable` predicate would leave the
// projection unnormalised in the body. A field that names the item adds
// none: such a predicate would be about this very impl, and `Self` in it
// would mean the type at `'static`.
TokenStream manual_impl(Arena& arena, const Analysis& a) {
  syntax::Vec<const Node*> field_predicates;
  auto check = [&](const BindingInfo& b, const FieldParamUsage& usage, TokenStream this_place,
                   TokenStream output_place) {
    if (usage.uses_type_param && !usage.names_item) {
      const Node* static_field_type =
          replace_lifetime(arena, a.input_lifetime_name, b.field.type(), static_lt(arena));
      TokenStream predicate =
          usage.uses_lifetime
              ? quote(templates::velmable_field_predicate,
                      {{"static_field_type", static_field_type},
                       {"krate", a.krate},
                       {"impl_lt", a.impl_lt},
                       {"impl_field_type", replace_lifetime(arena, a.input_lifetime_name, b.field.type(), a.impl_lt)}})
              : quote(templates::static_field_predicate, {{"static_field_type", static_field_type}});
      field_predicates.push_back(parse_predicate(arena, predicate));
    }
    return usage.uses_lifetime
               ? quote(templates::velmable_field_check, {{"output_place", std::move(output_place)},
                                                         {"impl_lt", a.impl_lt},
                                                         {"this_place", std::move(this_place)}})
               : quote(templates::static_field_check,
                       {{"this_place", std::move(this_place)}, {"output_place", std::move(output_place)}});
  };
  TokenStream checks = field_checks(arena, a, "mut", true, check);
  TokenStream field_checks_closure = never_called(
      quote(templates::manual_helpers, {{"impl_lt", a.impl_lt}, {"krate", a.krate}}), std::move(checks));
  // The reinterpretations are sound because each field is (the checks), and
  // `Output` is `Self` with only the lifetime changed.
  return write_impl(a, static_self_type(a), Fragment(field_predicates, Join::CommaAfter).tokens(),
                    quote(templates::manual_items, {{"Name", *a.name},
                                                    {"impl_lt", a.impl_lt},
                                                    {"generic_args", generic_args(a)},
                                                    {"field_checks", std::move(field_checks_closure)}}),
                    cast_transform_mut_body());
}

}  // namespace

TokenStream velmable_derive_impl(Arena& arena, const Node* input) {
  Analysis a = analyse(arena, input);
  if (a.krate_error) return a.krate_error->to_compile_error(arena);
  if (a.lifetime_params == 0) return lifetime_free_impl(a);
  if (a.lifetime_params > 1) {
    const Node* g = DeriveInputView{input}.generics();
    return Error(g->first_token()->span, g->last_token()->span,
                 "derive(Velmable) cannot have multiple lifetime parameters")
        .to_compile_error(arena);
  }
  if (a.bound_error) return a.bound_error->to_compile_error(arena);
  return prove_manually(input) ? manual_impl(arena, a) : checked_impl(arena, a);
}

DeriveOutput velmable_derive(Arena& arena, const TokenStream& input, Grammar grammar) {
  try {
    ParseResult parsed = parse_derive_input(arena, input, Edition::Host, grammar);
    if (!parsed) return {parsed.error->to_compile_error(arena), {}};
    return {velmable_derive_impl(arena, parsed.node), {}};
  } catch (DerivePanic& p) {
    return {{}, std::move(p.message)};
  } catch (const std::exception& e) {
    return {{}, syntax::Text("internal error in the derive: ") + e.what()};
  } catch (...) {
    return {{}, syntax::Text("internal error in the derive")};
  }
}

}  // namespace velm::derive
