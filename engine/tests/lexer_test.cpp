/*
 * Registers one empty test, which passes once the shared helpers compile.
 */
#include "test_support.h"
TEST(Lexer, Smoke) {}
