// The derive's templates by name (templates.def), as token data made ahead
// (templates_data.cpp).
#pragma once

#include "syntax/quote.h"

namespace velm::derive::templates {

#define VELM_TEMPLATE(name, text) extern const syntax::Template name;
#include "templates.def"
#undef VELM_TEMPLATE

}  // namespace velm::derive::templates
