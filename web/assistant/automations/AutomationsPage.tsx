import { Plus, Workflow } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { automationsApi } from '../../app/services/automationsApi';
import { splitPath } from '../../app/services/paths';
import type { Automation, TreeEntry } from '../../app/services/records';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { confirmAction } from '../../app/ui/dialogs';
import {
  definitionBody,
  definitionOf,
  LIMITS,
  newAutomation,
  type AutomationDefinition,
  type AutomationRun,
  type FileTrigger,
} from './automationModel';
import { counted, labelOf, runStatusLabels, shortDateTime, triggerDescription } from './automationTexts';
import { AutomationEditor } from './AutomationEditor';
import { AutomationHistory } from './AutomationHistory';

const RUNS_LIMIT = 500;
const PAGE_INTRO =
  'Trabajos que se repiten: cuando llega un archivo o a una hora, Quillory prepara los pasos y cada uno corre con tu clic.';

interface Editing {
  id?: string;
  value: AutomationDefinition;
}

/** The tree's files that a file trigger would take: in its folder and of one of its kinds. */
export function matchingFiles(tree: TreeEntry[], trigger: FileTrigger): string[] {
  return tree
    .filter((entry) => entry.kind !== 'folder')
    .filter((entry) => splitPath(entry.path).folder === trigger.folder && (trigger.kinds as string[]).includes(entry.kind))
    .map((entry) => entry.path);
}

function TestPicker({
  trigger,
  onPrepare,
  onCancel,
}: {
  trigger: FileTrigger;
  onPrepare(file: string): void;
  onCancel(): void;
}) {
  const tree = useAppStore((state) => state.tree);
  const files = matchingFiles(tree, trigger);
  const [chosen, setChosen] = useState(files[0] ?? '');
  return (
    <div className="automation-test-picker">
      {files.length > 0 ? (
        <>
          <select className="text-input" aria-label="Archivo de prueba" value={chosen} onChange={(e) => setChosen(e.target.value)}>
            {files.map((path) => (
              <option key={path} value={path}>
                {path}
              </option>
            ))}
          </select>
          <button type="button" className="btn btn-sm btn-primary" disabled={!chosen} onClick={() => onPrepare(chosen)}>
            Preparar prueba
          </button>
        </>
      ) : (
        <span className="text-muted">{`No hay archivos de ese tipo en ${trigger.folder === '' ? 'la carpeta' : `${trigger.folder}/`}.`}</span>
      )}
      <button type="button" className="btn btn-sm" onClick={onCancel}>
        Cancelar
      </button>
    </div>
  );
}

interface EntryProps {
  automation: Automation;
  runs: AutomationRun[];
  historyOpen: boolean;
  pickerOpen: boolean;
  onToggle(): void;
  onPrepare(test: boolean, file?: string): void;
  onOpenPicker(open: boolean): void;
  onEdit(): void;
  onHistory(): void;
  onDelete(): void;
}

function AutomationEntry(props: EntryProps) {
  const { automation, runs, historyOpen, pickerOpen } = props;
  const definition = definitionOf(automation);
  const { trigger, name } = definition;
  const latest = runs[0];
  let summary = `${triggerDescription(trigger)} · ${counted(definition.steps.length, 'paso', 'pasos')}`;
  if (latest) {
    summary += ` · Última: ${labelOf(runStatusLabels, latest.status).toLowerCase()} (${shortDateTime(latest.createdAt)})`;
  }
  return (
    <li className="automation-entry">
      <div className="automation-entry-head">
        <strong className="truncate">{name}</strong>
        <button
          type="button"
          role="switch"
          className="switch"
          aria-checked={definition.enabled}
          aria-label={definition.enabled ? `Pausar ${name}` : `Activar ${name}`}
          title={definition.enabled ? 'Activa' : 'En pausa'}
          onClick={props.onToggle}
        />
      </div>
      <div className="text-muted">{summary}</div>
      <div className="automation-entry-actions">
        {trigger.type === 'file' ? (
          <button type="button" className="btn btn-sm" onClick={() => props.onOpenPicker(true)}>
            Probar con un archivo
          </button>
        ) : trigger.type === 'manual' ? (
          <button type="button" className="btn btn-sm" onClick={() => props.onPrepare(false)}>
            Ejecutar ahora
          </button>
        ) : (
          <button type="button" className="btn btn-sm" onClick={() => props.onPrepare(true)}>
            Probar ahora
          </button>
        )}
        <button type="button" className="btn btn-sm" onClick={props.onEdit}>
          Editar
        </button>
        <button type="button" className="btn btn-sm" onClick={props.onHistory}>
          {historyOpen ? 'Ocultar historial' : `Historial (${runs.length})`}
        </button>
        <button type="button" className="btn btn-sm" onClick={props.onDelete}>
          Borrar
        </button>
      </div>
      {pickerOpen && trigger.type === 'file' && (
        <TestPicker trigger={trigger} onPrepare={(file) => props.onPrepare(true, file)} onCancel={() => props.onOpenPicker(false)} />
      )}
      {historyOpen && <AutomationHistory name={name} runs={runs} />}
    </li>
  );
}

