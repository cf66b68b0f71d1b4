import { ArrowDown, ArrowLeft, ArrowUp, Plus, Trash2, type LucideIcon } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { BackendError } from '../../app/backend/client';
import { accountApi } from '../../app/services/accountApi';
import { automationsApi, type WebhookInfo } from '../../app/services/automationsApi';
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';
import { confirmAction } from '../../app/ui/dialogs';
import { LIMITS, newStep, STEP_TYPES, withTrigger, type AutomationDefinition, type Step } from './automationModel';
import { stepKindLabels } from './automationTexts';
import { ConditionsFields } from './ConditionsCard';
import { checkDefinition, type DefinitionProblem } from './definitionChecks';
import { StepEditor } from './StepEditor';
import { FileTriggerFields, ScheduleTriggerFields, TriggerTypeSelect } from './TriggerFields';
import { noticeFields, WebhookPanel } from './WebhookPanel';

interface Props {
  initial: AutomationDefinition;
  automationId?: string;
  onCancel(): void;
  /** Resolves once saved; throws with the backend's error otherwise. */
  onSave(value: AutomationDefinition): Promise<void>;
}

function Card({ title, error, children }: { title: string; error?: string; children: ReactNode }) {
  return (
    <fieldset className="automation-card">
      <legend className="automation-card-title">{title}</legend>
      {children}
      {error !== undefined && <p className="automation-error">{error}</p>}
    </fieldset>
  );
}

function useSignedIn(): boolean {
  const backend = useAppStore((state) => state.backend);
  const [signedIn, setSignedIn] = useState(false);
  useEffect(() => {
    if (!backend) return;
    let live = true;
    accountApi
      .status(backend)
      .then((status) => live && setSignedIn(status.account !== null && status.account !== undefined))
      .catch(() => live && setSignedIn(false));
    return () => {
      live = false;
    };
  }, [backend]);
  return signedIn;
}

/** The webhook's address and latest notice, read again whenever a notice may have arrived. */
function useWebhookInfo(automationId: string | undefined, webhook: boolean) {
  const backend = useAppStore((state) => state.backend);
  const projectId = useAppStore((state) => state.project?.id);
  const pendingCount = useAppStore((state) => state.pendingAutomations.length);
  const [info, setInfo] = useState<WebhookInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!backend || projectId === undefined || automationId === undefined || !webhook) return;
    let live = true;
    automationsApi
      .webhook(backend, projectId, automationId)
      .then((reply) => live && (setInfo(reply), setError(null)))
      .catch((failure: unknown) => live && setError(messageOf(failure)));
    return () => {
      live = false;
    };
  }, [backend, projectId, automationId, webhook, pendingCount]);

  const regenerate = async () => {
    if (!backend || projectId === undefined || automationId === undefined) return;
    const confirmed = await confirmAction({
      title: 'Regenerar la URL',
      message: 'La URL actual dejará de funcionar: tendrás que pegar la nueva en el otro sistema.',
      confirmLabel: 'Regenerar',
      danger: true,
    });
    if (!confirmed) return;
    try {
      const { url } = await automationsApi.regenerateWebhook(backend, projectId, automationId);
      setInfo((current) => ({ ...(current ?? {}), url }));
    } catch (failure) {
      setError(messageOf(failure));
    }
  };
  return { info, error, regenerate };
}

function IconButton({ label, Icon, disabled, onClick }: { label: string; Icon: LucideIcon; disabled: boolean; onClick(): void }) {
  return (
    <button type="button" className="btn btn-sm btn-ghost" title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      <Icon size={14} aria-hidden="true" />
    </button>
  );
}

function moved(steps: Step[], from: number, to: number): Step[] {
  const next = [...steps];
  const [step] = next.splice(from, 1);
  if (step) next.splice(to, 0, step);
  return next;
}

