// Image files decoded by the system's image loaders (GdkPixbuf); no display needed.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "platform/platform.h"

namespace shell::platform {
namespace {

// 64 MiB of RGBA: far above any icon, and a small file cannot claim gigabytes.
constexpr gint64 kMaxPixels = gint64{16} * 1024 * 1024;

void refuse_huge(GdkPixbufLoader* loader, gint width, gint height, gpointer too_large) {
  if (static_cast<gint64>(width) * height <= kMaxPixels) return;
  *static_cast<bool*>(too_large) = true;
  gdk_pixbuf_loader_set_size(loader, 1, 1);
}

}  // namespace

std::optional<RgbaImage> decode_image(std::string_view bytes, std::string* error) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool too_large = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(refuse_huge), &too_large);
  GError* failure = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &failure) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &failure : nullptr) != FALSE;
  GdkPixbuf* decoded = written && closed && !too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<RgbaImage> image;
  if (decoded != nullptr) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    RgbaImage out;
    out.width = gdk_pixbuf_get_width(with_alpha);
    out.height = gdk_pixbuf_get_height(with_alpha);
    const int stride = gdk_pixbuf_get_rowstride(with_alpha);
    const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    out.rgba.resize(row * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) std::memcpy(out.rgba.data() + row * y, pixels + stride * y, row);
    g_object_unref(with_alpha);
    image = std::move(out);
  } else if (error != nullptr) {
    *error = too_large                                              ? "image too large"
             : failure != nullptr && failure->message != nullptr ? failure->message
                                                                 : "unrecognised image";
  }
  if (failure != nullptr) g_error_free(failure);
  g_object_unref(loader);
  return image;
}

}  // namespace shell::platform
