// The light meter as the PAR sensor sees it; the USB meter implements it.
#pragma once

namespace zovo {

/// A PAR light meter. Main thread.
class LightMeter {
 public:
  virtual ~LightMeter() = default;
  /// Looks for the meter and opens it; true when it answered.
  virtual bool connect() = 0;
  virtual bool connected() const = 0;
  /// PAR; 0 when not connected, -1 when the meter does not answer.
  virtual double messePAR() = 0;
  /// Starts recording the course of a saturation pulse.
  virtual void restartSPchart() = 0;
  /// The light of the recorded pulse in the PAR scale; 0 when not connected,
  /// -1 when no usable answer came.
  virtual double messePARSP() = 0;
};

}  // namespace zovo
