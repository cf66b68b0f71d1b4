// Plugs the optional pieces into the editor: the activity layer, template markers and
// sections, the toolbar, and PDF export (its module and pdf-lib load on the first export).
import { createActivityLayer } from './activity-layer';
import { extendEditor } from './extensions';
import { templateOperations } from './markers-sections';
import { createToolbar } from './toolbar';

extendEditor({
  createActivityLayer,
  templates: templateOperations,
  createToolbar,
  loadPdfExporter: async () => {
    const module = await import('./pdf-export/exporter');
    return { exportPdf: (list, options) => module.exportPdf(list, options) };
  },
});
