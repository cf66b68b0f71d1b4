#pragma once
// A stand-in input method for window tests: letters typed go into a composition, and Enter
// commits it as the given text, as an input method that converts what was typed does. The
// web view then sends its own events for it, in its own order.
#include <webkit2/webkit2.h>

#include <string>

namespace shell::testing {

// Gives the view an input method whose Enter commits `commit_text`.
void use_test_input_method(WebKitWebView* view, const std::string& commit_text);

}  // namespace shell::testing
