#include "platform/web_view_rendering.h"

#include <gtest/gtest.h>

namespace shell::platform {
namespace {

TEST(WebViewRendering, DrawsCanvasesAndLayersThroughGLOnlyWithAHardwareRenderer) {
  struct Case {
    const char* what;
    std::vector<GraphicsDevice> devices;
    bool listed;
    bool software_forced;
    bool accelerated_canvas;
  };
  const GraphicsDevice gpu{.software = false, .render_node = true};
  const GraphicsDevice llvmpipe{.software = true, .render_node = false};
  const GraphicsDevice software_with_node{.software = true, .render_node = true};
  const GraphicsDevice no_driver{.software = false, .render_node = false};
  const Case cases[] = {
      {"only the software rasteriser", {llvmpipe}, true, false, false},
      {"a software device naming a node", {software_with_node}, true, false, false},
      {"a device without a kernel driver", {no_driver, llvmpipe}, true, false, false},
      {"nothing listed by EGL", {}, true, false, false},
      {"a GPU beside the rasteriser", {llvmpipe, gpu}, true, false, true},
      {"a GPU, software forced", {gpu}, true, true, false},
      {"devices cannot be listed", {}, false, false, true},
  };
  for (const Case& c : cases) {
    const WebViewRendering choice = rendering_for(has_hardware_renderer(c.devices, c.listed, c.software_forced));
    EXPECT_EQ(choice.accelerated_canvas, c.accelerated_canvas) << c.what;
    EXPECT_EQ(choice.cpu_painting, !c.accelerated_canvas) << c.what;
    EXPECT_EQ(choice.damage_compositing, !c.accelerated_canvas) << c.what;
  }
}

}  // namespace
}  // namespace shell::platform
