import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buttonByText, click, flush, mount, unmountAll } from '../../app/testing/render';
import { cleanUpStore } from '../../app/testing/storeKit';
import { useAppStore } from '../../app/store/appStore';
import { answerDialog, useDialogStore } from '../../app/ui/dialogs';
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import { chatStore, fakeToolkit, installRunBackend } from '../chat/chatTestKit';
import { SidePanel } from './SidePanel';

const store = () => useAppStore.getState();

function renderPanel() {
  const editorRef = createRef<DocumentTabApi | null>() as { current: DocumentTabApi | null };
  return mount(<SidePanel editorRef={editorRef} toolkit={fakeToolkit().toolkit} />);
}

const menuItems = () => [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')];
const menuTrigger = (root: ParentNode) => root.querySelector<HTMLButtonElement>('button[title="Conversaciones de este proyecto"]');

beforeEach(() => {
  chatStore();
  installRunBackend();
});
afterEach(async () => {
  unmountAll();
  useDialogStore.setState({ request: null });
  await cleanUpStore();
  vi.unstubAllGlobals();
});

describe('tabs', () => {
  it('switches between Asistente and Contexto keeping the chat mounted, and hides the panel', () => {
    const { container } = renderPanel();
    const tabs = [...container.querySelectorAll('[role="tab"]')];
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Asistente', 'Contexto']);
    expect(tabs[0]?.getAttribute('aria-selected')).toBe('true');
    const [chatBody, contextBody] = [...container.querySelectorAll<HTMLElement>('.side-panel-body')];
    expect(chatBody?.hidden).toBe(false);
    expect(contextBody?.hidden).toBe(true);

    click(tabs[1]);
    expect(store().sidePanelTab).toBe('context');
    expect(chatBody?.hidden).toBe(true);
    expect(contextBody?.hidden).toBe(false);
    expect(chatBody?.querySelector('.chat')).not.toBeNull();

    click(container.querySelector('button[title="Ocultar panel (⌘J)"]'));
    expect(store().sidePanelOpen).toBe(false);
  });
});

describe('conversations menu', () => {
  const conversations = Array.from({ length: 40 }, (_, i) => ({ id: `c${i}`, title: `Conversación ${i}`, updatedAt: '2026-03-05T09:07:00' }));

  it('is absent without a project', () => {
    useAppStore.setState({ project: null });
    const { container } = renderPanel();
    expect(menuTrigger(container)).toBeNull();
  });

  it('lists the first 15 conversations after "Nueva conversación", the current one marked', () => {
    useAppStore.setState({ conversations, conversationId: 'c1' });
    const { container } = renderPanel();
    click(menuTrigger(container));
    const items = menuItems();
    expect(items[0]?.textContent).toBe('Nueva conversación');
    const listed = items.slice(1, 16);
    expect(listed.map((item) => item.querySelector('.menu-item-label')?.textContent)).toEqual(conversations.slice(0, 15).map((c) => c.title));
    expect(listed[1]?.querySelector('.menu-item-hint')?.textContent).toBe('Actual');
    expect(listed[0]?.querySelector('.menu-item-hint')?.textContent).toMatch(/5.*09.07/);
    expect(items[16]?.textContent).toBe('Borrar esta conversación');
    expect(document.querySelectorAll('[role="separator"]')).toHaveLength(2);
  });

  it('offers no deletion while the current conversation is not saved', () => {
    useAppStore.setState({ conversations: conversations.slice(0, 2), conversationId: 'new' });
    const { container } = renderPanel();
    click(menuTrigger(container));
    expect(menuItems().map((item) => item.querySelector('.menu-item-label')?.textContent)).toEqual([
      'Nueva conversación',
      'Conversación 0',
      'Conversación 1',
    ]);
  });

  it('opens a conversation on the assistant tab and reports a failure', async () => {
    useAppStore.setState({ conversations: conversations.slice(0, 2), sidePanelTab: 'context' });
    const load = vi.fn().mockRejectedValue(new Error('No se pudo leer'));
    useAppStore.setState({ loadConversation: load });
    const { container } = renderPanel();
    click(menuTrigger(container));
    click(menuItems()[2]);
    await flush();
    expect(load).toHaveBeenCalledWith('c1');
    expect(store().sidePanelTab).toBe('assistant');
    expect(store().projectError).toBe('No se pudo leer');
  });

  it('deletes the current conversation after a confirmation', async () => {
    useAppStore.setState({ conversations: conversations.slice(0, 3), conversationId: 'c2' });
    const remove = vi.fn().mockResolvedValue(undefined);
    useAppStore.setState({ deleteConversation: remove });
    const { container } = renderPanel();
    click(menuTrigger(container));
    click(buttonByText(document.body, 'Borrar esta conversación'));
    await flush();
    const request = useDialogStore.getState().request;
    expect(request?.options).toEqual({ title: 'Borrar «Conversación 2»', confirmLabel: 'Borrar', danger: true });
    answerDialog(request!, true);
    await flush();
    expect(remove).toHaveBeenCalledWith('c2');
  });

  it('starts a new conversation on the assistant tab', () => {
    useAppStore.setState({ conversationId: 'old', sidePanelTab: 'context', plan: { steps: [] } });
    const { container } = renderPanel();
    click(menuTrigger(container));
    click(menuItems()[0]);
    expect(store().conversationId).not.toBe('old');
    expect(store().plan).toBeNull();
    expect(store().sidePanelTab).toBe('assistant');
  });
});

describe('context tab', () => {
  it('shows the document figures, its variables and the context files', () => {
    const toggle = vi.fn().mockResolvedValue(undefined);
    useAppStore.setState({
      sidePanelTab: 'context',
      currentDoc: { name: 'contrato.docx', dirty: false, changedOnDisk: false },
      document: { ...store().document, pageCount: 3, wordCount: 1200, variables: ['NOMBRE', 'FECHA'] },
      contextFiles: [{ id: 'cliente.md', name: 'cliente.md', title: 'cliente', content: 'añoñ😀', includeInContext: true }],
      toggleContextInclusion: toggle,
    });
    const { container } = renderPanel();
    const context = container.querySelector('.active-context')!;
    expect([...context.querySelectorAll('.ctx-heading')].map((h) => h.textContent)).toEqual(['Documento', 'Archivos de contexto']);
    expect(context.textContent).toContain('contrato.docx');
    expect(context.textContent).toContain('3 pág. · 1200 palabras');
    expect([...context.querySelectorAll('.variable-chip')].map((chip) => chip.textContent)).toEqual(['NOMBRE', 'FECHA']);
    expect(context.querySelector('.ctx-help')?.textContent).toBe(' Los archivos fijados se envían siempre al asistente.');
    expect(context.textContent).toContain('cliente · 5 car.');

    const box = context.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(box.checked).toBe(true);
    click(box);
    expect(toggle).toHaveBeenCalledWith('cliente.md');
    click(context.querySelector('button[title="Editar"]'));
    expect(store().activeTab).toBe('ctx:cliente.md');
    expect(toggle).toHaveBeenCalledTimes(1);
  });

  it('asks to open a project when none is open, and names the default document', () => {
    useAppStore.setState({ project: null, sidePanelTab: 'context' });
    const { container } = renderPanel();
    const context = container.querySelector('.active-context')!;
    expect(context.querySelector('.ctx-help')?.textContent).toBe('Abre un proyecto para usar su carpeta de contexto.');
    expect(context.textContent).toContain('sin_titulo.docx');
    expect(context.querySelector('.ctx-variables')).toBeNull();
  });
});
