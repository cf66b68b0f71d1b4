#include "facilities/facilities.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace shell::facilities {
namespace {

using nlohmann::json;

// A window that answers from a fixed state and records the toggles.
class FakeWindow final : public platform::WebWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {
    state_.title = "Quillory";
    state_.inner_size = {1280, 820};
    state_.outer_size = {1290, 850};
    state_.inner_position = {40, 60};
    state_.outer_position = {35, 30};
    state_.webview_size = {1280, 820};
    state_.scale_factor = 2;
    state_.visible = state_.enabled = state_.resizable = state_.maximizable = state_.minimizable = true;
    state_.closable = state_.decorated = true;
    state_.theme = "dark";
  }
  const std::string& label() const override { return label_; }
  void add_start_script(const std::string&) override {}
  void on_message(const std::string&, platform::MessageHandler) override {}
  void expose_bridge(const std::string&, platform::BridgeHandler) override {}
  void set_navigation_policy(platform::NavigationPolicy) override {}
  void on_closed(std::function<void()>) override {}
  void on_new_document(std::function<void()>) override {}
  void load(const std::string&) override {}
  std::string uri() const override { return "quillory://app/index.html"; }
  void close() override {}
  platform::WindowState state() const override { return state_; }
  std::optional<platform::MonitorInfo> current_monitor() const override {
    return platform::MonitorInfo{"DP-1", {0, 0}, {2560, 1440}, 2, {0, 64}, {2560, 1376}};
  }
  void toggle_maximize() override { state_.maximized = !state_.maximized; }
  void toggle_devtools() override { ++devtools_toggles; }
  void send_to_bridge(const std::string& text) override { sent.push_back(text); }
  void save_downloads_with_dialog() override {}
  void set_menu_bar(std::vector<platform::MenuEntry> menus) override { menu_bar = std::move(menus); }
  void popup_menu(std::vector<platform::MenuEntry> entries, std::optional<platform::Point> at) override {
    popup = std::move(entries);
    popup_at = at;
  }
  void execute_editing_command(const std::string& command) override { editing.push_back(command); }

  int devtools_toggles = 0;
  std::vector<std::string> sent;
  std::vector<platform::MenuEntry> menu_bar;
  std::vector<platform::MenuEntry> popup;
  std::optional<platform::Point> popup_at;
  std::vector<std::string> editing;

 private:
  std::string label_;
  platform::WindowState state_;
};

// A desktop that records what it was asked to do.
struct Fixture {
  FakeWindow main{"main"};
  std::vector<std::string> opened, revealed, picker_titles;
  std::optional<std::string> folder = "/home/ana/proyecto";
  std::vector<std::pair<std::string, json>> delivered;
  int quits = 0;
  EventHub events{[this](const std::string& window, std::uint32_t callback, json message) {
    delivered.emplace_back(window, json{{"callback", callback}, {"payload", message}});
  }};
  Facilities facilities{desktop(), events};

  Desktop desktop() {
    Desktop d;
    d.product_name = "Quillory";
    d.version = "0.2.1";
    d.identifier = "net.example.quillory";
    d.framework_version = "2.50.6";
    d.window = [this](std::string_view label) -> platform::WebWindow* { return label == "main" ? &main : nullptr; };
    d.window_labels = [] { return std::vector<std::string>{"main"}; };
    d.monitors = [] {
      return std::vector<platform::MonitorInfo>{{"DP-1", {0, 0}, {2560, 1440}, 2, {0, 64}, {2560, 1376}},
                                                {"HDMI-1", {2560, 0}, {1920, 1080}, 1, {2560, 0}, {1920, 1080}}};
    };
    d.primary_monitor = [] { return platform::MonitorInfo{"DP-1", {0, 0}, {2560, 1440}, 2, {0, 64}, {2560, 1376}}; };
    d.monitor_at = [](platform::Point point) -> std::optional<platform::MonitorInfo> {
      if (point.x >= 2560) return platform::MonitorInfo{"HDMI-1", {2560, 0}, {1920, 1080}, 1, {2560, 0}, {1920, 1080}};
      return std::nullopt;
    };
    d.cursor_position = [] { return platform::Point{300, 200}; };
    d.open_url = [this](const std::string& url, std::string*) {
      opened.push_back(url);
      return true;
    };
    d.reveal_item_in_dir = [this](const std::string& path, std::string* error) {
      if (path == "/missing") {
        *error = "no such file: /missing";
        return false;
      }
      revealed.push_back(path);
      return true;
    };
    d.pick_folder = [this](const std::string& title) {
      picker_titles.push_back(title);
      return folder;
    };
    d.decode_image = platform::decode_image;
    d.quit = [this] { ++quits; };
    d.folders.home = "/home/ana";
    d.folders.config = "/home/ana/.config";
    d.folders.identifier = "net.example.quillory";
    d.working_folder = "/home/ana";
    return d;
  }

