import { describe, expect, it } from 'vitest';
import { parentFolderName, projectProfileTemplate, providerName, searchDetails, searchHeadline } from './projectTexts';
import type { IndexStatus } from '../../app/services/libraryApi';

const status = (change: Partial<IndexStatus> = {}): IndexStatus => ({
  files: 12,
  chunks: 340,
  pending: 0,
  embedded: 340,
  indexing: false,
  provider: 'openai',
  semanticSearch: true,
  errors: [],
  ...change,
});

describe('project texts', () => {
  it('writes the profile template with the project name', () => {
    expect(projectProfileTemplate('Acme')).toBe(
      '# Perfil del proyecto: Acme\n\n## Para qué es\n\n\n## Documentos que saldrán de él\n\n\n## De dónde vienen los datos\n\n\n## Reglas y formatos\n\n',
    );
  });

  it.each([
    ['D:\\Proyectos\\Acme', 'Proyectos'],
    ['/home/ana/Proyectos/Acme/', 'Proyectos'],
    ['Acme', ''],
  ])('the folder holding %s is %j', (path, name) => {
    expect(parentFolderName(path)).toBe(name);
  });

  it.each([
    ['vercel', 'Vercel AI Gateway'],
    ['openai', 'OpenAI'],
    ['otro', 'otro'],
    ['', null],
  ])('provider %j is shown as %j', (id, name) => {
    expect(providerName(id)).toBe(name);
  });
});

describe('search headline', () => {
  it.each([
    ['before the first status', null, true, 'Preparando…'],
    ['while indexing', status({ indexing: true, files: 1 }), true, 'Preparando la búsqueda en tus archivos (1 archivo)…'],
    ['while vectors are pending', status({ pending: 5 }), true, 'Preparando la búsqueda en tus archivos (12 archivos)…'],
    ['pending but confidential', status({ pending: 5 }), false, 'Lista: el asistente puede buscar en tus 12 archivos.'],
    ['pending without a provider', status({ pending: 5, provider: '' }), true, 'Lista: el asistente puede buscar en tus 12 archivos.'],
    ['ready with one file', status({ files: 1 }), true, 'Lista: el asistente puede buscar en tus 1 archivo.'],
  ])('%s', (_case, value, meaningOn, text) => {
    expect(searchHeadline(value, meaningOn)).toBe(text);
  });
});

describe('search details', () => {
  it.each([
    ['vectors being computed', status({ pending: 40, embedded: 300 }), '12 archivos, 340 fragmentos. Calculando vectores con OpenAI: 300 de 340.'],
    ['vectors ready', status({ provider: 'vercel' }), '12 archivos, 340 fragmentos. Búsqueda por palabras y por significado (vectores con Vercel AI Gateway).'],
    ['no provider', status({ provider: '', files: 1 }), '1 archivo, 340 fragmentos. Búsqueda por palabras (la búsqueda por significado no está activa en Ajustes › Avanzado).'],
    ['meaning search off', status({ semanticSearch: false }), '12 archivos, 340 fragmentos. Búsqueda por palabras; la búsqueda por significado está apagada en este proyecto.'],
  ])('%s', (_case, value, text) => {
    expect(searchDetails(value)).toBe(text);
  });
});
