import type { TreeEntry } from '../../app/services/records';
import {
  FILE_KINDS,
  triggerDefaults,
  type FileTrigger,
  type ScheduleEvery,
  type ScheduleTrigger,
  type Trigger,
  type TriggerType,
} from './automationModel';
import { fileKindLabels, weekdayName } from './automationTexts';

const WEEKDAY_NUMBERS = [1, 2, 3, 4, 5, 6, 7];

export function TriggerTypeSelect({ trigger, signedIn, onChange }: { trigger: Trigger; signedIn: boolean; onChange(trigger: Trigger): void }) {
  return (
    <select
      className="text-input"
      aria-label="Cuando"
      value={trigger.type}
      onChange={(event) => onChange(triggerDefaults(event.target.value as TriggerType, signedIn))}
    >
      <option value="file">Llega un archivo a una carpeta</option>
      <option value="webhook" disabled={!signedIn}>
        {signedIn ? 'Llega un aviso de otro sistema (webhook)' : 'Llega un aviso de otro sistema (webhook) · requiere iniciar sesión'}
      </option>
      <option value="schedule">Según un horario</option>
      <option value="manual">Manualmente (botón «Ejecutar ahora»)</option>
    </select>
  );
}

export function FileTriggerFields({ trigger, tree, onChange }: { trigger: FileTrigger; tree: TreeEntry[]; onChange(trigger: FileTrigger): void }) {
  const folders = tree.filter((entry) => entry.kind === 'folder').map((entry) => entry.path);
  // A folder the tree no longer lists stays choosable, so opening the editor changes nothing.
  if (trigger.folder !== '' && !folders.includes(trigger.folder)) folders.unshift(trigger.folder);
  const toggleKind = (kind: FileTrigger['kinds'][number], on: boolean) =>
    onChange({ ...trigger, kinds: on ? [...trigger.kinds, kind] : trigger.kinds.filter((item) => item !== kind) });
  return (
    <div className="automation-fields">
      <select className="text-input" aria-label="Carpeta" value={trigger.folder} onChange={(event) => onChange({ ...trigger, folder: event.target.value })}>
        <option value="">Carpeta principal</option>
        {folders.map((folder) => (
          <option key={folder} value={folder}>{`${folder}/`}</option>
        ))}
      </select>
      <select
        className="text-input"
        aria-label="Cuándo"
        value={trigger.on}
        onChange={(event) => onChange({ ...trigger, on: event.target.value as FileTrigger['on'] })}
      >
        <option value="created">Solo al crearse</option>
        <option value="created_or_changed">Al crearse o cambiar</option>
      </select>
      <div className="automation-row">
        {FILE_KINDS.map((kind) => (
          <label key={kind} className="automation-check">
            <input type="checkbox" checked={trigger.kinds.includes(kind)} onChange={(event) => toggleKind(kind, event.target.checked)} />
            {fileKindLabels[kind]}
          </label>
        ))}
      </div>
    </div>
  );
}

export function ScheduleTriggerFields({
  trigger,
  signedIn,
  onChange,
}: {
  trigger: ScheduleTrigger;
  signedIn: boolean;
  onChange(trigger: ScheduleTrigger): void;
}) {
  return (
    <div className="automation-fields">
      <select
        className="text-input"
        aria-label="Cada cuánto"
        value={trigger.every}
        onChange={(event) => onChange({ ...trigger, every: event.target.value as ScheduleEvery, weekday: trigger.weekday ?? 1 })}
      >
        <option value="day">Todos los días</option>
        <option value="weekdays">De lunes a viernes</option>
        <option value="weekly">Un día de la semana</option>
      </select>
      {trigger.every === 'weekly' && (
        <select
          className="text-input"
          aria-label="Día"
          value={trigger.weekday ?? 1}
          onChange={(event) => onChange({ ...trigger, weekday: Number(event.target.value) })}
        >
          {WEEKDAY_NUMBERS.map((day) => (
            <option key={day} value={day}>
              {weekdayName(day)}
            </option>
          ))}
        </select>
      )}
      <input
        className="text-input"
        type="time"
        aria-label="Hora"
        required
        value={trigger.time}
        onChange={(event) => onChange({ ...trigger, time: event.target.value })}
      />
      <label className="automation-check" title={signedIn ? undefined : 'Inicia sesión en Ajustes › Cuenta para usarlo'}>
        <input
          type="checkbox"
          disabled={!signedIn}
          checked={trigger.guaranteed}
          onChange={(event) => onChange({ ...trigger, guaranteed: event.target.checked })}
        />
        {`Garantizado: aunque el equipo esté apagado, queda listo al abrir la app${signedIn ? '' : ' (requiere iniciar sesión)'}`}
      </label>
    </div>
  );
}