  Answer run(std::string_view name, const json& args = json::object()) {
    return facilities.run("main", config::CallOrigin::local, name, args);
  }
};

struct Case {
  const char* name;
  std::string args;
  bool ok;
  std::string text;
};

void expect_answers(Fixture& fixture, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    const Answer answer = fixture.run(c.name, json::parse(c.args));
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(answer.text, c.text) << c.name << " " << c.args;
  }
}

TEST(FacilityCommands, TheFourCommandsThePageUses) {
  Fixture f;
  expect_answers(f, {
      {"plugin:app|version", "{}", true, "\"0.2.1\""},
      {"plugin:dialog|open", R"({"options":{"directory":true,"title":"Abrir proyecto"}})", true, "\"/home/ana/proyecto\""},
      {"plugin:dialog|open", R"({"options":{"directory":true,"multiple":true}})", true, "[\"/home/ana/proyecto\"]"},
      {"plugin:dialog|open", R"({"options":{}})", false, "solo se admite elegir carpetas con plugin:dialog|open"},
      {"plugin:dialog|open", R"({"options":{"directory":"yes"}})", false,
       "solo se admite elegir carpetas con plugin:dialog|open"},
      {"plugin:dialog|save", R"({"options":{}})", false, "comando no permitido: plugin:dialog|save"},
      {"plugin:opener|open_url", R"({"url":"mailto:ana@example.org"})", true, "null"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", false,
       "el abridor no permite esta dirección: file:///etc/passwd"},
      {"plugin:opener|open_url", R"({"href":"https://example.org"})", false, "plugin:opener|open_url necesita el texto url"},
      {"plugin:opener|open_path", R"({"path":"/tmp"})", false, "comando no permitido: plugin:opener|open_path"},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/home/ana/doc.docx"})", true, "null"},
      {"plugin:opener|reveal_item_in_dir", R"({"paths":["/home/ana/a.docx"]})", true, "null"},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/missing"})", false, "no such file: /missing"},
      {"plugin:opener|reveal_item_in_dir", "{}", false, "plugin:opener|reveal_item_in_dir necesita la ruta path"},
  });
  EXPECT_EQ(f.opened, std::vector<std::string>{"mailto:ana@example.org"});
  EXPECT_EQ(f.revealed, (std::vector<std::string>{"/home/ana/doc.docx", "/home/ana/a.docx"}));
  EXPECT_EQ(f.picker_titles, (std::vector<std::string>{"Abrir proyecto", "Elegir carpeta"}));
  f.folder.reset();
  EXPECT_EQ(f.run("plugin:dialog|open", json::parse(R"({"options":{"directory":true}})")).text, "null");
}

