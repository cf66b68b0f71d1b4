import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeDocumentTab, paragraphBlock as p } from '../../documents/document-tab/testing/fakeDocumentTab';
import { projectsApi } from '../../app/services/projectsApi';
import { useAppStore } from '../../app/store/appStore';
import { installFetch, testBackend } from '../../app/testing/fakeFetch';
import { cleanUpStore, resetStore, withOpenProject } from '../../app/testing/storeKit';
import { executeTool } from './executeTool';
import { loadToolImage } from './toolImage';

const PNG = new Uint8Array([137, 80, 78, 71]);
const images = (...names: string[]) => names.map((name) => ({ name }));

beforeEach(() => withOpenProject({ projectFiles: { documentos: [], plantillas: [], imagenes: images('Logo.PNG', 'firma.jpg') } }));
afterEach(async () => {
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('loadToolImage', () => {
  it('finds a bare name in imagenes/ whatever its letter case', async () => {
    const readBytes = vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(PNG);
    expect(await loadToolImage('logo.png', undefined)).toBe(PNG);
    expect(readBytes).toHaveBeenCalledWith(testBackend, 'a', 'imagenes', 'Logo.PNG');
  });

  it('reads a name with a slash as a project path and never looks in imagenes/', async () => {
    const readRel = vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(PNG);
    const readBytes = vi.spyOn(projectsApi, 'readBytes');
    expect(await loadToolImage('documentos/plano.png', undefined)).toBe(PNG);
    expect(readRel).toHaveBeenCalledWith(testBackend, 'a', 'documentos/plano.png');
    expect(readBytes).not.toHaveBeenCalled();
    readRel.mockRejectedValue(new Error('HTTP 404'));
    await expect(loadToolImage('x/nada.png', undefined)).rejects.toThrow(
      'No existe la imagen x/nada.png en el proyecto. Revisa la ruta con list_project_files.',
    );
  });

  it('reloads the images folder once before giving up, then lists what there is', async () => {
    const files = vi.spyOn(projectsApi, 'files').mockResolvedValueOnce(images('Logo.PNG', 'nuevo.png')).mockResolvedValueOnce([]);
    vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(PNG);
    expect(await loadToolImage('NUEVO.png', undefined)).toBe(PNG);
    await expect(loadToolImage('otro.png', undefined)).rejects.toThrow('No existe imagenes/otro.png. La carpeta imagenes del proyecto está vacía.');
    expect(files).toHaveBeenCalledTimes(2);
  });

  it('names the available images', async () => {
    vi.spyOn(projectsApi, 'files').mockResolvedValue(images('a.png', 'b.png'));
    await expect(loadToolImage('c.png', undefined)).rejects.toThrow('No existe imagenes/c.png. Imágenes disponibles: a.png, b.png.');
  });

  it('has the backend fetch an address, which wins over a file', async () => {
    const { requests } = installFetch(() => new Response(PNG));
    expect(await loadToolImage('logo.png', 'https://example.com/a.png')).toEqual(PNG);
    expect(requests.map((request) => [request.method, new URL(request.url).pathname, request.body])).toEqual([
      ['POST', '/api/images/fetch', '{"url":"https://example.com/a.png"}'],
    ]);
  });

  it.each([
    ['no backend', () => resetStore({ backend: null }), 'El motor local no está en ejecución.'],
    ['no project', () => resetStore(), 'No hay un proyecto abierto.'],
    ['neither file nor address', () => {}, 'Falta la imagen: indica file o url.'],
  ])('fails with %s', async (_name, arrange, message) => {
    arrange();
    await expect(loadToolImage(undefined, '')).rejects.toThrow(message);
  });
});

describe('insert_image', () => {
  it.each([
    [{ file: 'logo.png' }, 'Imagen imagenes/logo.png insertada al final'],
    [{ file: 'documentos/plano.png' }, 'Imagen documentos/plano.png insertada al final'],
    [{ url: 'https://fotos.example.com:8443/a.png' }, 'Imagen fotos.example.com:8443 insertada al final'],
    [{ url: 'no es una dirección' }, 'Imagen de la web insertada al final'],
  ])('%j', async (source, summary) => {
    vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(PNG);
    vi.spyOn(projectsApi, 'readRelBytes').mockResolvedValue(PNG);
    installFetch(() => new Response(PNG));
    const tab = fakeDocumentTab({ blocks: [p(0, 'x')] });
    const outcome = await executeTool({ id: 'i', name: 'insert_image', input: { position: 'end', width: 200, align: 'center', alt: 'Logo', ...source } }, tab);
    expect(outcome).toMatchObject({ ok: true, summary, docSteps: 1 });
    expect(tab.insertImage).toHaveBeenCalledWith(expect.any(Uint8Array), { at: 'end', width: 200, align: 'center', alt: 'Logo' });
  });

  it('fails without a document or a picture', async () => {
    vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(PNG);
    const tab = fakeDocumentTab();
    tab.insertImage.mockResolvedValue(false);
    expect((await executeTool({ id: 'i', name: 'insert_image', input: { file: 'logo.png' } }, tab)).output).toBe('No hay un documento abierto.');
    expect((await executeTool({ id: 'i', name: 'insert_image', input: { file: 'zzz.png' } }, tab)).ok).toBe(false);
  });
});

describe('insert_table', () => {
  it('pads short rows and counts rows and columns', async () => {
    const tab = fakeDocumentTab();
    const outcome = await executeTool(
      { id: 't', name: 'insert_table', input: { position: 'start', rows: [['A', 'B', 'C'], ['1'], [2, null]], header: true, widths: [1, 2, 3], align: 'center' } },
      tab,
    );
    expect(tab.insertTable).toHaveBeenCalledWith(
      { rows: [['A', 'B', 'C'], ['1', '', ''], ['2', '', '']], header: true, widths: [1, 2, 3], align: 'center' },
      'start',
    );
    expect(outcome).toMatchObject({ ok: true, summary: 'Tabla de 3 filas × 3 columnas al inicio', docSteps: 1 });
  });

  it('puts pictures into cells counted from 1', async () => {
    vi.spyOn(projectsApi, 'readBytes').mockResolvedValue(PNG);
    const tab = fakeDocumentTab();
    const outcome = await executeTool(
      {
        id: 't',
        name: 'insert_table',
        input: { position: 'end', rows: [['Firma']], images: [{ row: '1', column: 1, file: 'firma.jpg', width: 120, alt: 'Firma' }] },
      },
      tab,
    );
    expect(tab.insertTable.mock.calls[0]![0].rows).toEqual([[{ text: 'Firma', image: PNG, width: 120, alt: 'Firma' }]]);
    expect(outcome.summary).toBe('Tabla de 1 fila × 1 columna con 1 imagen al final');
  });

  it.each([
    [{ row: 1, column: 2, file: 'nada.png' }, 'Imagen de la celda (fila 1, columna 2): No existe imagenes/nada.png. Imágenes disponibles: Logo.PNG, firma.jpg.'],
    [{ row: 3, column: 1, file: 'firma.jpg' }, 'Imagen de la celda (fila 3, columna 1): la tabla no tiene esa celda.'],
  ])('fails for the cell of %j', async (entry, message) => {
    vi.spyOn(projectsApi, 'files').mockResolvedValue(images('Logo.PNG', 'firma.jpg'));
    const tab = fakeDocumentTab();
    const outcome = await executeTool({ id: 't', name: 'insert_table', input: { rows: [['a', 'b']], images: [entry] } }, tab);
    expect(outcome.output).toBe(message);
    expect(tab.insertTable).not.toHaveBeenCalled();
  });

  it('fails without a document', async () => {
    const tab = fakeDocumentTab();
    tab.insertTable.mockReturnValue(false);
    expect((await executeTool({ id: 't', name: 'insert_table', input: { rows: [['a']] } }, tab)).output).toBe('No hay un documento abierto.');
    expect(useAppStore.getState().document.extractedText).toBe('');
  });
});
