/*
 * Moves file contents between a project folder and Google Drive and keeps one link per project
 * path in the service settings. Each operation opens the project, resolves the path, transfers the
 * bytes through DriveClient and, except when pushing a copy, ends by saving the link with the
 * Drive version and the digest of those bytes. Push compares the stored version with Drive's
 * current one, and pull compares the stored digest with the local file; a difference stops either
 * with a 409 unless force is set. The link is saved last, so a failed transfer leaves the old
 * record in place.
 */
#include "google/drive_sync.h"

#include <openssl/sha.h>

#include "core/api_error.h"
#include "files/project_files.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

std::string links_key(const std::string& project_id) { return "google.links." + project_id; }

// Where a Drive file lands in the project, by its type; nullopt for types we do not take.
std::optional<std::pair<std::string, std::string>> landing(const std::string& name, const std::string& mime) {
  // The Drive name becomes a single path segment: "a/b.pdf" turns into "a-b.pdf", and a leading
  // dot gets a prefix, so ".x.md" becomes "archivo.x.md" and does not end up hidden.
  std::string base = name;
  for (char& c : base) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '-';
  }
  if (base.empty() || base == "." || base == ".." || base.front() == '.') base = "archivo" + base;
  auto ext = [&](const char* e) {
    return base.size() >= std::string_view(e).size() && base.compare(base.size() - std::string_view(e).size(),
                                                                       std::string_view(e).size(), e) == 0;
  };
  if (mime == kGoogleDocMime) return std::pair<std::string, std::string>{"documentos", base + ".docx"};
  // The extension is a second chance for files that Drive holds under a generic type; the exact
  // Google Doc type was handled before, since its name needs .docx added.
  if (mime == kDocxMime || ext(".docx")) return std::pair<std::string, std::string>{"documentos", base};
  if (mime == "application/pdf" || ext(".pdf")) return std::pair<std::string, std::string>{"documentos", base};
  if (mime == "text/markdown" || ext(".md")) return std::pair<std::string, std::string>{"contexto", base};
  if (mime.rfind("image/", 0) == 0) return std::pair<std::string, std::string>{"imagenes", base};
  return std::nullopt;
}

fs::path free_path(const fs::path& wanted) {
  std::error_code ec;
  if (!fs::exists(wanted, ec)) return wanted;
  const std::string stem = wanted.stem().string();
  const std::string ext = wanted.extension().string();
  // Numbering starts at 2 because the plain name counts as the first copy: with nota.md taken, the
  // next is "nota (2).md". After 9999 it gives up with a conflict.
  for (int copy = 2; copy < 10000; ++copy) {
    fs::path candidate = wanted.parent_path() / (stem + " (" + std::to_string(copy) + ")" + ext);
    if (!fs::exists(candidate, ec)) return candidate;
  }
  throw conflict("Ya hay demasiados archivos con ese nombre.");
}

