// A stand-in 3-D evaluation server library: the test fake with five leaves
// around the plant, so the 3-D page can be tried in the running program.
#include "main/fake_evaluation_server.h"

extern "C" __attribute__((visibility("default"))) zovo::EvaluationServer* zovo_create_evaluation_server() {
  auto* server = new zovo::test::FakeEvaluationServer;
  auto& s = *server->state;
  s.numberOfLeaves = s.numberOfResults = 5;
  s.segmentedLeaves = s.segmentedResults = 4;
  for (int i = 0; i < 5; ++i) {
    zovo::test::FakeLeaf l;
    l.part = i + 1;
    l.area = 150.0 + 40.0 * i;
    l.cx = 30.0 * (i - 2);
    l.cy = 20.0 * ((i % 2) ? 1 : -1);
    l.cz = 2.0 * i;
    l.nx = 0.1 * i;
    l.nz = 1;
    s.leaves.push_back(l);
  }
  return server;
}
