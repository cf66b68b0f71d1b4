// Picture bytes for the tools: fetched by the backend from an address, or read from the project.
import { fetchRemoteImage } from '../../app/services/agentRunsApi';
import { projectsApi } from '../../app/services/projectsApi';
import { useAppStore } from '../../app/store/appStore';
import { MISSING_IMAGE, NO_BACKEND, NO_PROJECT } from './texts';

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

function findImage(name: string) {
  const wanted = name.toLowerCase();
  return useAppStore.getState().projectFiles.imagenes.find((file) => file.name.toLowerCase() === wanted);
}

export async function loadToolImage(file: unknown, url: unknown): Promise<Uint8Array> {
  const { backend, project } = useAppStore.getState();
  if (!backend) throw new Error(NO_BACKEND);
  if (nonEmpty(url)) return fetchRemoteImage(backend, url.trim());
  if (!project) throw new Error(NO_PROJECT);
  if (!nonEmpty(file)) throw new Error(MISSING_IMAGE);
  if (file.includes('/')) {
    try {
      return await projectsApi.readRelBytes(backend, project.id, file);
    } catch {
      throw new Error(`No existe la imagen ${file} en el proyecto. Revisa la ruta con list_project_files.`);
    }
  }
  let stored = findImage(file);
  if (!stored) {
    await useAppStore.getState().refreshDir('imagenes');
    stored = findImage(file);
  }
  if (!stored) {
    const names = useAppStore.getState().projectFiles.imagenes.map((item) => item.name);
    const available = names.length > 0 ? `Imágenes disponibles: ${names.join(', ')}.` : 'La carpeta imagenes del proyecto está vacía.';
    throw new Error(`No existe imagenes/${file}. ${available}`);
  }
  return projectsApi.readBytes(backend, project.id, 'imagenes', stored.name);
}
