// "weed.xml" through Qt's XML stream reader and writer.
#pragma once

#include "main/weed_form.h"

namespace zovo {

/// Root `weed`; `crop`, `species` and `tillage` carry their entries as the
/// attributes "item1" ... "itemN"; `herbicide` holds one `product` per
/// herbicide with the attributes "HRAC" and "item", in that order.
class QtWeedXml final : public WeedXml {
 public:
  WeedLists read(const std::filesystem::path& file) override;
  void write(const std::filesystem::path& file, const WeedLists& lists) override;
};

}  // namespace zovo
