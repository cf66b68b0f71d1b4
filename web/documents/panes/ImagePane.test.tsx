import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../app/store/appStore';
import { buttonByText, click, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore, withOpenProject } from '../../app/testing/storeKit';
import { installProjectBackend } from '../explorer/fakeProjectBackend';
import { fakeEditor, settle, stubObjectUrls } from '../work-view/testKit';
import { ImagePane, NO_DOCUMENT_FOR_IMAGE } from './ImagePane';

// Whole views mount here; a busy machine can take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

const state = () => useAppStore.getState();
let urls: ReturnType<typeof stubObjectUrls>;

beforeEach(() => {
  installProjectBackend({ files: { 'imagenes/logo.final.png': 'PNG' } });
  withOpenProject();
  urls = stubObjectUrls();
});

afterEach(async () => {
  unmountAll();
  await cleanUpStore();
});

describe('ImagePane', () => {
  it('shows the picture with its name, and frees its address when it goes', async () => {
    const view = mount(<ImagePane rel="imagenes/logo.final.png" editorRef={{ current: null }} />);
    await settle();
    const image = view.container.querySelector('.image-view img') as HTMLImageElement;
    expect([image.getAttribute('src'), image.alt]).toEqual(['blob:1', 'logo.final.png']);
    view.unmount();
    expect(urls.revoke).toHaveBeenCalledWith('blob:1');
  });

  it('shows a read failure', async () => {
    const { container } = mount(<ImagePane rel="imagenes/otra.png" editorRef={{ current: null }} />);
    await settle();
    expect(container.querySelector('.doc-banner.is-error')?.textContent).toBe('No existe imagenes/otra.png');
  });

  it('inserts the picture at the cursor with its name without extension as alternative text', async () => {
    const { editor, ref } = fakeEditor();
    const { container } = mount(<ImagePane rel="imagenes/logo.final.png" editorRef={ref} />);
    act(() => useAppStore.setState({ mainView: 'automations' }));
    click(buttonByText(container, 'Insertar en el documento'));
    await settle();
    const [bytes, options] = editor.insertImage.mock.calls[0] as unknown as [Uint8Array, unknown];
    expect([new TextDecoder().decode(bytes), options]).toEqual(['PNG', { at: 'cursor', alt: 'logo.final' }]);
    expect([state().mainView, state().activeTab]).toEqual(['work', 'doc']);
    expect(container.querySelector('.doc-banner')).toBeNull();
  });

  it('says a document is needed when the editor has none', async () => {
    const { container } = mount(<ImagePane rel="imagenes/logo.final.png" editorRef={{ current: null }} />);
    click(buttonByText(container, 'Insertar en el documento'));
    await settle();
    expect(container.querySelector('.doc-banner.is-error')?.textContent).toBe(NO_DOCUMENT_FOR_IMAGE);
  });

  it('reports the failure in the explorer banner once the pane is gone', async () => {
    let view: ReturnType<typeof mount> | null = null;
    const { ref } = fakeEditor({
      insertImage: async () => {
        view?.unmount();
        return false;
      },
    });
    view = mount(<ImagePane rel="imagenes/logo.final.png" editorRef={ref} />);
    click(buttonByText(view.container, 'Insertar en el documento'));
    await settle();
    expect(state().projectError).toBe(NO_DOCUMENT_FOR_IMAGE);
  });
});
