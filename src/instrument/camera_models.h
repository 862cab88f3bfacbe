// The camera-model classes: each overrides only its constants (its row of the
// camera-model table) and a few steps of its initialisation, binning and
// pixel conversion.
#pragma once

#include <memory>

#include "instrument/camera.h"

namespace zovo {

/// Free-running FireWire cameras: stopping only suspends the acquisition.
class TfreerunCamera : public TDCAMCamera {
 public:
  using TDCAMCamera::TDCAMCamera;
  void CameraInit(std::string& SN) override;
  /// After a suspension only the waiting frames are dropped.
  int startAcquisition() override;
  int stopAcquisition() override;
  int endAcquisition() override;

  bool suspended = false;
};

class TBaslerCamera : public TfreerunCamera {
 public:
  using TfreerunCamera::TfreerunCamera;
};

class TAVT_D1Camera : public TBaslerCamera {
 public:
  using TBaslerCamera::TBaslerCamera;
  void setDataMode(TDataMode mode) override;
};

/// Sony ICX-285 sensor cameras: binning, the 640 x 480 window of the sensor
/// and a full-sensor correction frame.
class TICX_285_Camera : public TAVT_D1Camera {
 public:
  static constexpr uint32_t kTimeBaseRegister = 0xF1000208;

  using TAVT_D1Camera::TAVT_D1Camera;
  void CameraInit(std::string& SN) override;
  void setGain(int32_t gain) override;
  void setDataMode(TDataMode mode) override;
  void setVGA8() override;
  void korrFrameChanged() override;

  virtual void setBinning(int X, int Y, bool aktiv);
  int Binning2x2() const { return model_.binning2x2; }
  int x_off() const { return model_.xOff; }
  int y_off() const { return model_.yOff; }
  int getTimeBase() { return int(ReadQuad(kTimeBaseRegister) & 7); }
  void setTimebase(int tb) { WriteQuad(kTimeBaseRegister, (ReadQuad(kTimeBaseRegister) & ~7u) | uint32_t(tb & 7)); }

  FrameBuffer KorrFrameAll;
  bool Binning = false;
  int BinningX = 0, BinningY = 0;

 protected:
  void construct() override;
  /// The window's correction frame from the full-sensor one.
  void rebuildKorr();
  /// The window's offset when binning.
  virtual void binnedOffset(int& x, int& y) const {
    x = x_off() / 2;
    y = y_off() / 2;
  }
};

class TAVT_Stingray125B : public TICX_285_Camera {
 public:
  using TICX_285_Camera::TICX_285_Camera;
  void CameraInit(std::string& SN) override;
};
using TAVT_Pike145B = TAVT_Stingray125B;

class TAVT_Manta125B : public TAVT_Stingray125B {
 public:
  using TAVT_Stingray125B::TAVT_Stingray125B;
  void CameraInit(std::string& SN) override;
};
using TJAI_AD130 = TAVT_Manta125B;

class TAVT_Manta145B : public TICX_285_Camera {
 public:
  using TICX_285_Camera::TICX_285_Camera;
  void CameraInit(std::string& SN) override;
  void setGain(int32_t gain) override { TDCAMCamera::setGain(gain); }
};

class TAVT_Manta145B_NIR : public TAVT_Manta145B {
 public:
  using TAVT_Manta145B::TAVT_Manta145B;
  void CameraInit(std::string& SN) override;
};

class TAVT_Manta223B : public TAVT_Manta145B {
 public:
  using TAVT_Manta145B::TAVT_Manta145B;
  void CameraInit(std::string& SN) override;
};

class TAVT_Manta507B : public TAVT_Manta145B {
 public:
  using TAVT_Manta145B::TAVT_Manta145B;
  void CameraInit(std::string& SN) override;
  TFrameRes setdefaultResolution() const override { return TFrameRes::Res_Manta507B; }

 protected:
  void binnedOffset(int& x, int& y) const override {
    x = x_off();
    y = y_off();
  }
};

class TAVT_Manta033B : public TAVT_D1Camera {
 public:
  using TAVT_D1Camera::TAVT_D1Camera;
  void CameraInit(std::string& SN) override;
  /// M10Bit as the mode says, and the camera's window again with 12-bit
  /// data for Data10, 8-bit data for Data8.
  void setDataMode(TDataMode mode) override;
  void setVGA8() override;
};

class TKappa_DX4_285 : public TICX_285_Camera {
 public:
  using TICX_285_Camera::TICX_285_Camera;
  void CameraInit(std::string& SN) override;
  void setGain(int32_t gain) override;
  void setPartialScan(const PSINFO& info) override;
  /// Only swaps the bytes of the 307,200 pixels.
  void adjustImage(Bildfeld* frame) override;
};

/// The camera object of a camera type: the class of its model row, created
/// with Res_640_480 (Manta507: Res_Manta507B); Unknown, ibot and
/// Scout640_74fm give the placeholder TnoCamera. Opens the camera.
std::unique_ptr<TDCAMCamera> createCamera(CameraEnv& env, TCameraTyp typ);

}  // namespace zovo
