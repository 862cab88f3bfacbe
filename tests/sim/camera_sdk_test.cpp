// The camera-SDK layer over the simulated bench: listing, opening, features,
// registers and continuous acquisition.
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace zovo {
namespace {

using test::FrameCollector;
using test::SdkOverBench;

// Checks the SDK layer over a default simulated bench. It lists one GigE camera with a
// 16-character id, the Manta_G-033B model and an Ethernet interface, and continuous acquisition
// delivers frames in order with chunk data attached.
TEST(CameraSdk, ListsTheDefaultGigECameraWithItsIdentity) {
  SdkOverBench s;
  ASSERT_EQ(s.started, sdk::kSuccess);
  sdk::CameraPtrVector cams;
  ASSERT_EQ(s.system.getCameras(cams), sdk::kSuccess);
  ASSERT_EQ(cams.size(), 1u);
  std::string id, model, iface;
  cams[0]->getId(id);
  cams[0]->getModel(model);
  cams[0]->getInterfaceId(iface);
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(model, "Manta_G-033B");
  sdk::InterfacePtr i;
  ASSERT_EQ(s.system.getInterfaceById(iface, i), sdk::kSuccess);
  sdk::InterfaceType type;
  i->getType(type);
  EXPECT_EQ(type, sdk::InterfaceType::Ethernet);
}

TEST(CameraSdk, StreamsConsecutiveFramesWithChunkData) {
  SdkOverBench s;
  auto cam = s.openFirst();
  ASSERT_TRUE(cam);
  sdk::FeaturePtr chunk;
  ASSERT_EQ(cam->getFeatureByName("ChunkModeActive", chunk), sdk::kSuccess);
  ASSERT_EQ(chunk->setValue(true), sdk::kSuccess);
  auto collector = std::make_shared<FrameCollector>();
  // Five buffers against three advanced frames, so no frame goes without a buffer.
  ASSERT_EQ(cam->startContinuousImageAcquisition(5, collector), sdk::kSuccess);
  s.bench->advanceFrames(3);
  // Starting from 0, the first frame must carry id 1 and each later frame the next integer.
  uint64_t lastId = 0;
  for (int i = 0; i < 3; ++i) {
    auto f = collector->take();
    ASSERT_TRUE(f);
    uint64_t id;
    f->getFrameId(id);
    EXPECT_EQ(id, lastId + 1);
    lastId = id;
    sdk::AncillaryDataPtr anc;
    ASSERT_EQ(f->getAncillaryData(anc), sdk::kSuccess);
    uint32_t size;
    anc->getSize(size);
    EXPECT_EQ(size, 48u);
    // Each frame is queued back after its checks so its buffer returns to the camera.
    EXPECT_EQ(cam->queueFrame(f), sdk::kSuccess);
  }
  EXPECT_EQ(cam->stopContinuousImageAcquisition(), sdk::kSuccess);
}

}  // namespace
}  // namespace zovo