// Drive's version counter, however it arrives.
std::string version_text(const Json& file) {
  // Both 7 and "7" come out as the text 7, so the comparison in push does not depend on the JSON
  // type. A missing or null version gives an empty text.
  const auto it = file.find("version");
  if (it == file.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Absent and null mean false, but any other non-boolean, such as the text "true", is refused
// rather than guessed at.
bool flag(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw bad_request(std::string("\"") + key + "\" debe ser verdadero o falso.");
  return it->get<bool>();
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half of the byte first, then the low half: 0xAF gives "af", and the 32 bytes give 64
    // characters.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Json DriveSync::stored_links(const std::string& project_id) {
  // A project without links, or a stored value that is not an object, reads as an empty map, so
  // callers can search and extend the result directly.
  Json links = state_.settings().get(links_key(project_id)).value_or(Json::object());
  return links.is_object() ? links : Json::object();
}

void DriveSync::save_link(const std::string& project_id, const std::string& path, const Json& file,
                          const std::string& bytes) {
  // All links of a project live in one settings value, so the whole map is read, one entry
  // replaced and the map written back. Saving a path again overwrites its earlier link.
  Json links = stored_links(project_id);
  links[path] = {{"id", file["id"]},
                 {"name", file.value("name", "")},
                 {"mimeType", file.value("mimeType", "")},
                 {"webViewLink", file.value("webViewLink", "")},
                 {"version", version_text(file)},
                 {"hash", sha256_hex(bytes)}};
  state_.settings().set(links_key(project_id), links);
}

Json DriveSync::require_link(const std::string& project_id, const std::string& path) {
  const Json links = stored_links(project_id);
  const auto it = links.find(path);
  if (it == links.end()) throw not_found("Este archivo no está vinculado con Google Drive.");
  return *it;
}

Json DriveSync::links(const std::string& project_id) {
  state_.require_project(project_id);
  Json list = Json::array();
  const Json stored = stored_links(project_id);
  for (const auto& [path, link] : stored.items()) {
    // The Drive id, version and digest are left out of the answer.
    list.push_back({{"path", path}, {"name", link["name"]}, {"mimeType", link["mimeType"]}, {"webViewLink", link["webViewLink"]}});
  }
  return {{"links", list}};
}

Json DriveSync::import(const std::string& project_id, const Json& body) {
  const OpenProject project = state_.open_project(project_id);
  const auto ids = body.find("fileIds");
  if (ids == body.end() || !ids->is_array() || ids->empty() || ids->size() > 100) {
    throw bad_request("\"fileIds\" debe ser una lista de archivos de Drive.");
  }
  std::optional<std::string> folder;
  if (body.contains("folder") && !body["folder"].is_null()) folder = require_string(body, "folder");
  Json files = Json::array();
  Json skipped = Json::array();
  for (const Json& id : *ids) {
    if (!id.is_string() || !is_drive_id(id.get<std::string>())) throw bad_request("Identificador de Drive no válido.");
    const Json meta = drive_.metadata(id);
    const std::string name = meta.value("name", "");
    const auto place = landing(name, meta.value("mimeType", ""));
    // An unsupported type is reported and the loop goes on, so one such file does not stop the
    // rest of the list. This is decided before the download.
    if (!place) {
      skipped.push_back({{"name", name}, {"reason", "Este tipo de archivo no se puede traer al proyecto."}});
      continue;
    }
    const std::string bytes = drive_.download(id, meta.value("mimeType", ""));
    // A folder named in the request takes the place of the one chosen by type; the file name still
    // comes from landing.
    const fs::path dir = folder ? project.paths.resolve(*folder) : project.paths.resolve_folder(place->first);
    validate_segment(place->second);
    const fs::path target = free_path(dir / place->second);
    write_project_file(project.paths, target, bytes);
    const std::string relative = project.paths.relative_text(target);
    // The link is keyed by the final path, after any renaming by free_path. The metadata was read
    // before the download, so a change in Drive between the two leaves an older version recorded
    // and the next push notices it.
    save_link(project_id, relative, meta, bytes);
    files.push_back({{"path", relative}});
  }
  return {{"files", files}, {"skipped", skipped}};
}

Json DriveSync::push(const std::string& project_id, const Json& body) {
  const OpenProject project = state_.open_project(project_id);
  const std::string path = require_string(body, "path");
  const std::string mode = body.value("mode", std::string("update"));
  if (mode != "update" && mode != "copy") throw bad_request("\"mode\" debe ser \"update\" o \"copy\".");
  const bool force = flag(body, "force");
  const fs::path file = project.paths.resolve(path);
  // Links are stored under the resolver's relative text, so the lookup uses that form instead of
  // the path as the caller wrote it.
  const std::string relative = project.paths.relative_text(file);
  const Json link = require_link(project_id, relative);
  const std::string bytes = read_project_file(file);
  // A Google Doc is held in the project as .docx, so its bytes are sent with that type even though
  // the link's mimeType names a Google Doc.
  const std::string upload_type = link["mimeType"] == kGoogleDocMime ? kDocxMime : content_type_for(file);
  // A copy leaves the linked Drive file alone, so it needs no version check, and the link keeps
  // pointing at the original.
  if (mode == "copy") {
    const Json remote = drive_.metadata(link["id"]);
    Json meta = {{"name", link["name"].get<std::string>() + " (copia)"}, {"mimeType", link["mimeType"]}};
    if (remote.contains("parents")) meta["parents"] = remote["parents"];
    const Json created = drive_.create(meta, bytes, upload_type);
    return {{"link", created.value("webViewLink", "")}};
  }
  const Json remote = drive_.metadata(link["id"]);
  // If the link says 7 and Drive now says 9, someone changed the file there and the push stops
  // before replacing anything.
  if (!force && version_text(remote) != link["version"].get<std::string>()) {
    throw ApiError(409, "El archivo cambió en Google Drive desde que lo trajiste.", "remote_changed");
  }
  const Json updated = drive_.replace_content(link["id"], bytes, upload_type);
  // Replacing the content moves Drive's version on; recording the one from this reply keeps the
  // next push from taking our own upload for a remote change.
  save_link(project_id, relative, updated, bytes);
  return {{"link", updated.value("webViewLink", link["webViewLink"].get<std::string>())}};
}

Json DriveSync::pull(const std::string& project_id, const Json& body) {
  const OpenProject project = state_.open_project(project_id);
  const fs::path file = project.paths.resolve(require_string(body, "path"));
  const std::string relative = project.paths.relative_text(file);
  const Json link = require_link(project_id, relative);
  const bool force = flag(body, "force");
  std::string local;
  std::error_code ec;
  if (fs::exists(file, ec)) local = read_project_file(file);
  // The digest is of the bytes last transferred, so a difference means local edits that the pull
  // would overwrite.
  if (!force && sha256_hex(local) != link["hash"].get<std::string>()) {
    throw ApiError(409, "La copia del proyecto tiene cambios que no están en Drive.", "local_changed");
  }
  const Json remote = drive_.metadata(link["id"]);
  const std::string bytes = drive_.download(link["id"], remote.value("mimeType", ""));
  const bool changed = bytes != local;
  // Equal bytes are not written again, which leaves the file's modification time alone. The link
  // is still saved, because the Drive version may have moved without a change in content.
  if (changed) write_project_file(project.paths, file, bytes);
  save_link(project_id, relative, remote, bytes);
  return {{"changed", changed}};
}

Json DriveSync::export_document(const std::string& project_id, const Json& body) {
  const OpenProject project = state_.open_project(project_id);
  const fs::path file = project.paths.resolve(require_string(body, "path"));
  if (file.extension() != ".docx") throw bad_request("Solo los documentos .docx se exportan como Google Doc.");
  const std::string bytes = read_project_file(file);
  // The metadata names the type Drive should store, while create receives the type of the bytes
  // sent; the mismatch is what makes Drive convert the .docx. For informe.docx the new document is
  // called "informe".
  Json meta = {{"name", file.stem().string()}, {"mimeType", kGoogleDocMime}};
  if (body.contains("folderId") && !body["folderId"].is_null()) {
    const std::string folder = require_string(body, "folderId");
    if (!is_drive_id(folder)) throw bad_request("Identificador de carpeta de Drive no válido.");
    meta["parents"] = Json::array({folder});
  }
  const Json created = drive_.create(meta, bytes, kDocxMime);
  // From here on the project file is linked to the new Google Doc, replacing any earlier link for
  // that path, so push and pull work with the exported document.
  save_link(project_id, project.paths.relative_text(file), created, bytes);
  return {{"link", created.value("webViewLink", "")}};
}

}  // namespace quillory::backend
