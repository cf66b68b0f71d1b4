#include "platform/web_view_rendering.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>

namespace shell::platform {
namespace {

bool has_extension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  for (std::string_view rest(list); !rest.empty();) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == name) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

struct DeviceList {
  std::vector<GraphicsDevice> devices;
  bool listed = false;
};

// Lists devices without creating a context, so no driver renders anything here.
DeviceList list_egl_devices() {
  DeviceList out;
  if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_device_enumeration")) return out;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || query_string == nullptr) return out;
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  if (query_devices(16, devices, &count) != EGL_TRUE) return out;
  out.listed = true;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = query_string(devices[i], EGL_EXTENSIONS);
    GraphicsDevice device;
    device.software = has_extension(extensions, "EGL_MESA_device_software");
    if (has_extension(extensions, "EGL_EXT_device_drm_render_node")) {
      const char* node = query_string(devices[i], EGL_DRM_RENDER_NODE_FILE_EXT);
      device.render_node = node != nullptr && node[0] != '\0';
    }
    out.devices.push_back(device);
  }
  return out;
}

// Mesa's own switch for software rendering.
bool software_forced() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
}

WebViewRendering probe() {
  const DeviceList list = list_egl_devices();
  return rendering_for(has_hardware_renderer(list.devices, list.listed, software_forced()));
}

// A feature this WebKit does not know is left alone.
void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

std::mutex probe_lock;
std::optional<std::future<WebViewRendering>> pending;
std::optional<WebViewRendering> decided;

}  // namespace

bool has_hardware_renderer(const std::vector<GraphicsDevice>& devices, bool listed, bool software_only) {
  if (software_only) return false;
  if (!listed) return true;
  for (const GraphicsDevice& device : devices) {
    if (!device.software && device.render_node) return true;
  }
  return false;
}

WebViewRendering rendering_for(bool hardware_renderer) {
  return WebViewRendering{
      .accelerated_canvas = hardware_renderer, .cpu_painting = !hardware_renderer, .damage_compositing = !hardware_renderer};
}

void start_rendering_probe() {
  std::lock_guard<std::mutex> hold(probe_lock);
  if (decided || pending) return;
  pending = std::async(std::launch::async, probe);
}

const WebViewRendering& web_view_rendering() {
  std::lock_guard<std::mutex> hold(probe_lock);
  if (!decided) {
    decided = pending ? pending->get() : probe();
    pending.reset();
  }
  return *decided;
}

void prepare_web_processes() {
  if (web_view_rendering().cpu_painting) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void apply_web_view_rendering(WebKitSettings* settings) {
  const WebViewRendering& choice = web_view_rendering();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, choice.accelerated_canvas ? TRUE : FALSE);
  if (choice.damage_compositing) enable_feature(settings, "UseDamagingInformationForCompositing");
}

}  // namespace shell::platform
