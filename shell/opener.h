#pragma once
// Opens addresses with the desktop's default handler and reveals files, for the page.
#include <string>
#include <string_view>

namespace shell {

// Only addresses in the opener's scope (mailto:, tel:, http://, https://) are opened.
bool open_url(const std::string& url, std::string* error);
bool reveal_item_in_dir(const std::string& path, std::string* error);

}  // namespace shell
