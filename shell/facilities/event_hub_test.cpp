#include "facilities/event_hub.h"

#include <gtest/gtest.h>

#include <vector>

namespace shell::facilities {
namespace {

using nlohmann::json;

struct Delivery {
  std::string window;
  std::uint32_t callback;
  json message;
  bool operator==(const Delivery&) const = default;
};

TEST(EventTarget, ReadsThePagesFormsAndMatchesByLabel) {
  const auto any = EventTarget::from_json(json());
  const auto main = EventTarget::from_json(json::parse(R"({"kind":"Window","label":"main"})"));
  const auto main_view = EventTarget::from_json(json::parse(R"({"kind":"WebviewWindow","label":"main"})"));
  const auto other = EventTarget::from_json("other");
  const auto app = EventTarget::from_json(json::parse(R"({"kind":"App"})"));
  ASSERT_TRUE(any && main && main_view && other && app);
  EXPECT_EQ(other->kind, EventTarget::Kind::any_label);
  EXPECT_TRUE(any->matches(*main));
  EXPECT_TRUE(main->matches(*any));
  EXPECT_TRUE(main->matches(*main_view)) << "a window and its web view share the label";
  EXPECT_FALSE(main->matches(*other));
  EXPECT_FALSE(main->matches(*app));
  EXPECT_TRUE(app->matches(*app));
  for (const char* bad : {R"({"kind":"Window"})", R"({"kind":"Tray","label":"x"})", "42", R"({"label":"main"})"}) {
    EXPECT_FALSE(EventTarget::from_json(json::parse(bad))) << bad;
  }
}

TEST(EventNames, LettersDigitsAndFourMarksOnly) {
  for (const char* name : {"guardado", "doc:abierto", "a/b-c_d", "X9"}) EXPECT_TRUE(is_valid_event_name(name)) << name;
  for (const char* name : {"", "con espacio", "a.b", "ñ", "<script>"}) EXPECT_FALSE(is_valid_event_name(name)) << name;
}

TEST(EventHub, DeliversToTheListenersTheTargetMatchesUntilTheyStop) {
  std::vector<Delivery> delivered;
  EventHub hub([&](const std::string& window, std::uint32_t callback, json message) {
    delivered.push_back({window, callback, std::move(message)});
  });
  std::vector<json> heard_by_shell;
  hub.listen_native("guardado", [&](const json& payload) { heard_by_shell.push_back(payload); });
  const auto everyone = hub.listen("main", "guardado", EventTarget{}, 7);
  const auto only_main = hub.listen("main", "guardado", {EventTarget::Kind::window, "main"}, 8);
  hub.listen("main", "otro", EventTarget{}, 9);

  hub.emit("guardado", {{"ruta", "a.docx"}});
  EXPECT_EQ(delivered, (std::vector<Delivery>{
                           {"main", 7, {{"event", "guardado"}, {"id", everyone}, {"payload", {{"ruta", "a.docx"}}}}},
                           {"main", 8, {{"event", "guardado"}, {"id", only_main}, {"payload", {{"ruta", "a.docx"}}}}},
                       }));
  delivered.clear();
  hub.emit_to({EventTarget::Kind::any_label, "settings"}, "guardado", 1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].callback, 7u);

  EXPECT_FALSE(hub.unlisten("otro", everyone)) << "the id belongs to another event";
  EXPECT_TRUE(hub.unlisten("guardado", everyone));
  delivered.clear();
  hub.emit("guardado", nullptr);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].callback, 8u);
  EXPECT_EQ(heard_by_shell, (std::vector<json>{{{"ruta", "a.docx"}}, 1, nullptr}));

  hub.forget_window("main");
  delivered.clear();
  hub.emit("guardado", 2);
  hub.emit("otro", 2);
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace shell::facilities
