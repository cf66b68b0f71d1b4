#pragma once
// How this machine's web views render. They always composite, a software rasteriser
// (llvmpipe) included: a single key costs about the same either way there, but without
// compositing every key of a quick burst gets a frame of its own, painted on the page's
// main thread, and 30 keys typed 30 ms apart reached the screen 4 s late instead of 0.4 s.
// Canvases are drawn through GL only with a hardware renderer, and without one the layers
// are painted by the CPU: GL on a software rasteriser cost 10-20 ms more a frame and
// 100 MiB more memory. There the compositor also draws only what changed since the last
// frame: redrawing the whole window for a typed letter or a caret blink kept eight
// rasteriser threads busy, about 270 ms of CPU a key and 130 ms a second between keys.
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
  bool accelerated_canvas = true;  // 2D canvases drawn through GL
  bool cpu_painting = false;       // layers painted by the CPU instead of through GL
  bool damage_compositing = false; // each frame composites only the area that changed
};

WebViewRendering rendering_for(bool hardware_renderer);

// Starts looking at the machine's graphics on a worker thread (the EGL driver takes tens of
// milliseconds to load); web_view_rendering() waits for it.
void start_rendering_probe();
// The choice for this process's web views, decided once.
const WebViewRendering& web_view_rendering();
// Puts the choice into a web view's settings.
void apply_web_view_rendering(WebKitSettings* settings);
// Puts the choice where web processes read it when they start (their environment); call it
// before making a web view. A value the user set is kept.
void prepare_web_processes();

}  // namespace shell::platform