export function AutomationEditor({ initial, automationId, onCancel, onSave }: Props) {
  const tree = useAppStore((state) => state.tree);
  const signedIn = useSignedIn();
  const [value, setValue] = useState(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<DefinitionProblem | null>(null);
  const webhook = useWebhookInfo(automationId, initial.trigger.type === 'webhook');
  const { trigger } = value;
  const fields = trigger.type === 'webhook' ? noticeFields(webhook.info) : [];
  const docxPaths = tree.filter((entry) => entry.kind === 'docx').map((entry) => entry.path);
  const markdownPaths = tree.filter((entry) => entry.kind === 'md').map((entry) => entry.path);
  const errorFor = (card: string) => (error?.card === card ? error.message : undefined);
  const placedCards = ['name', 'trigger', 'conditions', ...value.steps.map((_, index) => `steps[${index}]`)];
  const looseError = error && !placedCards.includes(error.card) ? error.message : undefined;

  const setSteps = (steps: Step[]) => setValue({ ...value, steps });
  const setStep = (index: number, step: Step) => setSteps(value.steps.map((item, i) => (i === index ? step : item)));

  const submit = async () => {
    if (saving) return;
    const problem = checkDefinition(value);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await onSave(value);
    } catch (failure) {
      setError({ card: failure instanceof BackendError ? (failure.card ?? '') : '', message: messageOf(failure) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className="automation-editor"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <header className="automation-editor-head">
        <button type="button" className="btn btn-sm btn-ghost" title="Volver a la lista" disabled={saving} onClick={onCancel}>
          <ArrowLeft size={14} aria-hidden="true" />
          Volver
        </button>
        <h2 className="automations-title">{initial.name ? `Editar «${initial.name}»` : 'Nueva automatización'}</h2>
      </header>

      <label className="automation-field">
        Nombre
        <input
          className="text-input"
          required
          maxLength={LIMITS.name}
          autoFocus
          value={value.name}
          onChange={(event) => setValue({ ...value, name: event.target.value })}
        />
      </label>
      {errorFor('name') !== undefined && <p className="automation-error">{errorFor('name')}</p>}

      <Card title="Cuando" error={errorFor('trigger')}>
        <TriggerTypeSelect trigger={trigger} signedIn={signedIn} onChange={(next) => setValue(withTrigger(value, next))} />
        {trigger.type === 'webhook' && (
          <WebhookPanel
            signedIn={signedIn}
            saved={automationId !== undefined && initial.trigger.type === 'webhook'}
            info={webhook.info}
            error={webhook.error}
            onRegenerate={() => void webhook.regenerate()}
          />
        )}
        {trigger.type === 'file' && <FileTriggerFields trigger={trigger} tree={tree} onChange={(next) => setValue(withTrigger(value, next))} />}
        {trigger.type === 'schedule' && (
          <ScheduleTriggerFields trigger={trigger} signedIn={signedIn} onChange={(next) => setValue(withTrigger(value, next))} />
        )}
      </Card>

      {(trigger.type === 'file' || trigger.type === 'webhook') && (
        <Card
          title={trigger.type === 'file' ? 'Si (opcional): el nombre del archivo…' : 'Si (opcional): un campo del aviso…'}
          error={errorFor('conditions')}
        >
          <ConditionsFields
            webhook={trigger.type === 'webhook'}
            conditions={value.conditions}
            noticeFields={fields}
            onChange={(conditions) => setValue({ ...value, conditions })}
          />
        </Card>
      )}

      <Card title="Hacer (cada paso espera tu clic)">
        {value.steps.map((step, index) => (
          <div key={index} className="automation-step">
            <div className="automation-step-head">
              <strong>{`${index + 1}. ${stepKindLabels[step.type]}`}</strong>
              <span className="automation-row">
                <IconButton label="Subir" Icon={ArrowUp} disabled={index === 0} onClick={() => setSteps(moved(value.steps, index, index - 1))} />
                <IconButton
                  label="Bajar"
                  Icon={ArrowDown}
                  disabled={index === value.steps.length - 1}
                  onClick={() => setSteps(moved(value.steps, index, index + 1))}
                />
                <IconButton
                  label="Quitar"
                  Icon={Trash2}
                  disabled={value.steps.length === 1}
                  onClick={() => setSteps(value.steps.filter((_, i) => i !== index))}
                />
              </span>
            </div>
            <StepEditor
              step={step}
              onChange={(next) => setStep(index, next)}
              docxPaths={docxPaths}
              markdownPaths={markdownPaths}
              fileTrigger={trigger.type === 'file'}
              noticeFields={fields}
            />
            {errorFor(`steps[${index}]`) !== undefined && <p className="automation-error">{errorFor(`steps[${index}]`)}</p>}
          </div>
        ))}
        {value.steps.length < LIMITS.steps && (
          <div className="automation-row">
            {STEP_TYPES.map((type) => (
              <button key={type} type="button" className="btn btn-sm" onClick={() => setSteps([...value.steps, newStep(type)])}>
                <Plus size={14} aria-hidden="true" />
                {stepKindLabels[type]}
              </button>
            ))}
          </div>
        )}
      </Card>

      {looseError !== undefined && <p className="automation-error">{looseError}</p>}
      <div className="automation-row">
        <button type="button" className="btn" disabled={saving} onClick={onCancel}>
          Cancelar
        </button>
        <button type="submit" className="btn btn-primary" disabled={saving}>
          {saving ? 'Guardando…' : 'Guardar'}
        </button>
      </div>
    </form>
  );
}