TEST(FacilityCommands, ApplicationAndPathQueries) {
  Fixture f;
  expect_answers(f, {
      {"plugin:app|name", "{}", true, "\"Quillory\""},
      {"plugin:app|identifier", "{}", true, "\"net.example.quillory\""},
      {"plugin:app|framework_version", "{}", true, "\"2.50.6\""},
      {"plugin:app|bundle_type", "{}", true, "null"},
      {"plugin:app|supports_multiple_windows", "{}", true, "true"},
      {"plugin:path|join", R"({"paths":["/home/ana","a/../b.md"]})", true, "\"/home/ana/b.md\""},
      {"plugin:path|resolve", R"({"paths":["docs","a.docx"]})", true, "\"/home/ana/docs/a.docx\""},
      {"plugin:path|normalize", R"({"path":"a//b/../c"})", true, "\"a/c\""},
      {"plugin:path|is_absolute", R"({"path":"/x"})", true, "true"},
      {"plugin:path|dirname", R"({"path":"/x/y.docx"})", true, "\"/x\""},
      {"plugin:path|extname", R"({"path":"/x/y.docx"})", true, "\"docx\""},
      {"plugin:path|basename", R"({"path":"/x/y.docx","ext":".docx"})", true, "\"y\""},
      {"plugin:path|basename", R"({"path":"/"})", false, "la ruta no tiene nombre de archivo: /"},
      {"plugin:path|resolve_directory", R"({"directory":13,"path":"ajustes.json"})", true,
       "\"/home/ana/.config/net.example.quillory/ajustes.json\""},
      {"plugin:path|resolve_directory", R"({"directory":21})", true, "\"/home/ana\""},
      {"plugin:path|resolve_directory", R"({"directory":"Home"})", false,
       "falta el argumento directory de resolve_directory, o no es válido"},
      {"plugin:path|join", R"({"paths":"a"})", false, "falta el argumento paths de join, o no es válido"},
  });
}

TEST(FacilityCommands, WindowAndWebviewQueriesAnswerForTheCallerOrTheNamedWindow) {
  Fixture f;
  const std::string monitor =
      R"({"name":"DP-1","position":{"x":0,"y":0},"scaleFactor":2.0,"size":{"height":1440,"width":2560},)"
      R"("workArea":{"position":{"x":0,"y":64},"size":{"height":1376,"width":2560}}})";
  expect_answers(f, {
      {"plugin:window|title", "{}", true, "\"Quillory\""},
      {"plugin:window|title", R"({"label":"main"})", true, "\"Quillory\""},
      {"plugin:window|title", R"({"label":"otra"})", false, "no hay ninguna ventana con la etiqueta otra"},
      {"plugin:window|inner_size", "{}", true, R"({"height":820,"width":1280})"},
      {"plugin:window|outer_size", "{}", true, R"({"height":850,"width":1290})"},
      {"plugin:window|inner_position", "{}", true, R"({"x":40,"y":60})"},
      {"plugin:window|outer_position", "{}", true, R"({"x":35,"y":30})"},
      {"plugin:window|scale_factor", "{}", true, "2.0"},
      {"plugin:window|theme", "{}", true, "\"dark\""},
      {"plugin:window|is_decorated", "{}", true, "true"},
      {"plugin:window|is_fullscreen", "{}", true, "false"},
      {"plugin:window|is_maximizable", "{}", true, "true"},
      {"plugin:window|is_always_on_top", "{}", true, "false"},
      {"plugin:window|get_all_windows", "{}", true, R"(["main"])"},
      {"plugin:window|current_monitor", "{}", true, monitor},
      {"plugin:window|primary_monitor", "{}", true, monitor},
      {"plugin:window|monitor_from_point", R"({"x":3000,"y":10})", true,
       R"({"name":"HDMI-1","position":{"x":2560,"y":0},"scaleFactor":1.0,"size":{"height":1080,"width":1920},)"
       R"("workArea":{"position":{"x":2560,"y":0},"size":{"height":1080,"width":1920}}})"},
      {"plugin:window|monitor_from_point", R"({"x":-5,"y":10})", true, "null"},
      {"plugin:window|cursor_position", "{}", true, R"({"x":300,"y":200})"},
      {"plugin:webview|get_all_webviews", "{}", true, R"([{"label":"main","windowLabel":"main"}])"},
      {"plugin:webview|webview_size", "{}", true, R"({"height":820,"width":1280})"},
      {"plugin:webview|webview_position", "{}", true, R"({"x":0,"y":0})"},
  });
  EXPECT_EQ(json::parse(f.run("plugin:window|available_monitors").text).size(), 2u);

  // The two granted changes.
  expect_answers(f, {
      {"plugin:window|internal_toggle_maximize", "{}", true, "null"},
      {"plugin:window|is_maximized", "{}", true, "true"},
      {"plugin:webview|internal_toggle_devtools", "{}", true, "null"},
  });
  EXPECT_EQ(f.main.devtools_toggles, 1);
  // Changing commands outside the grant stay refused.
  expect_answers(f, {
      {"plugin:window|set_title", R"({"value":"x"})", false, "comando no permitido: plugin:window|set_title"},
      {"plugin:window|close", "{}", false, "comando no permitido: plugin:window|close"},
  });
}

TEST(FacilityCommands, EventsBetweenThePageAndTheShell) {
  Fixture f;
  std::vector<json> heard_by_shell;
  f.events.listen_native("documento:guardado", [&](const json& payload) { heard_by_shell.push_back(payload); });
  const Answer listening =
      f.run("plugin:event|listen", json::parse(R"({"event":"documento:guardado","target":{"kind":"Any"},"handler":12})"));
  ASSERT_TRUE(listening.ok) << listening.text;
  expect_answers(f, {
      {"plugin:event|emit", R"({"event":"documento:guardado","payload":{"ruta":"a.docx"}})", true, "null"},
      {"plugin:event|emit_to", R"({"target":"otra","event":"documento:guardado","payload":2})", true, "null"},
      {"plugin:event|emit", R"({"event":"mal nombre"})", false,
       "nombre de evento no válido: solo letras, números, \"-\", \"/\", \":\" y \"_\""},
      {"plugin:event|listen", R"({"event":"x","target":{"kind":"Any"}})", false,
       "falta el argumento handler de listen, o no es válido"},
  });
  const json id = json::parse(listening.text);
  ASSERT_EQ(f.delivered.size(), 2u);
  EXPECT_EQ(f.delivered[0].first, "main");
  EXPECT_EQ(f.delivered[0].second,
            json::parse(R"({"callback":12,"payload":{"event":"documento:guardado","id":)" + id.dump() +
                        R"(,"payload":{"ruta":"a.docx"}}})"));
  EXPECT_EQ(heard_by_shell, (std::vector<json>{{{"ruta", "a.docx"}}, 2}));

  f.run("plugin:event|unlisten", {{"event", "documento:guardado"}, {"eventId", id}});
  f.events.emit("documento:guardado", 3);
  EXPECT_EQ(f.delivered.size(), 2u);

  // A new document numbers its callbacks afresh: the old page's listeners go with it.
  f.run("plugin:event|listen", json::parse(R"({"event":"documento:guardado","target":{"kind":"Any"},"handler":1})"));
  f.facilities.forget_page("main");
  f.events.emit("documento:guardado", 4);
  EXPECT_EQ(f.delivered.size(), 2u);
  EXPECT_EQ(heard_by_shell.size(), 4u) << "the shell's own listeners stay";
}

std::string png_of(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x11223344);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

json byte_list(const std::string& bytes) {
  json list = json::array();
  for (unsigned char byte : bytes) list.push_back(byte);
  return list;
}

TEST(FacilityCommands, ImagesFromPixelsBytesAndFilesUntilClosed) {
  Fixture f;
  const Answer made = f.run("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(made.ok) << made.text;
  const json rid = json::parse(made.text);
  expect_answers(f, {
      {"plugin:image|new", R"({"rgba":[1,2,3],"width":1,"height":1})", false,
       "los bytes RGBA no son ancho × alto × 4: 3"},
      {"plugin:image|new", R"({"rgba":[1,2,3,300],"width":1,"height":1})", false,
       "falta el argumento rgba, width, height de new, o no es válido"},
  });
  const Answer garbage = f.run("plugin:image|from_bytes", json::parse(R"({"bytes":[1,2,3]})"));
  EXPECT_FALSE(garbage.ok);
  EXPECT_TRUE(garbage.text.starts_with("no es una imagen que se pueda leer: ")) << garbage.text;
  EXPECT_EQ(f.run("plugin:image|size", {{"rid", rid}}).text, R"({"height":1,"width":2})");
  EXPECT_EQ(f.run("plugin:image|rgba", {{"rid", rid}}).text, "[1,2,3,4,5,6,7,8]");

  const Answer decoded = f.run("plugin:image|from_bytes", {{"bytes", byte_list(png_of(3, 2))}});
  ASSERT_TRUE(decoded.ok) << decoded.text;
  const json png_rid = json::parse(decoded.text);
  EXPECT_NE(png_rid, rid);
  EXPECT_EQ(f.run("plugin:image|size", {{"rid", png_rid}}).text, R"({"height":2,"width":3})");
  const json pixels = json::parse(f.run("plugin:image|rgba", {{"rid", png_rid}}).text);
  ASSERT_EQ(pixels.size(), 24u);
  EXPECT_EQ(pixels[0], 0x11);
  EXPECT_EQ(pixels[3], 0x44);

  const auto file = std::filesystem::temp_directory_path() / "facilities-test-image.png";
  std::ofstream(file, std::ios::binary) << png_of(5, 4);
  const Answer from_file = f.run("plugin:image|from_path", {{"path", file.string()}});
  std::filesystem::remove(file);
  ASSERT_TRUE(from_file.ok) << from_file.text;
  EXPECT_EQ(f.run("plugin:image|size", {{"rid", json::parse(from_file.text)}}).text, R"({"height":4,"width":5})");
  EXPECT_FALSE(f.run("plugin:image|from_path", {{"path", "/no/such/image.png"}}).ok);

  EXPECT_EQ(f.run("plugin:resources|close", {{"rid", rid}}).text, "null");
  EXPECT_EQ(f.run("plugin:resources|close", {{"rid", rid}}).text, "null") << "closing twice is no error";
  EXPECT_EQ(f.run("plugin:image|size", {{"rid", rid}}).text, "no hay ninguna imagen con ese identificador");
}

// [rid, id] of a new menu or item.
json made(Fixture& f, const char* kind, const json& options, int handler = 0) {
  const Answer answer = f.run("plugin:menu|new", {{"kind", kind}, {"options", options}, {"handler", handler}});
  EXPECT_TRUE(answer.ok) << kind << " " << answer.text;
  return answer.ok ? json::parse(answer.text) : json::array({0, ""});
}

TEST(FacilityCommands, MenusAreMadeArrangedAndShownAsTheWindowsBarOrAPopUp) {
  Fixture f;
  const json save = made(f, "MenuItem", {{"id", "guardar"}, {"text", "Guardar"}, {"accelerator", "CmdOrCtrl+S"}}, 31);
  const json ruler = made(f, "Check", {{"id", "regla"}, {"text", "Regla"}, {"checked", true}}, 32);
  const json copy = made(f, "Predefined", {{"item", "Copy"}});
  const json separator = made(f, "Predefined", {{"item", "Separator"}});
  const json file = made(f, "Submenu", {{"text", "Archivo"}, {"items", {{save[0], "MenuItem"}, {separator[0], "Predefined"}}}});
  const json bar = made(f, "Menu", {{"items", {{file[0], "Submenu"}}}});
  EXPECT_EQ(f.run("plugin:menu|append", {{"rid", file[0]}, {"kind", "Submenu"}, {"items", {{ruler[0], "Check"}}}}).text, "null");
  EXPECT_EQ(f.run("plugin:menu|insert", {{"rid", file[0]}, {"kind", "Submenu"}, {"items", {{copy[0], "Predefined"}}}, {"position", 1}}).text,
            "null");
  EXPECT_EQ(json::parse(f.run("plugin:menu|items", {{"rid", file[0]}, {"kind", "Submenu"}}).text),
            json::array({{save[0], "guardar", "MenuItem"},
                         {copy[0], copy[1], "Predefined"},
                         {separator[0], separator[1], "Predefined"},
                         {ruler[0], "regla", "Check"}}));
  EXPECT_EQ(json::parse(f.run("plugin:menu|get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "regla"}}).text),
            json::array({ruler[0], "regla", "Check"}));

  // The bar: one submenu with the items as GTK is given them.
  EXPECT_EQ(f.run("plugin:menu|set_as_window_menu", {{"rid", bar[0]}, {"kind", "Menu"}}).text, "null");
  ASSERT_EQ(f.main.menu_bar.size(), 1u);
  const platform::MenuEntry& shown = f.main.menu_bar[0];
  EXPECT_EQ(shown.kind, platform::MenuEntry::Kind::submenu);
  EXPECT_EQ(shown.text, "Archivo");
  ASSERT_EQ(shown.children.size(), 4u);
  EXPECT_EQ(shown.children[0].text, "Guardar");
  EXPECT_EQ(shown.children[0].accelerator, "<Control>s");
  EXPECT_EQ(shown.children[1].text, "Copiar");
  EXPECT_EQ(shown.children[2].kind, platform::MenuEntry::Kind::separator);
  EXPECT_EQ(shown.children[3].kind, platform::MenuEntry::Kind::check);
  EXPECT_TRUE(shown.children[3].checked);

  // Activations: the page hears the item's id; a check item changes its mark; a
  // predefined item acts on the web view.
  shown.children[0].activate();
  shown.children[3].activate();
  shown.children[1].activate();
  EXPECT_EQ(f.main.sent, (std::vector<std::string>{R"({"callback":31,"payload":"guardar"})", R"({"callback":32,"payload":"regla"})"}));
  EXPECT_EQ(f.run("plugin:menu|is_checked", {{"rid", ruler[0]}, {"kind", "Check"}}).text, "false");
  EXPECT_EQ(f.main.editing, std::vector<std::string>{"Copy"});

  // A change redraws the bar; removing and closing take items out.
  f.run("plugin:menu|set_text", {{"rid", save[0]}, {"kind", "MenuItem"}, {"text", "Guardar todo"}});
  f.run("plugin:menu|set_enabled", {{"rid", save[0]}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(f.main.menu_bar[0].children[0].text, "Guardar todo");
  EXPECT_FALSE(f.main.menu_bar[0].children[0].enabled);
  EXPECT_EQ(json::parse(f.run("plugin:menu|remove_at", {{"rid", file[0]}, {"kind", "Submenu"}, {"position", 2}}).text),
            json::array({separator[0], separator[1], "Predefined"}));
  f.run("plugin:resources|close", {{"rid", copy[0]}});
  EXPECT_EQ(f.main.menu_bar[0].children.size(), 2u);

  // A new document in the window: the old page's menus and its bar go.
  Fixture reloaded;
  const json item = made(reloaded, "MenuItem", {{"text", "Uno"}}, 5);
  const json menu = made(reloaded, "Menu", {{"items", {{item[0], "MenuItem"}}}});
  const json sub = made(reloaded, "Submenu", {{"text", "Dos"}, {"items", {{item[0], "MenuItem"}}}});
  reloaded.run("plugin:menu|append", {{"rid", menu[0]}, {"items", {{sub[0], "Submenu"}}}});
  reloaded.run("plugin:menu|set_as_window_menu", {{"rid", menu[0]}});
  ASSERT_EQ(reloaded.main.menu_bar.size(), 2u);
  reloaded.facilities.forget_page("main");
  EXPECT_TRUE(reloaded.main.menu_bar.empty());
  EXPECT_EQ(reloaded.run("plugin:menu|text", {{"rid", item[0]}}).text, "no hay ningún menú con ese identificador");

  // A pop-up at a point of the page.
  EXPECT_EQ(f.run("plugin:menu|popup", {{"rid", file[0]}, {"kind", "Submenu"}, {"at", {{"x", 12}, {"y", 40}}}}).text, "null");
  ASSERT_EQ(f.main.popup.size(), 2u);
  ASSERT_TRUE(f.main.popup_at);
  EXPECT_EQ(f.main.popup_at->y, 40);

  // What cannot be: a menu inside a menu, a submenu inside itself, bad shortcuts and
  // predefined items GTK does not offer here.
  expect_answers(f, {
      {"plugin:menu|new", R"({"kind":"MenuItem","options":{"text":"x","accelerator":"Ctrl+Shift"}})", false,
       "atajo de teclado no válido: Ctrl+Shift"},
      {"plugin:menu|new", R"({"kind":"Predefined","options":{"item":"Services"}})", false,
       "elemento predefinido que GTK no ofrece aquí: \"Services\""},
      {"plugin:menu|new", R"({"kind":"Tray"})", false, "falta el argumento kind de new, o no es válido"},
      {"plugin:menu|is_checked", "{\"rid\":" + save[0].dump() + "}", false, "solo un elemento de marca está marcado o no"},
      {"plugin:menu|append", "{\"rid\":" + file[0].dump() + ",\"items\":[[" + bar[0].dump() + ",\"Menu\"]]}", false,
       "un menú no puede ir dentro de otro; usa un submenú"},
      {"plugin:menu|append", "{\"rid\":" + file[0].dump() + ",\"items\":[[" + file[0].dump() + ",\"Submenu\"]]}", false,
       "un submenú no puede ir dentro de sí mismo"},
      {"plugin:menu|text", R"({"rid":9999})", false, "no hay ningún menú con ese identificador"},
  });
}

TEST(FacilityCommands, TheDefaultMenuEditsThePageAndEndsTheApplication) {
  Fixture f;
  const Answer made_default = f.run("plugin:menu|create_default");
  ASSERT_TRUE(made_default.ok) << made_default.text;
  const json menu = json::parse(made_default.text);
  f.run("plugin:menu|set_as_window_menu", {{"rid", menu[0]}, {"kind", "Menu"}, {"window", "main"}});
  ASSERT_EQ(f.main.menu_bar.size(), 2u);
  EXPECT_EQ(f.main.menu_bar[0].text, "Archivo");
  EXPECT_EQ(f.main.menu_bar[1].text, "Editar");
  std::vector<std::string> edit_texts;
  for (const auto& item : f.main.menu_bar[1].children) edit_texts.push_back(item.text);
  EXPECT_EQ(edit_texts, (std::vector<std::string>{"Deshacer", "Rehacer", "", "Cortar", "Copiar", "Pegar", "Seleccionar todo"}));
  f.main.menu_bar[1].children[6].activate();
  f.main.menu_bar[0].children[1].activate();
  EXPECT_EQ(f.main.editing, std::vector<std::string>{"SelectAll"});
  EXPECT_EQ(f.quits, 1);
}

TEST(MenuShortcuts, WrittenAsGtkReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+S", "<Control>s"},       {"Ctrl+Shift+Z", "<Control><Shift>z"}, {"Alt+F4", "<Alt>F4"},
      {"Super+Enter", "<Super>Return"},    {"F11", "F11"},                        {"CommandOrControl+Plus", "<Control>plus"},
      {"Shift+ArrowUp", "<Shift>Up"},
  };
  for (const auto& [page, gtk] : cases) EXPECT_EQ(gtk_accelerator(page), gtk) << page;
  for (const char* bad : {"", "Ctrl+", "Ctrl", "S+Ctrl", "Ctrl+Hyper+S", "F25", "Ctrl++"}) EXPECT_FALSE(gtk_accelerator(bad)) << bad;
}

TEST(FacilityCommands, EveryGrantedCommandRunsOrIsLeftOutWithAReason) {
  Fixture f;
  std::set<std::string> left_out;
  for (const LeftOut& item : left_out_commands()) {
    EXPECT_TRUE(config::is_facility_command_allowed("main", config::CallOrigin::local, item.name)) << item.name;
    EXPECT_FALSE(item.reason.empty()) << item.name;
    left_out.insert(std::string(item.name));
  }
  for (const auto& grant : config::facility_grant()) {
    const std::string name = "plugin:" + std::string(grant.facility) + "|" + std::string(grant.command);
    // Arguments enough for any command to get past its own checks or fail on them.
    const Answer answer = f.run(name, json::object());
    if (left_out.contains(name)) {
      EXPECT_EQ(answer.text, config::not_allowed_message(name)) << name;
    } else {
      EXPECT_NE(answer.text, config::not_allowed_message(name)) << name;
    }
  }
}

TEST(FacilityCommands, ReaderWindowsAndOtherPagesRunNothing) {
  Fixture f;
  for (const auto& grant : config::facility_grant()) {
    const std::string name = "plugin:" + std::string(grant.facility) + "|" + std::string(grant.command);
    for (const auto& [window, origin] : {std::pair{"renderer-1", config::CallOrigin::remote},
                                        std::pair{"main", config::CallOrigin::remote}}) {
      const Answer answer =
          f.facilities.run(window, origin, name, json::parse(R"({"url":"https://example.org","path":"/x"})"));
      EXPECT_FALSE(answer.ok) << name;
      EXPECT_EQ(answer.text, "comando no permitido: " + name);
    }
  }
  EXPECT_TRUE(f.opened.empty());
  EXPECT_TRUE(f.revealed.empty());
  EXPECT_TRUE(f.picker_titles.empty());
  EXPECT_EQ(f.main.devtools_toggles, 0);
}

}  // namespace
}  // namespace shell::facilities
