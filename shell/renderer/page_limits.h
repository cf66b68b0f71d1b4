/*
 * Compile-time constants for the render steps and the HTTP service around them: sizes, durations
 * and the Spanish texts that callers receive as errors. A prefix such as kWindowFailurePrefix is
 * joined with a specific cause, while a text such as kLoadTimedOut goes out whole. The tests spell
 * several of these numbers and wordings out again, so a change here has to be repeated there.
 */
#pragma once
// The page reader's limits, time-outs and fixed answers.
#include <chrono>
#include <cstddef>
#include <string_view>

namespace shell::renderer {

using namespace std::chrono_literals;

// Longer request bodies are cut to this many bytes; the length alone does not refuse them.
inline constexpr size_t kMaxRenderBody = 16384;
inline constexpr auto kLoadTimeout = 25s;
inline constexpr auto kSettleInterval = 500ms;
// With instant scripts this allows 8 s / 500 ms = 16 polls; slower scripts leave room for fewer.
inline constexpr auto kSettleLimit = 8s;
inline constexpr int kScrollPolls = 4;
// kExtractScript repeats this number as a literal. Both checks let exactly this size through, so
// change the two together.
inline constexpr size_t kMaxHtmlBytes = 8388608;
inline constexpr auto kScreenshotDelay = 400ms;
inline constexpr auto kBridgeTimeout = 10s;
// A process's first web view starts WebKit itself, which takes seconds on a busy machine.
inline constexpr auto kWindowOpenTimeout = 30s;

inline constexpr int kPageWidth = 1280;
inline constexpr int kPageHeight = 900;
inline constexpr std::string_view kPageTitle = "Quillory · lectura web";
inline constexpr std::string_view kPageLabelPrefix = "renderer-";

inline constexpr std::string_view kBadBody = "cuerpo no válido";
inline constexpr std::string_view kUnauthorised = "no autorizado";
inline constexpr std::string_view kNotFound = "no encontrado";
inline constexpr std::string_view kNotReady = "la app aún no está lista";
inline constexpr std::string_view kStartFailurePrefix = "renderizador: ";

inline constexpr std::string_view kBadUrl = "URL no válida";
inline constexpr std::string_view kRefusedUrl = "por seguridad solo se abren direcciones http(s) públicas";
inline constexpr std::string_view kWindowFailurePrefix = "no se pudo abrir la página: ";
inline constexpr std::string_view kLoadTimedOut = "la página tardó demasiado en cargar";
inline constexpr std::string_view kPageTooLarge = "la página es demasiado grande";

inline constexpr std::string_view kNoWebViewPrefix = "WebView no disponible: ";
inline constexpr std::string_view kScriptTimedOut = "el WebView no respondió";
inline constexpr std::string_view kScriptNotRunPrefix = "no se pudo ejecutar el script: ";
inline constexpr std::string_view kScriptErrorPrefix = "error de JavaScript: ";
inline constexpr std::string_view kScriptNotText = "el script no devolvió texto";
inline constexpr std::string_view kCaptureTimedOut = "la captura no respondió";
inline constexpr std::string_view kCaptureFailedPrefix = "no se pudo capturar la página: ";
inline constexpr std::string_view kCaptureNoDataPrefix = "la captura no tiene datos: ";
inline constexpr std::string_view kCaptureEmpty = "la captura llegó vacía";

}  // namespace shell::renderer
