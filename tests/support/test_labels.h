// Labels that ctest gives the tests of a suite (or one test) beyond those of
// their area, declared beside the tests in their file:
//
//   ZOVO_TEST_LABELS(OneInstanceGuard, "realtime");
//   ZOVO_TEST_LABELS(SomeSuite.OneTest, "serial");
//
// "serial": the tests run alone (RUN_SERIAL), and ./test runs them after
// the others; for a test that a loaded machine would disturb. "realtime": a
// test whose point is real time (real processes, the system clock). The
// labels go with the tests when they are renamed or moved; the test
// executable lists them (--zovo_list_labels) when ctest reads its tests.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zovo::test {

/// Labels by suite name or "Suite.Test".
std::map<std::string, std::vector<std::string>>& declaredLabels();
bool declareLabels(const char* tests, std::initializer_list<const char*> labels);

}  // namespace zovo::test

#define ZOVO_TEST_LABELS_JOIN2(a, b) a##b
#define ZOVO_TEST_LABELS_JOIN(a, b) ZOVO_TEST_LABELS_JOIN2(a, b)
#define ZOVO_TEST_LABELS(tests, ...)                                                \
  [[maybe_unused]] static const bool ZOVO_TEST_LABELS_JOIN(zovoTestLabels, __COUNTER__) = \
      ::zovo::test::declareLabels(#tests, {__VA_ARGS__})
