// The derive entry: parse the item, analyse its generics and fields, and
// write one of three impls (or the multiple-lifetime error).
#include "derive/lib.h"

#include "derive/lifetimes.h"
#include "derive/panic.h"
#include "derive/visitor.h"
#include "syntax/containers.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/structure.h"
#include "syntax/text.h"
#include "syntax/views.h"

namespace velm::derive {

using namespace velm::syntax;

namespace {

const Node* parse_predicate(Arena& arena, const TokenStream& tokens) {
  ParseResult r = parse_where_predicate(arena, tokens);
  if (!r) throw DerivePanic{r.error->messages()[0].text};
  return r.node;
}

Token callback_param_name(Arena& arena, const IdentSet& type_params) {
  syntax::Text name = "F";
  if (type_params.contains("F"))
    while (type_params.contains(name)) name.insert_front('_');
  return Token::ident(arena.save(name), Span::call_site());
}

}  // namespace

Analysis analyse(Arena& arena, const Node* input) {
  DeriveInputView item{input};
  Analysis a;
  a.name = &item.ident();
  const syntax::Vec<const Node*> params = item.generic_params();

  const Node* first_lifetime = nullptr;
  for (const Node* p : params) {
    if (p->kind == NodeKind::TypeParam) {
      TypeParamView tp{p};
      a.impl_type_params.push_back(tp.without_default(arena));
      a.type_param_names.push_back(tp.ident());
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
  for (const Token& id : a.type_param_names) a.type_param_set.insert(id.text);

  std::size_t depth = 0;
  for (const Node* p : params) depth = max_of(depth, check_parameter_for_bound_lts(p));
  if (where) depth = max_of(depth, check_where_clause_for_bound_lts(where));

  StructureResult structure = Structure::try_new(arena, input);
  if (structure.error)
    throw DerivePanic{"failed to create the structure view of the item: " + structure.error->debug()};
  a.item_structure = std::move(structure.structure);
  a.item_structure->bind_with(BindStyle::Move);

  for (const VariantInfo& v : a.item_structure->variants())
    for (const BindingInfo& b : v.bindings) {
      CheckResult r = check_type_for_parameters(a.input_lifetime_name, a.type_param_set, b.field.type());
      depth = max_of(depth, r.bound_lifetime_depth);
      a.field_usages.push_back({r.uses_lifetime, r.uses_type_param});
    }
  a.bound_lifetime_depth = depth;

  const syntax::Text underscores(depth, '_');
  a.impl_lt = custom_lt(arena, "'" + underscores + "velm");
  a.callback_lt = custom_lt(arena, "'_" + underscores + "velm");
  a.callback_param = callback_param_name(arena, a.type_param_set);
  a.krate = TokenStream{Token::ident("velm", Span::call_site())};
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

Fragment type_param_names(const Analysis& a) {
  syntax::Vec<TokenStream> names;
  for (const Token& id : a.type_param_names) names.push_back({id});
  return {std::move(names), Join::CommaBetween};
}

// The skeleton the three impls share: header, where clause, the items of the
// impl in order, and `transform_mut` with its callback bound.
TokenStream write_impl(Arena& arena, const Analysis& a, TokenStream self_type, TokenStream where_tail,
                       TokenStream items, TokenStream transform_mut_body) {
  return quote(arena, R"(
    unsafe impl<$impl_lt, $impl_type_params> $krate::Velmable<$impl_lt> for $self_type
    where
        $static_bounds $kept_where_predicates $where_tail
    {
        $items
        #[inline]
        fn transform_mut<$F>(&$impl_lt mut self, f: $F)
        where
            $F: 'static + for<$callback_lt> FnOnce(&$callback_lt mut Self::Output)
        {
            $transform_mut_body
        }
    }
  )", {{"impl_lt", a.impl_lt},
       {"krate", a.krate},
       {"impl_type_params", {a.impl_type_params, Join::CommaBetween}},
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
TokenStream lifetime_free_impl(Arena& arena, const Analysis& a) {
  return write_impl(
      arena, a, quote(arena, "$Name<$type_param_names>", {{"Name", *a.name}, {"type_param_names", type_param_names(a)}}),
      quote(arena, "Self: Sized", {}),
      quote(arena, R"(
        type Output = Self;
        #[inline]
        fn transform(&self) -> &Self::Output {
            self
        }
        #[inline]
        fn transform_owned(self) -> Self::Output {
            self
        }
        #[inline]
        unsafe fn make(this: Self::Output) -> Self {
            this
        }
      )", {}),
      quote(arena, "f(self)", {}));
}

// `transform_mut` of the two impls whose output differs from `Self`: a
// mutable reference has no subtyping, so it is cast.
TokenStream cast_transform_mut_body(Arena& arena) {
  return quote(arena, R"(
    let y = unsafe { &mut *(self as *mut Self as *mut Self::Output) };
    f(y)
  )", {});
}

TokenStream static_self_type(Arena& arena, const Analysis& a) {
  return quote(arena, "$Name<'static, $type_param_names>", {{"Name", *a.name}, {"type_param_names", type_param_names(a)}});
}

// One lifetime: the compiler proves covariance, because `transform` and
// `transform_owned` hand the value over through subtyping.
TokenStream checked_impl(Arena& arena, const Analysis& a) {
  return write_impl(
      arena, a, static_self_type(arena, a), {},
      quote(arena, R"(
        type Output = $Name<$impl_lt, $type_param_names>;
        #[inline]
        fn transform(&$impl_lt self) -> &$impl_lt Self::Output {
            if false {
                let _: *const &$impl_lt Self::Output = &raw const self;
            }
            self
        }
        #[inline]
        fn transform_owned(self) -> Self::Output {
            self
        }
        #[inline]
        unsafe fn make(from: Self::Output) -> Self {
            ::core::mem::transmute::<Self::Output, Self>(from)
        }
      )", {{"Name", *a.name}, {"impl_lt", a.impl_lt}, {"type_param_names", type_param_names(a)}}),
      cast_transform_mut_body(arena));
}

// One lifetime, proven field by field: every conversion reinterprets the
// value, and code that never runs makes the compiler check that each field
// using the lifetime is itself `Velmable` and every other field `'static`.
TokenStream manual_impl(Arena& arena, const Analysis& a) {
  syntax::Vec<const Node*> field_predicates;
  TokenStream velmable_arms, static_arms;
  std::size_t next_usage = 0;
  const Structure& s = *a.item_structure;
  for (const VariantInfo& v : s.variants()) {
    TokenStream velmable_checks, static_checks;
    for (const BindingInfo& b : v.bindings) {
      if (next_usage == a.field_usages.size())
        throw DerivePanic{"the fields of the structure should have stayed the same, since nothing changed them"};
      const FieldParamUsage usage = a.field_usages[next_usage++];
      const Node* static_field_type =
          replace_lifetime(arena, a.input_lifetime_name, b.field.type(), static_lt(arena));
      // A field that uses the lifetime is reinterpreted together with the
      // value, so its `Velmable` impl must give exactly the field type at
      // the impl's lifetime as `Output`.
      const Node* impl_field_type =
          usage.uses_lifetime ? replace_lifetime(arena, a.input_lifetime_name, b.field.type(), a.impl_lt) : nullptr;
      if (usage.uses_type_param) {
        TokenStream predicate =
            usage.uses_lifetime
                ? quote(arena, "$static_field_type: $krate::Velmable<$impl_lt, Output = $impl_field_type>",
                        {{"static_field_type", static_field_type},
                         {"krate", a.krate},
                         {"impl_lt", a.impl_lt},
                         {"impl_field_type", impl_field_type}})
                : quote(arena, "$static_field_type: 'static", {{"static_field_type", static_field_type}});
        field_predicates.push_back(parse_predicate(arena, predicate));
      }
      if (usage.uses_lifetime)
        quote_into(velmable_checks, arena,
                   "__velm_derive_require_velmable::<$impl_lt, $static_field_type, $impl_field_type>(&raw const $binding);",
                   {{"impl_lt", a.impl_lt},
                    {"static_field_type", static_field_type},
                    {"impl_field_type", impl_field_type},
                    {"binding", b.ident}});
      else
        quote_into(static_checks, arena,
                   "__velm_derive_require_static::<$impl_lt, $static_field_type>(&raw const $binding);",
                   {{"impl_lt", a.impl_lt}, {"static_field_type", static_field_type}, {"binding", b.ident}});
    }
    TokenStream pattern;
    s.pattern(v, pattern);
    quote_into(velmable_arms, arena, "$pattern => { $checks }", {{"pattern", pattern}, {"checks", std::move(velmable_checks)}});
    quote_into(static_arms, arena, "$pattern => { $checks }", {{"pattern", std::move(pattern)}, {"checks", std::move(static_checks)}});
  }
  return write_impl(
      arena, a, static_self_type(arena, a), Fragment(field_predicates, Join::CommaAfter).tokens(),
      quote(arena, R"(
        type Output = $Name<$impl_lt, $type_param_names>;
        #[inline]
        fn transform(&$impl_lt self) -> &$impl_lt Self::Output {
            if false {
                #[allow(dead_code)]
                fn __velm_derive_require_velmable<$impl_lt: $impl_lt, T: $krate::Velmable<$impl_lt, Output = O>, O,>(_t: *const &$impl_lt T) {}
                match self {
                    $velmable_arms
                }
            }
            let output = unsafe { ::core::mem::transmute::<&$impl_lt Self, &$impl_lt Self::Output>(self) };
            if false {
                #[allow(dead_code)]
                fn __velm_derive_require_static<$impl_lt: $impl_lt, T: 'static,>(_t: *const &$impl_lt T) {}
                match output {
                    $static_arms
                }
            }
            output
        }
        #[inline]
        fn transform_owned(self) -> Self::Output {
            unsafe { ::core::mem::transmute::<Self, Self::Output>(self) }
        }
        #[inline]
        unsafe fn make(from: Self::Output) -> Self {
            unsafe { ::core::mem::transmute::<Self::Output, Self>(from) }
        }
      )", {{"Name", *a.name},
           {"impl_lt", a.impl_lt},
           {"krate", a.krate},
           {"type_param_names", type_param_names(a)},
           {"velmable_arms", std::move(velmable_arms)},
           {"static_arms", std::move(static_arms)}}),
      cast_transform_mut_body(arena));
}

}  // namespace

TokenStream velmable_derive_impl(Arena& arena, const Node* input) {
  Analysis a = analyse(arena, input);
  if (a.lifetime_params == 0) return lifetime_free_impl(arena, a);
  if (a.lifetime_params > 1) {
    const Node* g = DeriveInputView{input}.generics();
    return Error(g->first_token()->span, g->last_token()->span,
                 "derive(Velmable) cannot have multiple lifetime parameters")
        .to_compile_error(arena);
  }
  return prove_manually(input) ? manual_impl(arena, a) : checked_impl(arena, a);
}

DeriveOutput velmable_derive(Arena& arena, const TokenStream& input) {
  try {
    ParseResult parsed = parse_derive_input(arena, input);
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
