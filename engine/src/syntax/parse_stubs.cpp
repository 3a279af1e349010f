// TEMPORARY: weak placeholders for grammar rules not written yet, so the
// library links while the parser is being built. Each real definition
// overrides its placeholder. Delete this file once every rule exists.
#include "parser.h"

namespace velm::syntax {
#define VELM_STUB(sig) __attribute__((weak)) sig { fail("(rule not implemented yet)"); }
VELM_STUB(bool Parser::at_outer_attribute() const)
VELM_STUB(bool Parser::at_inner_attribute() const)
VELM_STUB(void Parser::outer_attributes())
VELM_STUB(void Parser::inner_attributes())
VELM_STUB(void Parser::visibility_opt())
VELM_STUB(bool Parser::at_item_start() const)
VELM_STUB(void Parser::item(TreeBuilder::Checkpoint))
VELM_STUB(void Parser::items_until_end())
VELM_STUB(void Parser::source_file())
VELM_STUB(void Parser::derive_input())
VELM_STUB(void Parser::generic_params_opt())
VELM_STUB(void Parser::generic_param())
VELM_STUB(void Parser::where_clause_opt())
VELM_STUB(void Parser::where_predicate())
VELM_STUB(void Parser::for_lifetimes())
VELM_STUB(void Parser::named_fields())
VELM_STUB(void Parser::tuple_fields())
VELM_STUB(void Parser::path(PathStyle))
VELM_STUB(void Parser::qualified_path(NodeKind, PathStyle))
VELM_STUB(void Parser::generic_args())
VELM_STUB(void Parser::type(bool))
VELM_STUB(void Parser::ret_type_opt())
VELM_STUB(void Parser::bounds())
VELM_STUB(void Parser::bound())
VELM_STUB(void Parser::abi_opt())
VELM_STUB(void Parser::macro_call())
VELM_STUB(bool Parser::at_path_start(std::size_t) const)
VELM_STUB(void Parser::expr())
VELM_STUB(void Parser::expr_no_struct())
VELM_STUB(void Parser::block())
VELM_STUB(void Parser::const_arg())
VELM_STUB(void Parser::pattern())
VELM_STUB(void Parser::pattern_no_alt())
#undef VELM_STUB
}  // namespace velm::syntax
