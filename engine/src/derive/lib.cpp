#include "derive/lib.h"

namespace velm::derive {

DeriveOutput velmable_derive(syntax::Arena&, const syntax::TokenStream& input) {
  // Placeholder until the analysis lands: hand back nothing.
  (void)input;
  return {};
}

}  // namespace velm::derive
