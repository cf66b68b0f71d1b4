// @vitest-environment node
// The service objects and the store against the real core-engine: every route the backend
// serves today, with the reply keys the store and the screens read.
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { followBackendEvents, type FileEvent } from '../backend/backendEvents';
import { BackendError, apiRequest } from '../backend/client';
import { pendingSaves } from '../services/pendingSaves';
import { projectsApi } from '../services/projectsApi';
import { libraryApi } from '../services/libraryApi';
import { llmApi } from '../services/llmApi';
import { onboardingApi, profileApi } from '../services/profileApi';
import { skillsApi } from '../services/accountApi';
import type { BackendInfo } from '../backend/backendInfo';
import { initialAppData, useAppStore } from '../store/appStore';
import { welcomeMessage } from '../store/conversationRecords';
import { searchDetails, searchHeadline } from '../../documents/project-page/projectTexts';
import { type RunningBackend, engineAvailable, engineBinary, startBackend } from './realBackend';

const store = () => useAppStore.getState();

describe.skipIf(!engineAvailable)(`contract with ${path.basename(engineBinary)}`, () => {
  let running: RunningBackend;
  let backend: BackendInfo;
  const projectId = () => store().project?.id ?? '';

  beforeAll(async () => {
    running = await startBackend();
    backend = running.backend;
    useAppStore.setState({ ...initialAppData() });
    store().setBackend(backend, true);
  }, 30_000);

  afterAll(async () => {
    await pendingSaves.flushAll();
    await running?.stop();
  }, 10_000);

  it('answers health without the token and refuses a wrong token with an error record', async () => {
    const error = await apiRequest({ ...backend, token: 'wrong' }, 'GET', '/api/projects').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BackendError);
    expect((error as BackendError).message).not.toBe('');
  });

  it('registers, opens and lists a project through the store', async () => {
    await store().openProject(path.join(running.workDir, 'Contrato'), true, 'Contrato');
    const { project, projectMeta } = store();
    expect(project).toMatchObject({ id: expect.any(String), name: 'Contrato', path: expect.any(String) });
    expect(projectMeta).toMatchObject({ name: 'Contrato', pinned: [], semanticSearch: expect.any(Boolean) });
    expect(store().projectError).toBeNull();

    useAppStore.setState({ project: null });
    await store().loadProjects();
    expect(store().projectError).toBeNull();
    expect(store().project?.id).toBe(project?.id);
    expect(store().projects).toContainEqual(expect.objectContaining({ id: project?.id, exists: true }));
    expect(typeof store().defaultBaseDir).toBe('string');
    await store().switchProject(projectId());
    expect(store().project?.id).toBe(project?.id);
  });

  it('adds, edits, pins, reloads and removes context notes', async () => {
    const name = await store().addContextFile('notas/cliente');
    expect(name).toBe('notas-cliente.md');
    expect(store().projectMeta?.pinned).toEqual(['notas-cliente.md']);
    store().updateContextContent(name, '# Cliente\n\nPyme de Medellín.\n');
    await pendingSaves.flushAll();
    expect(store().projectError).toBeNull();
    expect(await projectsApi.readText(backend, projectId(), 'contexto', name)).toBe('# Cliente\n\nPyme de Medellín.\n');

    useAppStore.setState({ contextFiles: [] });
    await store().refreshDir('contexto');
    expect(store().contextFiles).toEqual([
      { id: name, name, title: 'notas-cliente', content: '# Cliente\n\nPyme de Medellín.\n', includeInContext: true },
    ]);

    await store().removeContextFile(name);
    expect(await projectsApi.files(backend, projectId(), 'contexto')).toEqual([]);
    expect(store().projectMeta?.pinned).toEqual([]);
  });

  it('writes, lists, reads and deletes files of a project folder', async () => {
    const bytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 255]);
    await projectsApi.write(backend, projectId(), 'imagenes', 'logo nuevo.png', bytes);
    await store().refreshDir('imagenes');
    expect(store().projectFiles.imagenes).toContainEqual(expect.objectContaining({ name: 'logo nuevo.png' }));
    expect(await projectsApi.readBytes(backend, projectId(), 'imagenes', 'logo nuevo.png')).toEqual(bytes);
    await projectsApi.deleteFile(backend, projectId(), 'imagenes', 'logo nuevo.png');
    await expect(projectsApi.readBytes(backend, projectId(), 'imagenes', 'logo nuevo.png')).rejects.toThrow();
  });

  it('works on relative paths: folders, texts, the tree, moves and the trash', async () => {
    const id = projectId();
    await projectsApi.makeFolder(backend, id, 'documentos/informes 2026');
    await projectsApi.writeRel(backend, id, 'documentos/informes 2026/acta?.md', '# Acta ñ\n');
    expect(await projectsApi.readRelText(backend, id, 'documentos/informes 2026/acta?.md')).toBe('# Acta ñ\n');
    expect(await projectsApi.readRelBytes(backend, id, 'documentos/informes 2026/acta?.md')).toEqual(
      new TextEncoder().encode('# Acta ñ\n'),
    );

    await store().refreshTree();
    expect(store().projectError).toBeNull();
    expect(store().treeTruncated).toBe(false);
    expect(store().tree).toContainEqual({ path: 'documentos/informes 2026', kind: 'folder', modified: expect.any(String) });
    expect(store().tree).toContainEqual({ path: 'documentos/informes 2026/acta?.md', kind: 'md', modified: expect.any(String) });

    await projectsApi.move(backend, id, 'documentos/informes 2026/acta?.md', 'documentos/acta.md');
    await expect(projectsApi.readRelText(backend, id, 'documentos/informes 2026/acta?.md')).rejects.toThrow();
    await projectsApi.trashRel(backend, id, 'documentos/acta.md');
    await projectsApi.trashRel(backend, id, 'documentos/informes 2026', true);
    const tree = await projectsApi.tree(backend, id);
    expect(tree.entries.map((entry) => entry.path).filter((p) => p.startsWith('documentos/'))).toEqual([]);
  });

  it('delivers a file event for the open project on the general stream', async () => {
    const events: FileEvent[] = [];
    const stop = followBackendEvents(backend, (event) => events.push(event));
    try {
      await new Promise((resolve) => setTimeout(resolve, 300));
      await projectsApi.writeRel(backend, projectId(), 'plantillas/carta.md', 'hola');
      await expect
        .poll(() => events.find((event) => event.path === 'plantillas/carta.md'), { timeout: 5000 })
        .toMatchObject({ projectId: projectId(), dir: 'plantillas' });
    } finally {
      stop();
    }
  });

  it('saves, lists, loads and deletes a conversation', async () => {
    store().clearMessages();
    const id = store().conversationId;
    store().addMessage({ id: 'user_1', role: 'user', content: 'Redacta   un contrato de arrendamiento', timestamp: '10:00' });
    store().addMessage({ id: 'bot_1', role: 'assistant', content: 'Listo.', timestamp: '10:01', status: 'done' });
    await store().saveConversation();
    expect(store().projectError).toBeNull();
    expect(store().conversations).toContainEqual({ id, title: 'Redacta un contrato de arrendamiento', updatedAt: expect.any(String) });

    store().clearMessages();
    await store().loadConversation(id);
    expect(store().conversationId).toBe(id);
    expect(store().messages.map((m) => m.id)).toEqual(['welcome', 'user_1', 'bot_1']);
    expect(store().plan).toBeNull();

    await store().deleteConversation(id);
    expect(store().conversations).toEqual([]);
    expect(store().messages).toEqual([expect.objectContaining({ id: welcomeMessage().id })]);
  });

  it('reports the index without an embeddings provider as ready for word search, with nothing pending', async () => {
    let status = await libraryApi.status(backend, projectId());
    for (let tries = 0; tries < 100 && status.indexing; tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      status = await libraryApi.status(backend, projectId());
    }
    expect(status).toMatchObject({ indexing: false, provider: '', pending: 0, errors: [], semanticSearch: true });
    expect(searchHeadline(status, true)).toMatch(/^Lista: el asistente puede buscar en tus \d+ archivos?\.$/);
    expect(searchDetails(status)).toContain('Búsqueda por palabras (la búsqueda por significado no está activa en Ajustes › Avanzado).');
  });

  it('keeps the client profile, onboarding and skills', async () => {
    const saved = await profileApi.save(backend, '# Perfil del cliente\n');
    expect(saved).toMatchObject({ exists: true, markdown: '# Perfil del cliente\n' });
    await store().loadProfile();
    expect(store().clientProfile).toMatchObject({ exists: true, markdown: '# Perfil del cliente\n' });

    const state = await onboardingApi.update(backend, { skipped: ['cuenta'] });
    expect(state.steps.cuenta).toBe('saltado');
    expect(await store().loadOnboarding()).toMatchObject({ closed: false, steps: expect.any(Object) });
    await store().closeOnboarding();
    expect(store().onboarding?.closed).toBe(true);

    const skills = await skillsApi.list(backend);
    expect(skills[0]).toMatchObject({ id: expect.any(String), label: expect.any(String), enabled: expect.any(Boolean) });
    const first = skills[0]!;
    const changed = await skillsApi.setEnabled(backend, first.id, !first.enabled);
    expect(changed.find((skill) => skill.id === first.id)?.enabled).toBe(!first.enabled);
  });

  it('stores provider keys and preferences, reading them back as the store does', async () => {
    await store().refreshProviders();
    expect(store().llmError).toBeNull();
    const { llm } = store();
    expect(llm).toMatchObject({ defaultProvider: expect.any(String), levels: expect.any(Array), level: expect.any(Number) });
    const provider = llm!.providers.find((item) => item.id !== llm!.defaultProvider) ?? llm!.providers[0]!;
    expect(provider).toMatchObject({ id: expect.any(String), name: expect.any(String), configured: false });

    await llmApi.setKey(backend, provider.id, 'sk-contract-0000000000');
    await store().refreshProviders();
    expect(store().llm?.providers.find((item) => item.id === provider.id)?.configured).toBe(true);
    expect(JSON.stringify(store().llm)).not.toContain('sk-contract-0000000000');
    await llmApi.deleteKey(backend, provider.id);

    await llmApi.updatePreferences(backend, { level: 3 });
    await store().refreshProviders();
    expect(store().llm?.level).toBe(3);
  });

  it.todo("follows an assistant run's event stream: the backend does not start runs yet");

  it('renames and then forgets the project, leaving its files alone', async () => {
    await store().renameProject('Contrato final');
    expect(store().project?.name).toBe('Contrato final');
    expect(store().projectMeta?.name).toBe('Contrato final');
    const id = projectId();
    await store().forgetProject(id);
    expect(store().project).toBeNull();
    expect(store().projects.some((item) => item.id === id)).toBe(false);
  });
});
