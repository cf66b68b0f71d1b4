import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buttonByText, click, flush, mount, press, unmountAll } from '../../app/testing/render';
import { cleanUpStore } from '../../app/testing/storeKit';
import type { ChatMessage } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { ChatPanel } from './ChatPanel';
import { chatStore, fakeDocumentTab, fakeToolkit, handStream, installRunBackend, keyProvider, llmState, outcome } from './chatTestKit';

const store = () => useAppStore.getState();

function renderChat(answers: Parameters<typeof fakeToolkit>[0] = {}) {
  const tools = fakeToolkit(answers);
  const document = fakeDocumentTab();
  const editorRef = { current: document.editor };
  const mounted = mount(<ChatPanel editorRef={editorRef} toolkit={tools.toolkit} />);
  const input = mounted.container.querySelector('textarea')!;
  return { ...mounted, ...tools, ...document, input };
}

function typeInto(field: HTMLTextAreaElement, text: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set?.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Waits until the backend saw `runs` starts and the latest run has ended. */
async function runsEnded(backend: ReturnType<typeof installRunBackend>, runs = 1): Promise<void> {
  await vi.waitFor(() => expect(backend.startBodies()).toHaveLength(runs));
  await vi.waitFor(() => expect(store().agentBusy).toBe(false));
  await flush();
}

const bubbles = (root: ParentNode) => [...root.querySelectorAll('.chat-bubble')];

beforeEach(() => chatStore());
afterEach(async () => {
  unmountAll();
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('chat panel', () => {
  it('sends the input with Enter, shows the run and lets the user undo its changes', async () => {
    const stream = handStream();
    const backend = installRunBackend({ streams: [stream.script] });
    const { container, input, tab } = renderChat({ insert_content: outcome({ summary: '1 párrafo insertado al final', docSteps: 1 }) });
    expect(input.placeholder).toBe('Escribe una instrucción… (Shift+Enter: nueva línea)');

    typeInto(input, 'Añade una cláusula');
    press(input, 'Enter', { shiftKey: true });
    expect(backend.startBodies()).toHaveLength(0);
    press(input, 'Enter');
    await stream.ready;
    expect(input.value).toBe('');
    expect(store().agentBusy).toBe(true);
    expect(container.querySelector('button[title="Detener"]')).not.toBeNull();
    expect(container.textContent).toContain('Consultando documento y contexto…');

    stream.push([
      { id: 1, type: 'run.started' },
      { id: 2, type: 'text.delta', text: 'Inserto la **cláusula**.' },
      { id: 3, type: 'tool.request', tool: { id: 't1', name: 'insert_content', input: { paragraphs: [{ text: 'Confidencialidad' }] } } },
    ]);
    await vi.waitFor(() => expect(container.querySelector('.changes')).not.toBeNull());
    expect(container.querySelector('.changes-hint')?.textContent).toBe('Aplicando cambios…');
    stream.push([{ id: 4, type: 'run.completed', stopReason: 'end_turn' }]);
    await vi.waitFor(() => expect(store().agentBusy).toBe(false));
    await flush();

    const [, user, reply] = bubbles(container);
    expect(user?.textContent).toContain('Añade una cláusula');
    expect(reply?.querySelector('.markdown-body strong')?.textContent).toBe('cláusula');
    expect(reply?.querySelector('.change-excerpt')?.textContent).toBe('«Confidencialidad»');
    expect(container.querySelector('.work-phase')?.textContent).toBe('Listo');
    expect(container.querySelector('button[title="Enviar (Enter)"]')).not.toBeNull();

    click(buttonByText(container, 'Deshacer cambios'));
    await flush();
    expect(tab.undo).toHaveBeenCalledWith(1);
    expect(container.querySelector('.changes-footer')?.textContent).toBe('Cambios deshechos.');
  });

  it('refuses the undo once the document changed after the reply', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'tool.request', tool: { id: 't1', name: 'replace_text', input: {} } }, { type: 'run.completed' }]] });
    const { container, input, tab } = renderChat({ replace_text: outcome({ docSteps: 1 }) });
    typeInto(input, 'Corrige');
    press(input, 'Enter');
    await runsEnded(backend);
    expect(buttonByText(container, 'Deshacer cambios')?.disabled).toBe(false);
    act(() => store().bumpDocumentRevision());
    const button = buttonByText(container, 'Deshacer cambios');
    expect(button?.disabled).toBe(true);
    expect(container.querySelector('.changes-hint')?.textContent).toBe('El documento cambió después; usa ⌘Z en el editor.');
    expect(tab.undo).not.toHaveBeenCalled();
  });

  it('stops a run with the stop button', async () => {
    const stream = handStream();
    const backend = installRunBackend({
      streams: [stream.script],
      cancel: () => (stream.push([{ id: 1, type: 'run.completed', stopReason: 'cancelled' }]), new Response(null, { status: 204 })),
    });
    const { container, input } = renderChat();
    typeInto(input, 'Hola');
    press(input, 'Enter');
    await stream.ready;
    await flush();
    click(container.querySelector('button[title="Detener"]'));
    await vi.waitFor(() => expect(store().agentBusy).toBe(false));
    await flush();
    expect(backend.requests.filter((request) => request.url.endsWith('/cancel'))).toHaveLength(1);
    expect(container.textContent).toContain('Respuesta detenida.');
    expect(container.querySelector('.work-phase')?.textContent).toBe('Detenido');
  });

  it('sends a quick prompt without touching the input', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }]] });
    const { container, input } = renderChat();
    typeInto(input, 'borrador');
    const chips = [...container.querySelectorAll<HTMLButtonElement>('.chip-btn')];
    expect(chips.map((chip) => chip.textContent)).toEqual(['Analizar documento', 'Completar variables', 'Redactar cláusula']);
    click(chips[1]);
    await runsEnded(backend);
    expect(backend.startBodies()[0].messages.at(-1).content).toBe(
      'Completa los marcadores pendientes del documento con los datos del contexto. Pregúntame los que falten.',
    );
    expect(input.value).toBe('borrador');
  });

  it.each([
    ['offline', { backendOnline: false }, 'El asistente no está disponible en este momento. Cierra y vuelve a abrir Quillory.', false],
    [
      'without a configured provider',
      { llm: llmState({ providers: [] }) },
      'El asistente no se pudo conectar con Quillory. Revisa tu conexión a internet; si sigue igual, mira Ajustes › Avanzado.',
      true,
    ],
  ])('shows the setup notice %s instead of the prompts', (_name, data, text, settingsButton) => {
    useAppStore.setState(data);
    const { container } = renderChat();
    expect(container.querySelector('.chat-setup p')?.textContent).toBe(text);
    expect(container.querySelector('.chat-chips')).toBeNull();
    const button = buttonByText(container, 'Ir a Ajustes');
    expect(button !== undefined).toBe(settingsButton);
    if (button) {
      click(button);
      expect(store()).toMatchObject({ mainView: 'settings', settingsTab: 'avanzado' });
    }
  });

  it('puts a draft into the input and clears it from the store', () => {
    const { input } = renderChat();
    act(() => store().setChatDraft('Revisa la sección 2'));
    expect(input.value).toBe('Revisa la sección 2');
    expect(store().chatDraft).toBeNull();
    expect(document.activeElement).toBe(input);
  });

  it('starts a new conversation from the footer', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }]] });
    const { container, input } = renderChat();
    typeInto(input, 'Hola');
    press(input, 'Enter');
    await runsEnded(backend);
    const before = store().conversationId;
    click(buttonByText(container, 'Nueva conversación'));
    expect(store().conversationId).not.toBe(before);
    expect(store().messages.map((message: ChatMessage) => message.id)).toEqual(['welcome']);
    expect(container.querySelector('.work-indicator')).toBeNull();
  });

  it('offers the configured providers and uses the one picked', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }]] });
    useAppStore.setState({ llm: llmState({ providers: [{ id: 'quillory', name: 'Quillory', model: '', configured: true, included: true }, keyProvider] }) });
    const { container, input } = renderChat();
    const select = container.querySelector<HTMLSelectElement>('select.model-select')!;
    expect(select.title).toBe('Proveedor y modelo (cámbialos en Ajustes › Avanzado)');
    expect([...select.options].map((option) => option.textContent)).toEqual(['Quillory · sin modelo', 'OpenAI (tu clave) · gpt-4o']);
    expect(container.querySelector('.level-pill')).not.toBeNull();
    act(() => {
      select.value = 'openai';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(container.querySelector('.level-pill')).toBeNull();
    typeInto(input, 'Hola');
    press(input, 'Enter');
    await runsEnded(backend);
    expect(backend.startBodies()[0]).toMatchObject({ provider: 'openai', model: 'gpt-4o' });
  });

  it('stores a picked level in the project and drops the pick when the project level changes', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed' }], [{ type: 'run.completed' }]] });
    const reload = vi.fn().mockResolvedValue(undefined);
    useAppStore.setState({ reloadProjectMeta: reload });
    const { container, input } = renderChat();
    expect(container.querySelector('.level-pill')?.textContent).toBe('Equilibrado');
    click(container.querySelector('.level-pill'));
    click([...document.querySelectorAll('[role="radio"]')].find((option) => option.textContent?.startsWith('A fondo')));
    await flush();
    expect(backend.bodies('/meta')).toEqual([{ level: 3 }]);
    expect(reload).toHaveBeenCalled();
    typeInto(input, 'Uno');
    press(input, 'Enter');
    await runsEnded(backend);
    expect(backend.startBodies()[0].level).toBe(3);

    act(() => useAppStore.setState({ projectMeta: { name: 'B', pinned: [], semanticSearch: true, level: 1 } }));
    typeInto(input, 'Dos');
    press(input, 'Enter');
    await vi.waitFor(() => expect(backend.startBodies()).toHaveLength(2));
    expect(backend.startBodies()[1].level).toBe(1);
  });

  it('an automation request that arrives while the user\'s message is being assembled waits for that run', async () => {
    const userRun = handStream();
    const backend = installRunBackend({ streams: [userRun.script, [{ type: 'run.completed', stopReason: 'end_turn' }]] });
    const { input, executeTool } = renderChat();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const answer = executeTool.getMockImplementation()!;
    executeTool.mockImplementationOnce(async (request) => {
      await held; // the document outline of the user's request is still being read
      return answer(request);
    });
    typeInto(input, 'Resume el documento');
    press(input, 'Enter');
    const done = vi.fn();
    const ref = { projectId: 'a', runId: 'ar', step: 0 };
    act(() => store().setAutomationChat({ ref, instruction: 'Completa el informe', done }));
    await flush();
    expect(done).not.toHaveBeenCalled();
    expect(store().automationChat).not.toBeNull();

    release();
    await userRun.ready;
    expect(backend.startBodies()).toHaveLength(1);
    expect(backend.startBodies()[0].automation).toBeUndefined();
    userRun.push([{ id: 1, type: 'run.completed', stopReason: 'end_turn' }]);
    await vi.waitFor(() => expect(done).toHaveBeenCalledWith({ ok: true, tools: 0, stopReason: 'end_turn' }));
    expect(backend.startBodies()[1]).toMatchObject({ automation: ref });
    expect(backend.startBodies()[1].messages.at(-1)).toEqual({ role: 'user', content: 'Completa el informe' });
    expect(store().automationChat).toBeNull();
  });

  it('serves an automation request once no run is in progress', async () => {
    const backend = installRunBackend({ streams: [[{ type: 'run.completed', stopReason: 'end_turn' }]] });
    renderChat();
    const done = vi.fn();
    act(() => store().setAutomationChat({ ref: { projectId: 'a', runId: 'ar', step: 1 }, instruction: 'Completa el informe', done }));
    await vi.waitFor(() => expect(done).toHaveBeenCalledWith({ ok: true, tools: 0, stopReason: 'end_turn' }));
    expect(store().automationChat).toBeNull();
    expect(backend.startBodies()[0]).toMatchObject({ automation: { projectId: 'a', runId: 'ar', step: 1 } });
  });
});