/** The open project's automations: switches, tests, history, deletion and the editor. */
export function AutomationsPage() {
  const backend = useAppStore((state) => state.backend);
  const project = useAppStore((state) => state.project);
  const pending = useAppStore((state) => state.pendingAutomations);
  const [automations, setAutomations] = useState<Automation[]>([]);
  const [runs, setRuns] = useState<AutomationRun[]>([]);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [historyFor, setHistoryFor] = useState<string | null>(null);
  const [pickerFor, setPickerFor] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const projectId = project?.id;

  const reload = useCallback(async () => {
    if (!backend || projectId === undefined) return;
    const [list, history] = await Promise.all([
      automationsApi.list(backend, projectId).catch(() => [] as Automation[]),
      automationsApi.runs(backend, projectId, undefined, RUNS_LIMIT).catch(() => []),
    ]);
    // A reply for a project that is no longer open is dropped.
    if (useAppStore.getState().project?.id !== projectId) return;
    setAutomations(list);
    setRuns(history as AutomationRun[]);
  }, [backend, projectId]);

  useEffect(() => {
    void reload();
  }, [reload, pending]);

  useEffect(() => {
    setEditing(null);
    setHistoryFor(null);
    setPickerFor(null);
    setError(null);
  }, [projectId]);

  if (!backend || !project) return null;
  const loadPending = () => useAppStore.getState().loadPendingAutomations();

  const toggle = async (automation: Automation) => {
    setError(null);
    const definition = definitionOf(automation);
    try {
      await automationsApi.update(backend, project.id, automation.id, definitionBody({ ...definition, enabled: !definition.enabled }));
      await reload();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const prepare = async (automation: Automation, test: boolean, file?: string) => {
    setError(null);
    try {
      await automationsApi.prepare(backend, project.id, automation.id, test, file);
      setPickerFor(null);
      await loadPending();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const remove = async (automation: Automation) => {
    const name = definitionOf(automation).name;
    const confirmed = await confirmAction({
      title: `Borrar «${name}»`,
      message: 'Sus ejecuciones pendientes se detienen. El historial se conserva.',
      confirmLabel: 'Borrar',
      danger: true,
    });
    if (!confirmed) return;
    try {
      await automationsApi.remove(backend, project.id, automation.id);
    } catch (failure) {
      setError(messageOf(failure));
    }
    await reload();
    await loadPending();
  };

  const save = async (value: AutomationDefinition) => {
    const body = definitionBody(value);
    const saved = editing?.id
      ? await automationsApi.update(backend, project.id, editing.id, body)
      : await automationsApi.create(backend, project.id, body);
    await reload();
    // A new webhook stays open so its secret address can be copied.
    if (!editing?.id && saved.trigger.type === 'webhook') setEditing({ id: saved.id, value: definitionOf(saved) });
    else setEditing(null);
  };

  if (editing) {
    return (
      <AutomationEditor
        key={editing.id ?? 'new'}
        initial={editing.value}
        automationId={editing.id}
        onCancel={() => setEditing(null)}
        onSave={save}
      />
    );
  }

  return (
    <section className="automations-section" aria-label="Automatizaciones">
      <header className="automations-heading">
        <Workflow size={18} aria-hidden="true" />
        <div>
          <h2 className="automations-title">{`Automatizaciones de ${project.name}`}</h2>
          <p className="text-muted">{PAGE_INTRO}</p>
        </div>
      </header>
      {error !== null && <p className="automation-error">{error}</p>}
      <ul className="automation-list">
        {automations.map((automation) => (
          <AutomationEntry
            key={automation.id}
            automation={automation}
            runs={runs.filter((run) => run.automationId === automation.id)}
            historyOpen={historyFor === automation.id}
            pickerOpen={pickerFor === automation.id}
            onToggle={() => void toggle(automation)}
            onPrepare={(test, file) => void prepare(automation, test, file)}
            onOpenPicker={(open) => setPickerFor(open ? automation.id : null)}
            onEdit={() => setEditing({ id: automation.id, value: definitionOf(automation) })}
            onHistory={() => setHistoryFor(historyFor === automation.id ? null : automation.id)}
            onDelete={() => void remove(automation)}
          />
        ))}
      </ul>
      <div>
        <button
          type="button"
          className="btn"
          disabled={automations.length >= LIMITS.automations}
          onClick={() => setEditing({ value: newAutomation() })}
        >
          <Plus size={14} aria-hidden="true" />
          Nueva automatización
        </button>
      </div>
    </section>
  );
}
