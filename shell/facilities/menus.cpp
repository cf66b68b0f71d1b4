#include "facilities/menus.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "facilities/arguments.h"

namespace shell::facilities {
namespace {

using nlohmann::json;
using Kind = Menus::Kind;
using arguments::member;
using arguments::missing;

constexpr std::array<std::pair<std::string_view, Kind>, 6> kKindNames{{
    {"Menu", Kind::menu},
    {"Submenu", Kind::submenu},
    {"MenuItem", Kind::item},
    {"Check", Kind::check},
    {"Predefined", Kind::predefined},
    {"Icon", Kind::icon},
}};

// The predefined items GTK can carry out here: the web view's editing commands and the
// window's own; the default text of each.
struct Predefined {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<Predefined, 9> kPredefined{{
    {"Separator", ""},
    {"Undo", "Deshacer"},
    {"Redo", "Rehacer"},
    {"Cut", "Cortar"},
    {"Copy", "Copiar"},
    {"Paste", "Pegar"},
    {"SelectAll", "Seleccionar todo"},
    {"CloseWindow", "Cerrar ventana"},
    {"Quit", "Salir"},
}};

std::string_view kind_name(Kind kind) {
  for (const auto& [name, value] : kKindNames) {
    if (value == kind) return name;
  }
  return "";
}

std::optional<Kind> kind_of(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string name = value.get<std::string>();
  for (const auto& [known, kind] : kKindNames) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

const Predefined* predefined_named(std::string_view name) {
  const auto found = std::find_if(kPredefined.begin(), kPredefined.end(), [&](const Predefined& p) { return p.name == name; });
  return found != kPredefined.end() ? &*found : nullptr;
}

bool holds_items(Kind kind) { return kind == Kind::menu || kind == Kind::submenu; }

// [rid, kind] as the page refers to a menu or item it made, or the bare rid.
std::optional<std::uint32_t> item_reference(const json& value) {
  if (value.is_array() && !value.empty()) return arguments::whole_number(value[0]);
  return arguments::whole_number(value);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  static const std::map<std::string, std::string> kModifiers{
      {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"}, {"ctrl", "<Control>"},
      {"control", "<Control>"},   {"cmd", "<Super>"},                {"command", "<Super>"},
      {"super", "<Super>"},       {"meta", "<Super>"},               {"shift", "<Shift>"},
      {"alt", "<Alt>"},           {"option", "<Alt>"},
  };
  static const std::map<std::string, std::string> kKeys{
      {"enter", "Return"},    {"return", "Return"},     {"esc", "Escape"},     {"escape", "Escape"},
      {"tab", "Tab"},         {"space", "space"},       {"backspace", "BackSpace"},
      {"delete", "Delete"},   {"del", "Delete"},        {"insert", "Insert"},  {"home", "Home"},
      {"end", "End"},         {"pageup", "Page_Up"},    {"pagedown", "Page_Down"},
      {"up", "Up"},           {"down", "Down"},         {"left", "Left"},      {"right", "Right"},
      {"arrowup", "Up"},      {"arrowdown", "Down"},    {"arrowleft", "Left"}, {"arrowright", "Right"},
      {"plus", "plus"},       {"minus", "minus"},       {"comma", "comma"},    {"period", "period"},
  };
  std::string out;
  std::string key;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    const std::size_t plus = accelerator.find('+', start);
    const std::string part = lower(accelerator.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (part.empty() || !key.empty()) return std::nullopt;  // an empty part, or something after the key
    if (const auto modifier = kModifiers.find(part); modifier != kModifiers.end() && plus != std::string_view::npos) {
      out += modifier->second;
    } else if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
      key = part;
    } else if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f' &&
               std::all_of(part.begin() + 1, part.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
               std::stoi(part.substr(1)) >= 1 && std::stoi(part.substr(1)) <= 24) {
      key = "F" + part.substr(1);
    } else if (const auto named = kKeys.find(part); named != kKeys.end()) {
      key = named->second;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (key.empty()) return std::nullopt;
  return out + key;
}

Menus::Menus(Host host) : host_(std::move(host)) {}

std::uint32_t Menus::add(Node node) {
  const std::uint32_t rid = host_.next_resource();
  if (node.id.empty()) node.id = "menu-" + std::to_string(rid);
  nodes_[rid] = std::move(node);
  return rid;
}

bool Menus::close(std::uint32_t rid) {
  if (nodes_.erase(rid) == 0) return false;
  for (auto& [other, node] : nodes_) std::erase(node.children, rid);
  std::erase_if(menu_bars_, [&](const auto& bar) {
    if (bar.second != rid) return false;
    if (platform::WebWindow* window = host_.window(bar.first)) window->set_menu_bar({});
    return true;
  });
  refresh_menu_bars();
  return true;
}

void Menus::forget_window(const std::string& window_label) {
  std::vector<std::uint32_t> made;
  for (const auto& [rid, node] : nodes_) {
    if (node.window_label == window_label) made.push_back(rid);
  }
  for (std::uint32_t rid : made) close(rid);
  if (menu_bars_.erase(window_label) > 0) {
    if (platform::WebWindow* window = host_.window(window_label)) window->set_menu_bar({});
  }
}

bool Menus::contains(std::uint32_t ancestor, std::uint32_t rid) const {
  if (ancestor == rid) return true;
  const auto found = nodes_.find(ancestor);
  if (found == nodes_.end()) return false;
  return std::any_of(found->second.children.begin(), found->second.children.end(),
                     [&](std::uint32_t child) { return contains(child, rid); });
}

std::optional<std::uint32_t> Menus::find_id(std::uint32_t in, const std::string& id) const {
  for (std::uint32_t child : nodes_.at(in).children) {
    if (nodes_.at(child).id == id) return child;
    if (holds_items(nodes_.at(child).kind)) {
      if (auto deeper = find_id(child, id)) return deeper;
    }
  }
  return std::nullopt;
}

json Menus::describe(std::uint32_t rid) const {
  const Node& node = nodes_.at(rid);
  return json::array({rid, node.id, kind_name(node.kind)});
}

Answer Menus::make(std::string_view caller, const json& args) {
  const json* kind_json = member(args, "kind");
  const auto kind = kind_json != nullptr ? kind_of(*kind_json) : std::nullopt;
  if (!kind) return missing("new", "kind");
  const json* options_json = member(args, "options");
  const json options = options_json != nullptr && options_json->is_object() ? *options_json : json::object();
  Node node;
  node.kind = *kind;
  node.window_label = std::string(caller);
  node.callback = arguments::number(args, "handler").value_or(0);
  node.id = arguments::text(options, "id").value_or("");
  node.text = arguments::text(options, "text").value_or("");
  node.enabled = arguments::flag(options, "enabled").value_or(true);
  node.checked = arguments::flag(options, "checked").value_or(false);
  if (const auto accelerator = arguments::text(options, "accelerator")) {
    if (!gtk_accelerator(*accelerator)) return answer_error("atajo de teclado no válido: " + *accelerator);
    node.accelerator = *accelerator;
  }
  if (node.kind == Kind::predefined) {
    const auto name = arguments::text(options, "item");
    const Predefined* predefined = name ? predefined_named(*name) : nullptr;
    if (predefined == nullptr) {
      return answer_error("elemento predefinido que GTK no ofrece aquí: " +
                          (member(options, "item") != nullptr ? member(options, "item")->dump() : std::string("(ninguno)")));
    }
    node.predefined = std::string(predefined->name);
    if (node.text.empty()) node.text = std::string(predefined->text);
  }
  if (node.kind == Kind::icon && member(options, "icon") != nullptr && !member(options, "icon")->is_null()) {
    const auto icon = arguments::number(options, "icon");
    if (!icon || host_.image(*icon) == nullptr) return answer_error("el icono no es una imagen abierta");
    node.icon = icon;
  }
  const std::uint32_t rid = add(std::move(node));
  if (member(options, "items") != nullptr) {
    const Answer added = arrange("append", nodes_.at(rid), rid, {{"items", *member(options, "items")}});
    if (!added.ok) {
      nodes_.erase(rid);
      return added;
    }
  }
  return answer_ok(json::array({rid, nodes_.at(rid).id}));
}

Answer Menus::make_default(std::string_view caller) {
  const auto item = [&](std::string_view name) {
    return add({.kind = Kind::predefined, .text = std::string(predefined_named(name)->text),
                .predefined = std::string(name), .window_label = std::string(caller)});
  };
  const auto submenu = [&](const char* text, std::vector<std::uint32_t> children) {
    return add({.kind = Kind::submenu, .text = text, .children = std::move(children), .window_label = std::string(caller)});
  };
  const std::uint32_t file = submenu("Archivo", {item("CloseWindow"), item("Quit")});
  const std::uint32_t edit = submenu("Editar", {item("Undo"), item("Redo"), item("Separator"), item("Cut"), item("Copy"),
                                                item("Paste"), item("SelectAll")});
  const std::uint32_t rid = add({.kind = Kind::menu, .children = {file, edit}, .window_label = std::string(caller)});
  return answer_ok(json::array({rid, nodes_.at(rid).id}));
}

Answer Menus::arrange(std::string_view command, Node& parent, std::uint32_t parent_rid, const json& args) {
  if (!holds_items(parent.kind)) return answer_error("solo un menú o un submenú tiene elementos");
  if (command == "items") {
    json list = json::array();
    for (std::uint32_t child : parent.children) list.push_back(describe(child));
    return answer_ok(list);
  }
  if (command == "get") {
    const auto id = arguments::text(args, "id");
    if (!id) return missing(command, "id");
    const auto found = find_id(parent_rid, *id);
    return answer_ok(found ? describe(*found) : json());
  }
  if (command == "remove_at") {
    const auto position = arguments::number(args, "position");
    if (!position) return missing(command, "position");
    if (*position >= parent.children.size()) return answer_ok(nullptr);
    const std::uint32_t removed = parent.children[*position];
    parent.children.erase(parent.children.begin() + *position);
    return answer_ok(describe(removed));
  }
  if (command == "remove") {
    const json* item = member(args, "item");
    const auto rid = item != nullptr ? item_reference(*item) : std::nullopt;
    if (!rid) return missing(command, "item");
    std::erase(parent.children, *rid);
    return answer_ok(nullptr);
  }
  // append, prepend, insert: every item must exist and fit before anything changes.
  const json* items_json = member(args, "items");
  if (items_json == nullptr) return missing(command, "items");
  const json items = items_json->is_array() && !items_json->empty() && items_json->front().is_array()
                         ? *items_json
                         : json::array({*items_json});
  std::vector<std::uint32_t> added;
  for (const json& reference : items) {
    const auto rid = item_reference(reference);
    const auto found = rid ? nodes_.find(*rid) : nodes_.end();
    if (found == nodes_.end()) return answer_error("no hay ningún elemento de menú con ese identificador");
    if (found->second.kind == Kind::menu) return answer_error("un menú no puede ir dentro de otro; usa un submenú");
    if (contains(*rid, parent_rid)) return answer_error("un submenú no puede ir dentro de sí mismo");
    added.push_back(*rid);
  }
  std::size_t position = command == "prepend" ? 0 : parent.children.size();
  if (command == "insert") {
    const auto at = arguments::number(args, "position");
    if (!at) return missing(command, "position");
    position = std::min<std::size_t>(*at, parent.children.size());
  }
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), added.begin(), added.end());
  return answer_ok(nullptr);
}

Answer Menus::run(std::string_view caller, std::string_view command, const json& args) {
  if (command == "new") return make(caller, args);
  if (command == "create_default") return make_default(caller);
  const auto rid = arguments::number(args, "rid");
  const auto found = rid ? nodes_.find(*rid) : nodes_.end();
  if (found == nodes_.end()) return answer_error("no hay ningún menú con ese identificador");
  Node& node = found->second;
  const std::string window_label = arguments::text(args, "window").value_or(std::string(caller));

  Answer answer = answer_error("");
  if (command == "items" || command == "get") return arrange(command, node, *rid, args);
  if (command == "append" || command == "prepend" || command == "insert" || command == "remove" ||
      command == "remove_at") {
    answer = arrange(command, node, *rid, args);
  } else if (command == "popup" || command == "set_as_window_menu") {
    if (node.kind != Kind::menu && node.kind != Kind::submenu) return answer_error("solo se muestra un menú o un submenú");
    platform::WebWindow* window = host_.window(window_label);
    if (window == nullptr) return answer_error("no hay ninguna ventana con la etiqueta " + window_label);
    if (command == "popup") {
      std::optional<platform::Point> at;
      if (const json* point = member(args, "at"); point != nullptr) {
        const json* x = member(*point, "x");
        const json* y = member(*point, "y");
        if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) return missing(command, "at");
        at = platform::Point{static_cast<int>(x->get<double>()), static_cast<int>(y->get<double>())};
      }
      window->popup_menu(entries(node.children, window_label), at);
      return answer_ok(nullptr);
    }
    const auto previous = menu_bars_.find(window_label);
    const json replaced = previous != menu_bars_.end() && nodes_.contains(previous->second)
                              ? json::array({previous->second, nodes_.at(previous->second).id})
                              : json();
    menu_bars_[window_label] = *rid;
    answer = answer_ok(replaced);
  } else if (command == "text") {
    return answer_ok(node.text);
  } else if (command == "set_text") {
    const auto text = arguments::text(args, "text");
    if (!text) return missing(command, "text");
    node.text = *text;
    answer = answer_ok(nullptr);
  } else if (command == "is_enabled") {
    return answer_ok(node.enabled);
  } else if (command == "set_enabled") {
    const auto enabled = arguments::flag(args, "enabled");
    if (!enabled) return missing(command, "enabled");
    node.enabled = *enabled;
    answer = answer_ok(nullptr);
  } else if (command == "is_checked" || command == "set_checked") {
    if (node.kind != Kind::check) return answer_error("solo un elemento de marca está marcado o no");
    if (command == "is_checked") return answer_ok(node.checked);
    const auto checked = arguments::flag(args, "checked");
    if (!checked) return missing(command, "checked");
    node.checked = *checked;
    answer = answer_ok(nullptr);
  } else if (command == "set_accelerator") {
    const json* accelerator = member(args, "accelerator");
    if (accelerator == nullptr || (!accelerator->is_null() && !accelerator->is_string())) {
      return missing(command, "accelerator");
    }
    const std::string text = accelerator->is_null() ? "" : accelerator->get<std::string>();
    if (!text.empty() && !gtk_accelerator(text)) return answer_error("atajo de teclado no válido: " + text);
    node.accelerator = text;
    answer = answer_ok(nullptr);
  } else if (command == "set_icon") {
    if (node.kind != Kind::icon) return answer_error("solo un elemento con icono lleva icono");
    const json* icon = member(args, "icon");
    if (icon == nullptr || icon->is_null()) {
      node.icon.reset();
    } else {
      const auto image = arguments::whole_number(*icon);
      if (!image || host_.image(*image) == nullptr) return answer_error("el icono no es una imagen abierta");
      node.icon = image;
    }
    answer = answer_ok(nullptr);
  } else {
    return answer_error("comando no permitido: plugin:menu|" + std::string(command));
  }
  if (answer.ok) refresh_menu_bars();
  return answer;
}

std::vector<platform::MenuEntry> Menus::entries(const std::vector<std::uint32_t>& rids, const std::string& window) {
  std::vector<platform::MenuEntry> list;
  for (std::uint32_t rid : rids) list.push_back(entry(rid, window));
  return list;
}

platform::MenuEntry Menus::entry(std::uint32_t rid, const std::string& window) {
  const Node& node = nodes_.at(rid);
  platform::MenuEntry out;
  out.text = node.text;
  out.enabled = node.enabled;
  out.checked = node.checked;
  out.accelerator = gtk_accelerator(node.accelerator).value_or("");
  if (node.icon) {
    if (const platform::RgbaImage* image = host_.image(*node.icon)) out.icon = *image;
  }
  switch (node.kind) {
    case Kind::menu:
    case Kind::submenu:
      out.kind = platform::MenuEntry::Kind::submenu;
      out.children = entries(node.children, window);
      break;
    case Kind::check:
      out.kind = platform::MenuEntry::Kind::check;
      out.activate = [this, rid] { activated(rid); };
      break;
    case Kind::predefined: {
      if (node.predefined == "Separator") {
        out.kind = platform::MenuEntry::Kind::separator;
        break;
      }
      const std::string name = node.predefined;
      out.activate = [host = host_, name, window] {
        if (name == "Quit") {
          host.quit();
        } else if (platform::WebWindow* target = host.window(window)) {
          if (name == "CloseWindow") {
            target->close();
          } else {
            target->execute_editing_command(name);
          }
        }
      };
      break;
    }
    default:
      out.activate = [this, rid] { activated(rid); };
  }
  return out;
}

void Menus::activated(std::uint32_t rid) {
  const auto found = nodes_.find(rid);
  if (found == nodes_.end()) return;
  Node& node = found->second;
  if (node.kind == Kind::check) node.checked = !node.checked;
  if (node.callback == 0) return;
  if (platform::WebWindow* page = host_.window(node.window_label)) {
    page->send_to_bridge(json{{"callback", node.callback}, {"payload", node.id}}.dump());
  }
}

void Menus::refresh_menu_bars() {
  for (const auto& [label, rid] : menu_bars_) {
    platform::WebWindow* window = host_.window(label);
    if (window == nullptr || !nodes_.contains(rid)) continue;
    window->set_menu_bar(entries(nodes_.at(rid).children, label));
  }
}

}  // namespace shell::facilities
