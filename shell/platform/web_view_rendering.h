#pragma once
// How this machine's web views render. GL compositing pays off with a hardware GL renderer;
// on a software rasteriser (no GPU: llvmpipe) every frame would be composited on the CPU
// through GL, which costs far more than painting without compositing.
#include <vector>

typedef struct _WebKitSettings WebKitSettings;

namespace shell::platform {

// One EGL device of the machine.
struct GraphicsDevice {
  bool software = false;     // a software rasteriser (EGL_MESA_device_software)
  bool render_node = false;  // names a DRM render node (a kernel GPU driver)
};

// Whether a hardware GL renderer is there: a device with a render node that is not a
// software rasteriser, unless software rendering is forced for the process. Nothing known
// (no device could be listed) counts as hardware: the web view keeps its own default.
bool has_hardware_renderer(const std::vector<GraphicsDevice>& devices, bool listed, bool software_forced);

struct WebViewRendering {
  bool accelerated = true;  // GL compositing and accelerated canvases
};

WebViewRendering rendering_for(bool hardware_renderer);

// Starts looking at the machine's graphics on a worker thread (the EGL driver takes tens of
// milliseconds to load); web_view_rendering() waits for it.
void start_rendering_probe();
// The choice for this process's web views, decided once.
const WebViewRendering& web_view_rendering();
// Puts the choice into a web view's settings.
void apply_web_view_rendering(WebKitSettings* settings);

}  // namespace shell::platform
