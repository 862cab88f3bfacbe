// A stand-in rotary-table library for the tests: it records every call.
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
// Each stubbed call appends its own text ending in ";" here, so a test can compare the whole order
// of calls as one string.
std::string gCalls;
// Returned by rt_open; any nonzero value makes the table look as if it does not answer.
uint32_t gOpenStatus = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* turnix_stub_calls() { return gCalls.c_str(); }
// Empties the record and sets what the next rt_open returns; the fixture calls it with 0 after
// loading the library.
__attribute__((visibility("default"))) void turnix_stub_reset(uint32_t openStatus) {
  gCalls.clear();
  gOpenStatus = openStatus;
}

__attribute__((visibility("default"))) uint32_t rt_use_log_file(const char* path, const char* name) {
  gCalls += std::string("log(") + (path ? path : "") + "," + (name ? name : "") + ");";
  return 0;
}
__attribute__((visibility("default"))) uint32_t rt_open(int32_t table) {
  gCalls += "open(" + std::to_string(table) + ");";
  return gOpenStatus;
}
__attribute__((visibility("default"))) uint32_t rt_close() {
  gCalls += "close;";
  return 0;
}
__attribute__((visibility("default"))) uint32_t rt_set_home_position() {
  gCalls += "home;";
  return 0;
}
// The angle is recorded with two decimals, so 90.5 gives "deg(90.50,1);"; an angle above 360, such
// as 400, returns status 7.
__attribute__((visibility("default"))) uint32_t rt_set_position_deg(float deg, int32_t flag) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "deg(%.2f,%d);", static_cast<double>(deg), flag);
  gCalls += buf;
  return deg > 360.0f ? 7u : 0u;
}
}
