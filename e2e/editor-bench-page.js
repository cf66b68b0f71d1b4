// The in-page half of e2e/editor.bench.mjs. It runs at document start in the editor's
// harness page (docx-editor/harness.html?editor) when the address names a scenario
// (&bench=typing|open), drives the editor there and posts its figures to /bench/report.
// Keys come from outside the page, as the runtime's own key events: the desktop host's
// `benchKeys` message handler, or the function of the same name the Chromium run exposes.
(() => {
  const params = new URLSearchParams(location.search);
  const scenario = params.get('bench');
  if (!scenario) return;
  const number = (name, fallback) => Number(params.get(name) ?? fallback);

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  async function waitFor(test, timeout, what) {
    const deadline = performance.now() + timeout;
    while (!test()) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(5);
    }
  }
  const cpuMs = () => fetch('/bench/cpu').then((response) => response.json());
  const post = (data) => fetch('/bench/report', { method: 'POST', body: JSON.stringify(data) });

  /** Presses the keys `interval` ms apart; resolves with the send times, ms after the call. */
  function sendKeys(keys, interval = 0) {
    const handler = window.webkit?.messageHandlers?.benchKeys;
    if (handler) return handler.postMessage(JSON.stringify({ keys, interval })).then((text) => JSON.parse(text));
    return window.benchKeys(keys, interval);
  }

  // Every layout the editor asks the engine for, and every full model read.
  const layouts = [];
  const modelReads = [];
  function instrument(Session) {
    const proto = Session.prototype;
    // Both layout calls: the whole document, and the first pages or the next slice of it.
    for (const name of ['compute_canvas_layout_json', 'compute_canvas_layout_pages_json']) {
      const layout = proto[name];
      if (typeof layout !== 'function') continue;
      proto[name] = function (...args) {
        const start = performance.now();
        try {
          return layout.apply(this, args);
        } finally {
          layouts.push({ start, end: performance.now(), full: args[3] !== true });
        }
      };
    }
    const elements = proto.get_document_elements_json;
    proto.get_document_elements_json = function (...args) {
      const start = performance.now();
      try {
        return elements.apply(this, args);
      } finally {
        modelReads.push(performance.now() - start);
      }
    };
  }

  // A key's arrival in the page and the start of the second frame after it: the first frame
  // after the key carries its change, the second begins once that one is on screen.
  const arrivals = [];
  document.addEventListener(
    'keydown',
    (event) => {
      const entry = { key: event.key, at: performance.now(), first: undefined, second: undefined };
      arrivals.push(entry);
      requestAnimationFrame(() => {
        entry.first = performance.now();
        requestAnimationFrame(() => (entry.second = performance.now()));
      });
    },
    true,
  );

  const LETTERS = 'abcdefghijklmnopqrstuvwxyz';
  let typed = 0;
  const nextLetters = (count) =>
    Array.from({ length: count }, () => LETTERS[typed++ % LETTERS.length]).join('');

  async function quiet(ms = 300) {
    let seen = -1;
    while (seen !== layouts.length) {
      seen = layouts.length;
      await sleep(ms);
    }
  }

  async function openDocument(editor) {
    const response = await fetch(params.get('doc') ?? '/fixtures/bench.docx');
    if (!response.ok) throw new Error(`document: ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    await nextFrame();
    await nextFrame();
    layouts.length = 0;
    // The engine is loaded (compiled and instantiated) before this point; the package read
    // is timed apart from the layouts.
    // Harness builds from before engineModule() was added are timed without the package read.
    const module = window.harness.engineModule?.() ?? {};
    const readPackage = module._docxsession_new;
    let packageRead = null;
    if (readPackage) module._docxsession_new = function (...args) {
      const start = performance.now();
      try {
        return readPackage.apply(this, args);
      } finally {
        packageRead ??= { start, end: performance.now() };
      }
    };
    const started = performance.now();
    let firstPage = 0;
    // A new canvas: one of an earlier document does not count.
    const earlier = document.querySelector('canvas.docx-editor-canvas[data-page-num="1"]');
    const canvas = () => document.querySelector('canvas.docx-editor-canvas[data-page-num="1"]');
    const paintedNow = () => canvas() !== earlier && canvas()?.width > 0;
    // Seen at the end of the task that painted it (the observer's callback comes before any
    // other task; a timer alone comes after whatever tasks were queued before it).
    const watching = new Promise((resolve) => {
      const seen = () => {
        if (firstPage || !paintedNow()) return;
        firstPage = performance.now();
        observer.disconnect();
        resolve();
      };
      const observer = new MutationObserver(seen);
      observer.observe(document.body, { subtree: true, childList: true, attributes: true });
      const poll = () => {
        seen();
        if (!firstPage) setTimeout(poll, 1);
      };
      poll();
    });
    try {
      await editor.open(bytes, { fileName: 'bench.docx' });
    } finally {
      if (readPackage) module._docxsession_new = readPackage;
    }
    const opened = performance.now();
    await Promise.race([watching, sleep(60000).then(() => Promise.reject(new Error('timed out waiting for the first page')))]);
    // On screen once the frame after the paint begins.
    await nextFrame();
    const firstPageOnScreen = await nextFrame();
    const beforeFirstPage = layouts.filter((entry) => entry.end <= firstPage);
    const round = (value) => Math.round(value * 10) / 10;
    const phases = {
      packageReadMs: packageRead ? round(packageRead.end - packageRead.start) : NaN,
      firstLayoutStartMs: beforeFirstPage.length ? round(beforeFirstPage[0].start - started) : NaN,
      firstPagesLayoutMs: round(beforeFirstPage.reduce((sum, entry) => sum + entry.end - entry.start, 0)),
      layoutsBeforeFirstPage: beforeFirstPage.length,
      paintedMs: round(firstPage - started),
    };
    await document.fonts.ready;
    await quiet(1000);
    const settled = layouts.length ? Math.max(layouts.at(-1).end, firstPageOnScreen) : firstPageOnScreen;
    return {
      openMs: opened - started,
      firstPageMs: firstPageOnScreen - started,
      settledMs: settled - started,
      phases,
      layouts: layouts.length,
      fullLayouts: layouts.filter((entry) => entry.full).length,
      layoutMs: layouts.map((entry) => round(entry.end - entry.start)),
      pages: editor.stats()?.page_count ?? 0,
    };
  }

  /** A body paragraph with text in the middle of the document, and an offset inside it. */
  function middleParagraph(editor) {
    const paragraphs = editor.structure().filter((block) => block.kind === 'paragraph' && block.text.length > 40);
    if (paragraphs.length === 0) throw new Error('no paragraph to type into');
    const block = paragraphs[Math.floor(paragraphs.length / 2)];
    return { paragraph: block.paragraph, offset: 12 };
  }

  // Keys the page ignores (stopped before the editor, their default prevented) measure what
  // the runtime's own frame clock adds, the least any page can show a key in.
  let ignoring = false;
  for (const type of ['keydown', 'keypress', 'beforeinput', 'input']) {
    document.addEventListener(
      type,
      (event) => {
        if (!ignoring) return;
        event.stopImmediatePropagation();
        event.preventDefault();
      },
      true,
    );
  }

  // Keys come at any point of the runtime's frame, as a person's do: sent after a fixed pause
  // alone, they would land at about the same point of every frame, early or late by chance.
  function anyPointOfAFrame() {
    const until = performance.now() + Math.random() * (1000 / 60);
    while (performance.now() < until);
  }

  async function single(key = nextLetters(1)) {
    const before = arrivals.length;
    anyPointOfAFrame();
    const sent = performance.now();
    await sendKeys(key);
    await waitFor(() => arrivals.length > before && arrivals[before].second !== undefined, 20000, `key ${key}`);
    const entry = arrivals[before];
    return { toSecondFrame: entry.second - sent, toKeyEvent: entry.at - sent, betweenFrames: entry.second - entry.first };
  }

  async function burst(count, interval) {
    const keys = nextLetters(count);
    const before = arrivals.length;
    const requested = performance.now();
    const sent = await sendKeys(keys, interval);
    await waitFor(
      () => arrivals.length >= before + count && arrivals[before + count - 1].second !== undefined,
      60000,
      'the burst',
    );
    const last = arrivals[before + count - 1];
    return { lastKeyToScreen: last.second - (requested + sent[count - 1]), sendSpan: sent[count - 1] - sent[0] };
  }

  async function typing(editor) {
    const open = await openDocument(editor);
    const target = middleParagraph(editor);
    editor.select(target);
    editor.focus();
    await quiet();
    const keys = number('keys', 40);
    const bursts = number('bursts', 5);
    for (let i = 0; i < 5; i++) {
      await single();
      await sleep(100);
    }
    layouts.length = 0;
    modelReads.length = 0;
    const singles = [];
    const cpuBefore = await cpuMs();
    for (let i = 0; i < keys; i++) {
      singles.push(await single());
      await sleep(120);
      await quiet(50);
    }
    const cpuMsPerKey = ((await cpuMs()) - cpuBefore) / keys;
    ignoring = true;
    const ignored = [];
    for (let i = 0; i < number('ignored', 20); i++) {
      ignored.push(await single(LETTERS[i % LETTERS.length]));
      await sleep(120);
    }
    ignoring = false;
    // What the page costs between keys, with its caret blinking and nothing typed.
    await quiet();
    const idleStart = performance.now();
    const idleCpu = await cpuMs();
    await sleep(3000);
    const idleCpuMsPerSecond = ((await cpuMs()) - idleCpu) / ((performance.now() - idleStart) / 1000);
    const singleLayouts = layouts.map((entry) => entry.end - entry.start);
    const singleModelReads = [...modelReads];
    const burstRuns = [];
    for (let i = 0; i < bursts; i++) {
      burstRuns.push(await burst(30, 30));
      await quiet(300);
    }
    await quiet();
    const selection = editor.selection;
    return {
      open,
      singles,
      cpuMsPerKey,
      idleCpuMsPerSecond,
      ignored,
      bursts: burstRuns,
      layoutMs: singleLayouts,
      modelReadMs: singleModelReads,
      typedInPlace: selection?.focus.paragraph === target.paragraph && selection.focus.offset === target.offset + typed,
    };
  }

  async function run() {
    await waitFor(() => window.harness, 30000, 'the harness');
    instrument(window.harness.DocxSession);
    await window.harness.ready;
    const editor = window.harness.editor;
    if (!editor) throw new Error('the harness page runs without ?editor');
    const result = scenario === 'typing' ? await typing(editor) : await openDocument(editor);
    await post({ scenario, userAgent: navigator.userAgent, devicePixelRatio: window.devicePixelRatio, result });
  }

  run().catch((error) => post({ scenario, error: `${error}\n${error?.stack ?? ''}` }));
})();
