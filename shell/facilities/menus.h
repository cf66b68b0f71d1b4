#pragma once
// The page's menus: menus, submenus and items it makes and arranges (each a resource of
// its own), shown as a window's menu bar or as a pop-up menu with GTK's own widgets. An
// activated item calls back the page that made it with the item's id.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facilities/answer.h"
#include "platform/platform.h"

namespace shell::facilities {

// "CmdOrCtrl+Shift+S" as GTK writes it ("<Control><Shift>s"); nothing when it is not a shortcut.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

class Menus {
 public:
  enum class Kind { menu, submenu, item, check, predefined, icon };

  struct Host {
    std::function<platform::WebWindow*(std::string_view label)> window;
    std::function<const platform::RgbaImage*(std::uint32_t rid)> image;
    std::function<std::uint32_t()> next_resource;
    std::function<void()> quit;
  };

  explicit Menus(Host host);

  // One "plugin:menu|…" command from the page of `caller`. Menus and items are named by
  // their resource id ("rid"; [rid, kind] in item lists); "popup" takes the window's label
  // and an optional point {x, y} of its content.
  Answer run(std::string_view caller, std::string_view command, const nlohmann::json& args);
  // Closes a menu resource; false when the id is not one.
  bool close(std::uint32_t rid);
  // Drops what the window's page made, and the window's menu bar.
  void forget_window(const std::string& window_label);

 private:
  struct Node {
    Kind kind = Kind::item;
    std::string id{};
    std::string text{};
    bool enabled = true;
    bool checked = false;
    std::string accelerator{};              // as the page wrote it
    std::string predefined{};               // the predefined item's name
    std::optional<std::uint32_t> icon{};    // an image resource
    std::vector<std::uint32_t> children{};  // of a menu or submenu
    std::uint32_t callback = 0;             // the page's, for activations (0: none)
    std::string window_label{};             // the page that made it
  };

  Answer make(std::string_view caller, const nlohmann::json& args);
  Answer make_default(std::string_view caller);
  std::uint32_t add(Node node);
  Answer arrange(std::string_view command, Node& parent, std::uint32_t parent_rid, const nlohmann::json& args);
  bool contains(std::uint32_t ancestor, std::uint32_t rid) const;
  std::optional<std::uint32_t> find_id(std::uint32_t in, const std::string& id) const;
  nlohmann::json describe(std::uint32_t rid) const;
  // What GTK shows for these nodes in the window; items call back into this object.
  std::vector<platform::MenuEntry> entries(const std::vector<std::uint32_t>& rids, const std::string& window);
  platform::MenuEntry entry(std::uint32_t rid, const std::string& window);
  void activated(std::uint32_t rid);
  void refresh_menu_bars();

  Host host_;
  std::map<std::uint32_t, Node> nodes_;
  std::map<std::string, std::uint32_t> menu_bars_;  // window label → its menu
};

}  // namespace shell::facilities
