// The tests' main: every test runs in a fresh program state of its own.
// With --zovo_list_labels it lists the labels the tests declared
// (support/test_labels.h), one "Suite.Test label,label" line each, and runs
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <optional>

#include "platform/program_state.h"
#include "support/test_labels.h"

namespace zovo::test {

std::map<std::string, std::vector<std::string>>& declaredLabels() {
  static std::map<std::string, std::vector<std::string>> labels;
  return labels;
}

bool declareLabels(const char* tests, std::initializer_list<const char*> labels) {
  std::vector<std::string>& l = declaredLabels()[tests];
  l.insert(l.end(), labels.begin(), labels.end());
  return true;
}

}  // namespace zovo::test

namespace {

// Installs a fresh program state before each test's fixture is made and
// frees it after the fixture is gone, so no test sees what another left.
class FreshProgramState : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { scope_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { scope_.reset(); }

 private:
  std::optional<zovo::ProgramStateScope> scope_;
};

// The labels of every test that declared some; a suite's labels also reach
// its instances of a parameterised suite ("Prefix/Suite").
void listLabels() {
  const auto& declared = zovo::test::declaredLabels();
  const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < all.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *all.GetTestSuite(i);
    std::string name = suite.name();
    const std::string bare = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const std::string test = suite.GetTestInfo(j)->name();
      const std::string plainTest = test.substr(0, test.find('/'));
      std::vector<std::string> labels;
      for (const std::string& key : {bare, bare + "." + plainTest}) {
        auto it = declared.find(key);
        if (it != declared.end()) labels.insert(labels.end(), it->second.begin(), it->second.end());
      }
      if (labels.empty()) continue;
      std::cout << name << "." << test << " ";
      for (size_t k = 0; k < labels.size(); ++k) std::cout << (k ? "," : "") << labels[k];
      std::cout << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--zovo_list_labels") == 0) {
      listLabels();
      return 0;
    }
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
  return RUN_ALL_TESTS();
}
