/* A plain C client of libVedozed.so: opens the first camera, reads and sets
 * its gain, streams frames with the controller's status byte and talks to
 * the controller. Prints one line per step; exit code 0 when all went well.
 * Usage: vedozed_c_client <log folder/> <frames> */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "vedozed.h"

static int check(const char* what, uint64_t flags) {
  if (flags != 0) fprintf(stderr, "%s failed: 0x%llx\n", what, (unsigned long long)flags);
  return flags == 0;
}

int main(int argc, char** argv) {
  const int wanted = argc > 2 ? atoi(argv[2]) : 20;
  if (argc > 1 && !check("use_log_file", use_log_file(argv[1], "Vimba.log"))) return 1;
  VedozedHandle hnd = getHnd();
  if (!hnd) return 1;

  uint32_t count = 0;
  int ok = check("getCameraList", getCameraList(hnd, &count, NULL)) && count > 0;
  ok = ok && check("cameraOpen", cameraOpen(hnd, NULL));
  double gain = 0, maxGain = 0;
  ok = ok && check("getGainMaxValue", getGainMaxValue(hnd, &maxGain));
  ok = ok && check("setGain", setGain(hnd, maxGain / 2)) && check("getGain", getGain(hnd, &gain));
  printf("gain %.3f of %.3f\n", gain, maxGain);

  ok = ok && check("setAcquisitionFramebufferSize", setAcquisitionFramebufferSize(hnd, 50));
  /* The camera takes a frame on each trigger of the controller. Trigger
   * mode 204: the controller triggers and sends one status record per frame;
   * over TCP startAcquisition switches it, on the camera's port the client. */
  ok = ok && check("setTrigger", setTrigger(hnd, true));
  bool cameraPort = false;
  ok = ok && check("isWithSerialTransmitter", isWithSerialTransmitter(hnd, &cameraPort));
  const uint8_t triggerWithStatus[] = {0x03, 0xCC};
  if (cameraPort) ok = ok && check("serialWrite", serialWrite(hnd, triggerWithStatus, 2, 500.0f));
  /* Over TCP the controller may still trigger without records when the
   * camera starts: startAcquisition's "trigger off" bytes travel beside the
   * camera's start, and a frame triggered before the controller took them has
   * no record. Switched off here first, and its echo awaited, the controller
   * triggers only once it sends records. */
  const uint8_t triggerOff[] = {0x03, 0xAA};
  if (!cameraPort) {
    ok = ok && check("serialWrite", serialWrite(hnd, triggerOff, 2, 500.0f));
    int echoed = 0;
    for (int tries = 0; ok && !echoed && tries < 2000; ++tries) {
      uint8_t reply[64];
      uint32_t length = sizeof reply;
      if (serialRead(hnd, reply, &length) == 0)
        for (uint32_t i = 0; i < length; ++i) echoed |= reply[i] == 0x03;
      if (!echoed) nanosleep(&(struct timespec){0, 1000000}, NULL);
    }
    if (!echoed) fprintf(stderr, "no echo of the trigger-off register\n");
    ok = ok && echoed;
  }
  ok = ok && check("setStatusByteExtraction", setStatusByteExtraction(hnd, true));
  ok = ok && check("startAcquisition", startAcquisition(hnd));
  /* The controller triggers only while it sends records: every frame
   * carries its status byte. */
  int frames = 0, withStatus = 0, startUp = 0;
  const struct timespec pause = {0, 1000000};
  for (int tries = 0; ok && withStatus < wanted && tries < 20000; ++tries) {
    FGFRAME frame = {0};
    if (getFrame(hnd, &frame) != 0) {
      nanosleep(&pause, NULL); /* no frame published yet */
      continue;
    }
    ++frames;
    if (frame.Flags != VEDOZED_NO_STATUS_BYTE)
      ++withStatus;
    else if (withStatus == 0)
      ++startUp;
    ok = check("releaseFrame", releaseFrame(hnd));
  }
  printf("frames %d with status byte %d, %d before the first record\n", frames, withStatus, startUp);

  /* Identification request; the reply comes back through serialRead. */
  const uint8_t identify = 1;
  ok = ok && check("serialWrite", serialWrite(hnd, &identify, 1, 500.0f));
  ok = check("stopAcquisition", stopAcquisition(hnd)) && ok;
  ok = check("cameraClose", cameraClose(hnd)) && ok;
  releaseHnd(hnd);
  fflush(stdout);
  /* The simulated instrument's own thread runs until the process ends;
   * leaving without running the C++ runtime's exit handlers keeps them from
   * freeing what that thread still reads. */
  _exit(ok && withStatus == wanted && frames == withStatus && startUp == 0 ? 0 : 1);
}
