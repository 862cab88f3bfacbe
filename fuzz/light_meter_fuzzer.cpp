// Fuzz target: the USB light meter's answers as the program takes them:
// connecting (settings, calibration), PAR readings and the pulse chart.
// Input: the meter's answers, one per command it gets, each ended by a 0xFF
// byte (the meter answers in ASCII).
#include <string>

#include "fuzz_support.h"
#include "io/zezeva.h"
#include "platform/clock.h"
#include "support/fake_usb_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovo;
  fuzz::Input answers(data, size);
  FakeClock clock;  // waits pass at once
  test::FakeUsbDriver driver(clock);
  test::FakeUsbDevice& meter = driver.add();
  meter.description = "Light-Meter";
  meter.onByte = [&answers](test::FakeUsbDevice& d, uint8_t b) {
    if (b == '\r' && !answers.empty()) d.replyText(std::string(answers.until('\xFF')));
  };
  TZezeva z(driver, clock);
  if (!z.connect()) return 0;
  for (int i = 0; i < 3 && !answers.empty(); ++i) {
    z.messePAR();
    z.restartSPchart();
    z.messePARSP();
  }
  return 0;
}
