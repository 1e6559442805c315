// The main of doctest's runner: every TEST_CASE of tests/cli/ in one program.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
