// Measurements taken inside the editor harness page (`?editor`), so that the same code runs
// in headless Chromium and in a WebKitGTK view: each function is passed to the page whole
// (`page.evaluate(fn, arg)`, or `(${fn})(arg)` as a script) and must not close over anything.

/**
 * Opens the document at `url` in the harness's editor and follows it until it settles:
 * time to the first page painted, the layout calls made (full or incremental, with their
 * start and duration), the measure callbacks and the canvas measureText calls.
 */
export async function probeOpen({ url, quietMs = 6500 }) {
  await window.harness.ready;
  const editor = window.harness.editor;
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  const layouts = [];
  let callbacks = 0;
  let measureMs = 0;
  let measureTexts = 0;
  let started = 0;
  const proto = window.harness.DocxSession.prototype;
  // Every other engine call of the open, with its start and duration.
  const calls = [];
  const wrapped = {};
  for (const name of ['get_document_elements_json', 'header_footer_paragraphs_json', 'caret_box', 'selection_rects_range']) {
    const original = proto[name];
    if (typeof original !== 'function') continue;
    wrapped[name] = original;
    proto[name] = function (...args) {
      const at = performance.now();
      try {
        return original.apply(this, args);
      } finally {
        calls.push({ name, at: at - started, ms: performance.now() - at });
      }
    };
  }
  // Both layout calls: the whole document, and the first pages or the next slice of it.
  const layoutCalls = {};
  for (const name of ['compute_canvas_layout_json', 'compute_canvas_layout_pages_json']) {
    const layout = proto[name];
    if (typeof layout !== 'function') continue;
    layoutCalls[name] = layout;
    proto[name] = function (watermark, opacity, measure, incremental, ...rest) {
      const counted =
        typeof measure === 'function'
          ? (...args) => {
              callbacks += 1;
              const at = performance.now();
              try {
                return measure(...args);
              } finally {
                measureMs += performance.now() - at;
              }
            }
          : measure;
      const at = performance.now();
      try {
        return layout.call(this, watermark, opacity, counted, incremental, ...rest);
      } finally {
        layouts.push({ full: !incremental, at: at - started, ms: performance.now() - at });
      }
    };
  }
  const context = CanvasRenderingContext2D.prototype;
  const measureText = context.measureText;
  context.measureText = function (text) {
    measureTexts += 1;
    return measureText.call(this, text);
  };
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const painted = (number) => (document.querySelector(`canvas.docx-editor-canvas[data-page-num="${number}"]`)?.width ?? 0) > 0;
  try {
    started = performance.now();
    await editor.open(bytes, { fileName: url.split('/').pop() });
    const openMs = performance.now() - started;
    while (!painted(1)) await frame();
    await frame();
    const firstPageMs = performance.now() - started;
    const firstCallbacks = callbacks;
    // Late faces relayout within the font checks (the last at 6 s).
    await document.fonts.ready;
    let quietSince = performance.now();
    let seen = layouts.length;
    while (performance.now() - quietSince < quietMs) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      if (layouts.length !== seen) {
        seen = layouts.length;
        quietSince = performance.now();
      }
    }
    const last = layouts[layouts.length - 1];
    return {
      pages: editor.stats()?.page_count ?? 0,
      openMs,
      firstPageMs,
      settledMs: last ? Math.max(firstPageMs, last.at + last.ms) : firstPageMs,
      layouts,
      fullLayouts: layouts.filter((entry) => entry.full).length,
      firstCallbacks,
      callbacks,
      measureMs,
      measureTexts,
      calls,
    };
  } finally {
    Object.assign(proto, wrapped);
    Object.assign(proto, layoutCalls);
    context.measureText = measureText;
  }
}

/** Exports the open document as PDF; the time and the file as base64. */
export async function probePdf() {
  const editor = window.harness.editor;
  const started = performance.now();
  const bytes = await editor.exportPdf();
  const ms = performance.now() - started;
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return { ms, pdf: btoa(binary) };
}
