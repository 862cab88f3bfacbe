// The USB serial driver interface of the FTDI port over the D2XX calls of
// the FTDI layer.
#pragma once

#include "io/usb_driver.h"

namespace zovo {

/// The driver whose calls are the FTDI layer's (io/ftdi_d2xx.h): the devices
/// of its backend, by default the simulated instrument's controller line and
/// light meter. One process-wide object. Any thread.
UsbSerialDriver& ftdiUsbDriver();

}  // namespace zovo
