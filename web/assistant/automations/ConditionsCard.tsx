import { Plus, Trash2 } from 'lucide-react';
import { useId } from 'react';
import { CONDITION_OPS, LIMITS, NOTICE_PREFIX, newCondition, noticeField, type Condition, type ConditionOp } from './automationModel';
import { conditionOpLabels } from './automationTexts';

interface Props {
  webhook: boolean;
  conditions: Condition[];
  noticeFields: string[];
  onChange(conditions: Condition[]): void;
}

export function ConditionsFields({ webhook, conditions, noticeFields, onChange }: Props) {
  const suggestions = useId();
  const change = (index: number, condition: Condition) => onChange(conditions.map((item, i) => (i === index ? condition : item)));
  const ops = webhook ? CONDITION_OPS : CONDITION_OPS.filter((op) => op !== 'exists');
  return (
    <>
      {webhook && (
        <datalist id={suggestions}>
          {noticeFields.map((field) => (
            <option key={field} value={field} />
          ))}
        </datalist>
      )}
      {conditions.map((condition, index) => (
        <div key={index} className="automation-row automation-condition">
          {webhook && (
            <input
              className="text-input"
              placeholder="campo"
              aria-label="Campo del aviso"
              required
              list={suggestions}
              value={noticeField(condition.field)}
              onChange={(event) => change(index, { ...condition, field: `${NOTICE_PREFIX}${event.target.value}` })}
            />
          )}
          <select
            className="text-input"
            aria-label="Comparación"
            value={condition.op}
            onChange={(event) => change(index, { ...condition, op: event.target.value as ConditionOp })}
          >
            {ops.map((op) => (
              <option key={op} value={op}>
                {conditionOpLabels[op]}
              </option>
            ))}
          </select>
          {condition.op !== 'exists' && (
            <input
              className="text-input"
              aria-label="Valor"
              required
              value={condition.value}
              onChange={(event) => change(index, { ...condition, value: event.target.value })}
            />
          )}
          <button
            type="button"
            className="btn btn-sm btn-ghost"
            title="Quitar"
            aria-label="Quitar"
            onClick={() => onChange(conditions.filter((_, i) => i !== index))}
          >
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </div>
      ))}
      {conditions.length < LIMITS.conditions && (
        <div>
          <button
            type="button"
            className="btn btn-sm"
            onClick={() => onChange([...conditions, newCondition(webhook ? 'webhook' : 'file')])}
          >
            <Plus size={14} aria-hidden="true" />
            Agregar condición
          </button>
        </div>
      )}
    </>
  );
}
