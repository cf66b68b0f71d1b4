#include "testing/test_input_method.h"

#include <gdk/gdkkeysyms.h>

namespace {

struct TestInputMethod {
  WebKitInputMethodContext parent;
  GString* typed;
  gchar* commit_text;
  gboolean composing;
};

struct TestInputMethodClass {
  WebKitInputMethodContextClass parent_class;
};

G_DEFINE_TYPE(TestInputMethod, test_input_method, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

TestInputMethod* self_of(WebKitInputMethodContext* context) { return reinterpret_cast<TestInputMethod*>(context); }

void end_composition(TestInputMethod* self) {
  g_string_truncate(self->typed, 0);
  self->composing = FALSE;
  g_signal_emit_by_name(self, "preedit-changed");
  g_signal_emit_by_name(self, "preedit-finished");
}

gboolean filter_key_event(WebKitInputMethodContext* context, GdkEventKey* event) {
  TestInputMethod* self = self_of(context);
  // Releases of the keys it took stay with it.
  if (event->type != GDK_KEY_PRESS) return self->composing;
  if (self->composing && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)) {
    g_signal_emit_by_name(self, "committed", self->commit_text);
    end_composition(self);
    return TRUE;
  }
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (c == 0 || !g_unichar_isalpha(c) || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  if (!self->composing) {
    self->composing = TRUE;
    g_signal_emit_by_name(self, "preedit-started");
  }
  g_string_append_unichar(self->typed, c);
  g_signal_emit_by_name(self, "preedit-changed");
  return TRUE;
}

void get_preedit(WebKitInputMethodContext* context, gchar** text, GList** underlines, guint* cursor_offset) {
  TestInputMethod* self = self_of(context);
  if (text != nullptr) *text = g_strdup(self->typed->str);
  if (underlines != nullptr) *underlines = nullptr;
  if (cursor_offset != nullptr) *cursor_offset = static_cast<guint>(g_utf8_strlen(self->typed->str, -1));
}

void reset(WebKitInputMethodContext* context) {
  TestInputMethod* self = self_of(context);
  if (self->composing) end_composition(self);
}

void notify_focus(WebKitInputMethodContext*) {}
void notify_cursor_area(WebKitInputMethodContext*, int, int, int, int) {}
void notify_surrounding(WebKitInputMethodContext*, const gchar*, guint, guint, guint) {}
void set_enable_preedit(WebKitInputMethodContext*, gboolean) {}

void finalize(GObject* object) {
  auto* self = reinterpret_cast<TestInputMethod*>(object);
  g_string_free(self->typed, TRUE);
  g_free(self->commit_text);
  G_OBJECT_CLASS(test_input_method_parent_class)->finalize(object);
}

void test_input_method_init(TestInputMethod* self) {
  self->typed = g_string_new(nullptr);
  self->commit_text = nullptr;
  self->composing = FALSE;
}

void test_input_method_class_init(TestInputMethodClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  auto* context_class = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  context_class->filter_key_event = filter_key_event;
  context_class->get_preedit = get_preedit;
  context_class->reset = reset;
  context_class->notify_focus_in = notify_focus;
  context_class->notify_focus_out = notify_focus;
  context_class->notify_cursor_area = notify_cursor_area;
  context_class->notify_surrounding = notify_surrounding;
  context_class->set_enable_preedit = set_enable_preedit;
}

}  // namespace

namespace shell::testing {

void use_test_input_method(WebKitWebView* view, const std::string& commit_text) {
  auto* method = static_cast<TestInputMethod*>(g_object_new(test_input_method_get_type(), nullptr));
  method->commit_text = g_strdup(commit_text.c_str());
  webkit_web_view_set_input_method_context(view, WEBKIT_INPUT_METHOD_CONTEXT(method));
  g_object_unref(method);
}

}  // namespace shell::testing
