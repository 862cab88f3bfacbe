// Identification of the light-source controller.
#include "instrument/controller_identity.h"

#include <array>

#include "platform/controller_protocol.h"

namespace zovo {

namespace {

constexpr int kEchoReads = 11;

struct Identity {
  uint8_t code;
  const char* text;
  TDarovTyp kind;
};

// Codes, texts and the kind the start-up assigns to each text.
constexpr std::array<Identity, 16> kIdentities = {{
    {18, " Reva", Darov_Reva},
    {58, " ORBIX GigE2a", Darov_Orbix_GigE2},
    {68, " ORBIX GigE2b", Darov_Orbix_GigE2},
    {69, " ORBIX GigE2c", Darov_Orbix_GigE2},
    {86, "010802", Darov_AL8},
    {106, " RODUD", Darov_Rodud},
    {131, " ORBIX GigE3", Darov_Orbix_GigE3},
    {133, " ORBIX GigE3a", Darov_Orbix_GigE3},
    {134, " ORBIX GigE3b", Darov_Orbix_GigE3},
    {147, " VOROZ_RIZOV", Darov_VOROZ_RIZOV},
    {148, " ORBIX RGB", Darov_Orbix_rgb},
    {156, " ORBIX GigE2", Darov_Orbix_GigE2},
    {177, " ZUZE", Darov_Zuze},
    {204, " ORBIX GigE", Darov_Orbix_GigE},
    {207, " ORBIX", Darov_Orbix},
    {247, "011104", Darov_ext_Trilb},
}};

}  // namespace

std::string controllerIdentityText(uint8_t code) {
  for (const Identity& id : kIdentities)
    if (id.code == code) return id.text;
  return kUnknownControllerIdentity;
}

std::string identifyController(ControllerLine& line) {
  line.ctrlClearInput();
  line.ctrlSendByte(ctrl::cmd::kIdentify);
  for (int i = 0; i < kEchoReads; ++i)
    if (line.ctrlReadByte() == ctrl::cmd::kIdentify) break;
  // A controller that echoes late answers with whatever byte follows.
  return controllerIdentityText(line.ctrlReadByte());
}

TDarovTyp controllerTypeOf(const std::string& identity) {
  // " VOROZ" has no code of its own but keeps its kind.
  if (identity == " VOROZ") return Darov_VOROZ;
  for (const Identity& id : kIdentities)
    if (identity == id.text) return id.kind;
  return noDarov;
}

}  // namespace zovo
