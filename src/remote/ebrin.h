// The underscore commands: words with an optional parameter ("_switchML_on",
// "_saveVuv_Plant3", "_status") that need no connect handshake, beside the
// letter commands of the decoder; the remote frame buffer they fill and
// write. TTolmar, for the controllers with EEPROM, adds "_shutdown".
// Qt-free; GUI thread.
#pragma once

#include <string>

#include "remote/vexmo.h"

namespace zovo {

class TEbrin : public TVexmo {
 public:
  /// Allocates the remote frame buffer (a whole frame, zeroed).
  explicit TEbrin(VexmoHost& host);
  ~TEbrin() override;

  void MLon() { host().switchML(true); }
  void MLoff() { host().switchML(false); }
  void ALon() { host().switchAL(true); }
  void ALoff() { host().switchAL(false); }
  /// The remote frame buffer drawn into the main image box and written as
  /// <data folder>/<fname>.jpg. Throws (the name refused, a file error).
  void savePicture(const std::string& fname);
  /// The remote frame buffer as <data folder>/<fname>.tif. Throws.
  void saveAsTiff(const std::string& fname);
  /// "Load Script" of <data folder>/<fname>.prg without dialogs; `fname`
  /// with or without its ".prg". Throws when the name is refused or there
  /// is no such script.
  void loadScript(const std::string& fname);
  /// "Run Script"; throws with the reason when the script cannot run.
  void runScript() { host().runScript(); }
  void showLiveVideo() { host().showLiveVideo(); }
  /// Copies a frame into the remote frame buffer (null: cleared).
  void storeFrame(const Bildfeld* frame);
  /// The camera's current image of that kind into the remote frame buffer.
  void fetchFrame(RemoteImage kind) { host().currentFrame(kind, *IV_Frame); }

  /// The remote frame buffer: the image "_getFo", "_getFm", "_getFvFm" and
  /// the automation runs took, which "_savePicture" and "_saveTiff" write.
  FrameBuffer IV_Frame;

 protected:
  void decodeCmd(const std::string& s, std::string& v) override;
};

class TTolmar : public TEbrin {
 public:
  using TEbrin::TEbrin;

 protected:
  void decodeCmd(const std::string& s, std::string& v) override;
};

}  // namespace zovo
