#pragma once
// Seams for tests that drive the desktop's own dialogs. The application never calls these:
// with no hook set, a person answers every dialog.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell::platform::test_hooks {

// What a save dialog showed when it opened.
struct SaveDialogSeen {
  std::string title;
  std::string suggested_name;
  std::string folder;
  std::string filter_name;
  std::vector<std::string> filter_patterns;
  bool confirms_replace = false;  // asks before replacing an existing file
  bool replace_refused = false;   // asked again: the previous reply named an existing file and said no
};

struct SaveDialogReply {
  std::optional<std::string> path;  // nothing: the dialog is cancelled
  // The answer to the dialog's own question when the file exists; false keeps the dialog
  // open and the hook is asked again.
  bool replace = false;
};

// From now on save dialogs are answered by this function once they are on the screen (an
// empty function gives them back to people).
void answer_save_dialogs(std::function<SaveDialogReply(const SaveDialogSeen& seen)> answer);

}  // namespace shell::platform::test_hooks
