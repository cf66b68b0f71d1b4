// The default quality level and the way the assistant researches on the web.
import { useState } from 'react';
import { llmApi } from '../services/llmApi';
import type { LlmState, PreferenceChange } from '../services/records';
import { useAppStore } from '../store/appStore';
import { messageOf } from '../store/storeHelpers';
import { QualityLevelPicker } from '../ui/QualityLevelPicker';
import { DEFAULT_QUALITY_LEVEL } from '../ui/qualityLevels';
import { ChoiceGroup, ErrorLine } from './parts';

/** Sends one preference and reloads the providers; the failure text, or null. */
function usePreferenceWriter() {
  const [error, setError] = useState<string | null>(null);
  const write = async (change: PreferenceChange) => {
    const { backend, refreshProviders } = useAppStore.getState();
    if (!backend) return;
    setError(null);
    try {
      await llmApi.updatePreferences(backend, change);
      await refreshProviders();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };
  return { error, write };
}

export function DefaultLevelSetting({ llm }: { llm: LlmState }) {
  const { error, write } = usePreferenceWriter();
  if (llm.levels.length === 0) return null;
  const value = llm.level ?? DEFAULT_QUALITY_LEVEL;
  return (
    <div className="settings-block">
      <span className="settings-label">Nivel de calidad predeterminado</span>
      <p className="text-muted settings-hint">
        El nivel decide cuánto cuidado pone el asistente en cada respuesta. En el chat puedes cambiarlo para cada proyecto.
      </p>
      <QualityLevelPicker
        variant="list"
        levels={llm.levels}
        value={value}
        onChange={(level) => {
          if (level !== value) void write({ level });
        }}
      />
      <ErrorLine text={error} />
    </div>
  );
}

type Judge = 'zelk' | 'modelo_barato';
type Mode = 'pasos' | 'fases';

const MODE_CHOICES = [
  { value: 'pasos', label: 'Paso a paso' },
  { value: 'fases', label: 'Por fases' },
] as const;

const JUDGE_CHOICES = [
  { value: 'zelk', label: 'Zelk' },
  { value: 'modelo_barato', label: 'Modelo barato' },
] as const;

export function ResearchSetting({ llm }: { llm: LlmState }) {
  const { error, write } = usePreferenceWriter();
  const orchestrator = llm.research?.orchestrator ?? true;
  const judge: Judge = llm.research?.judge === 'modelo_barato' ? 'modelo_barato' : 'zelk';

  const send = (next: { orchestrator: boolean; judge: Judge }) => {
    if (next.orchestrator === orchestrator && next.judge === judge) return;
    void write({ research: next });
  };

  return (
    <div className="settings-block">
      <span className="settings-label">Investigación en la web</span>
      <ChoiceGroup<Mode>
        label="Forma de investigar"
        choices={MODE_CHOICES}
        value={orchestrator ? 'fases' : 'pasos'}
        onChange={(mode) => send({ orchestrator: mode === 'fases', judge })}
      />
      <p className="text-muted settings-hint">
        {orchestrator
          ? 'El asistente investiga en fases fijas: busca, lee y comprueba cada dato con su cita o con la captura de la página.'
          : 'El asistente decide en cada paso qué buscar y qué leer.'}
      </p>
      {orchestrator && (
        <>
          <span className="settings-label">Quién decide</span>
          <ChoiceGroup<Judge>
            label="Juez del orquestador"
            choices={JUDGE_CHOICES}
            value={judge}
            onChange={(next) => send({ orchestrator, judge: next })}
          />
          <p className="text-muted settings-hint">
            {judge === 'zelk'
              ? 'Zelk (modelo de decisiones) elige qué leer y comprueba cada dato, también sobre las capturas de las páginas.'
              : 'Un modelo de lenguaje económico elige qué leer y comprueba cada dato.'}
          </p>
        </>
      )}
      <ErrorLine text={error} />
    </div>
  );
}
