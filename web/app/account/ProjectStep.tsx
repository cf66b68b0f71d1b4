// The wizard's project: the open project gets its profile note, or a new project is made.
import { useState } from 'react';
import { projectsApi } from '../services/projectsApi';
import { joinNativePath } from '../services/paths';
import { useAppStore } from '../store/appStore';
import { ErrorLine, Notice } from '../settings/parts';
import {
  PROJECT_PROFILE_NAME,
  buildProjectProfileMarkdown,
  emptyProjectProfileForm,
  folderNameOf,
  type ProjectProfileForm,
} from './onboardingModel';
import { Field } from './ProfileStep';
import { useBusy } from './useBusy';

export const PROJECT_NOT_OPENED = 'No se pudo abrir el proyecto.';

/** Creates the project when there is no target, writes its profile note and pins it. */
async function saveProjectProfile(targetName: string | null, typedName: string, form: ProjectProfileForm) {
  const store = useAppStore.getState();
  const name = targetName ?? typedName.trim();
  if (targetName === null) {
    await store.openProject(joinNativePath(store.defaultBaseDir, folderNameOf(name)), true, name);
  }
  const { backend, project, projectMeta } = useAppStore.getState();
  if (!backend || !project) throw new Error(PROJECT_NOT_OPENED);
  await projectsApi.write(backend, project.id, 'contexto', PROJECT_PROFILE_NAME, buildProjectProfileMarkdown(name, form));
  const pinned = projectMeta?.pinned ?? [];
  const withProfile = pinned.includes(PROJECT_PROFILE_NAME) ? pinned : [...pinned, PROJECT_PROFILE_NAME];
  await projectsApi.updateMeta(
    backend,
    project.id,
    form.confidential ? { pinned: withProfile, semanticSearch: false } : { pinned: withProfile },
  );
  await useAppStore.getState().reloadProjectMeta();
}

const SOURCE_BOXES: [keyof ProjectProfileForm['sources'], string][] = [
  ['files', 'Mis archivos'],
  ['web', 'Internet'],
  ['client', 'Me los da el cliente'],
];

export function ProjectStep({ done, onDone }: { done: boolean; onDone: () => Promise<void> }) {
  const project = useAppStore((state) => state.project);
  const hasProfileNote = useAppStore((state) => state.contextFiles.some((file) => file.name === PROJECT_PROFILE_NAME));
  const target = project && !hasProfileNote ? project : null;
  const [another, setAnother] = useState(false);
  const [typedName, setTypedName] = useState('');
  const [form, setForm] = useState<ProjectProfileForm>(emptyProjectProfileForm);
  const { busy: saving, error, run } = useBusy();

  if (done && !target && !another) {
    return (
      <div className="account-panel">
        <Notice>{`Ya tienes un proyecto configurado${project ? ` («${project.name}»)` : ''}.`}</Notice>
        <div>
          <button type="button" className="btn" onClick={() => setAnother(true)}>
            Crear otro proyecto
          </button>
        </div>
      </div>
    );
  }

  const name = target ? target.name : typedName.trim();
  const set = <K extends keyof ProjectProfileForm>(key: K, value: ProjectProfileForm[K]) =>
    setForm((old) => ({ ...old, [key]: value }));

  const submit = () =>
    run(async () => {
      if (name === '') return;
      await saveProjectProfile(target ? target.name : null, typedName, form);
      setAnother(false);
      await onDone();
    });

  return (
    <form
      className="wizard-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      {target ? (
        <p>
          Cuéntanos de <strong>{target.name}</strong>.
        </p>
      ) : (
        <Field label="Nombre del proyecto">
          <input
            className="text-input"
            autoFocus
            placeholder="Ej. Propuestas 2027, Contratos Acme"
            value={typedName}
            onChange={(event) => setTypedName(event.target.value)}
          />
        </Field>
      )}
      <Field label="¿Para qué es?" optional>
        <input
          className="text-input"
          placeholder="Ej. responder licitaciones de obra civil"
          value={form.purpose}
          onChange={(event) => set('purpose', event.target.value)}
        />
      </Field>
      <Field label="¿Qué documentos saldrán de él?" optional>
        <input
          className="text-input"
          placeholder="Ej. cotizaciones, actas, informes"
          value={form.documents}
          onChange={(event) => set('documents', event.target.value)}
        />
      </Field>
      <fieldset className="wizard-sources">
        <legend>¿De dónde vienen los datos?</legend>
        {SOURCE_BOXES.map(([key, label]) => (
          <label key={key} className="wizard-check">
            <input
              type="checkbox"
              checked={form.sources[key]}
              onChange={(event) => set('sources', { ...form.sources, [key]: event.target.checked })}
            />
            {label}
          </label>
        ))}
      </fieldset>
      <Field label="Reglas o formatos que debe respetar" optional>
        <textarea
          className="text-input wizard-textarea"
          rows={2}
          placeholder="Ej. precios con IVA, una página por propuesta, citar la fuente de cada dato"
          value={form.rules}
          onChange={(event) => set('rules', event.target.value)}
        />
      </Field>
      <label className="wizard-check">
        <input type="checkbox" checked={form.confidential} onChange={(event) => set('confidential', event.target.checked)} />
        Es confidencial: buscar en sus archivos solo por palabras, sin enviarlos a servicios externos para buscarlos
      </label>
      <ErrorLine text={error} />
      <div>
        <button type="submit" className="btn btn-primary" disabled={saving || name === ''}>
          {target ? 'Guardar y seguir' : 'Crear proyecto y seguir'}
        </button>
      </div>
    </form>
  );
}
