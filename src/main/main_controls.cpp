// The shared controls of the main window with their items and start values.
#include "main/main_controls.h"

namespace zovo {

const std::vector<std::string>& imageTypeItems() {
  static const std::vector<std::string> items = imageChoiceTexts();
  return items;
}

MainControls::MainControls()
    : caption("Zovozarad"),
      screenPage({"Image", "Settings", "Kinetics", "Light Curve", "Report", "High Sens.", "RGB-Fit", "Weed", "3-D"}, 0),
      pageTabs(size_t(ScreenPage::Count)),
      measureGroup({"off", "8 Bit", "10 Bit"}, 0),
      videoMode({"Fluorescence", "Live Video"}, 0),
      imageType(imageTypeItems(), kImageF),
      display({"B/W", "Color", "Expanded Color", "Fm Scaled Color"}, kDisplayColor),
      frequency({"8", "4", "2", "1"}, 2),
      cameraFrequency({"10 Hz", "20 Hz", "50 Hz", "75 Hz", "100 Hz"}, 1) {
  // The special heads' pages appear only for their heads.
  for (ScreenPage p : {ScreenPage::HighSens, ScreenPage::RgbFit}) pageTab(p).setVisible(false);
  errorField.setVisible(false);
  for (TextField* f : {&lostFrameField, &tickCountField, &idleCountField}) f->setVisible(false);
  extBox.setVisible(false);
  eSPBox.setVisible(false);
  eSPWidthAndDark.setVisible(false);
}

}  // namespace zovo
