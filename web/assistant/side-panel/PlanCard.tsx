// The conversation's plan above the chat input.
import { Check, Circle, ListChecks, Loader } from 'lucide-react';
import type { Plan } from '../../app/services/records';
import { doneStepCount, planView } from '../chat/chatRecords';

function StepIcon({ status }: { status: string }) {
  if (status === 'hecho') return <Check size={13} aria-hidden />;
  if (status === 'en_curso') return <Loader size={13} aria-hidden />;
  return <Circle size={13} aria-hidden />;
}

export function PlanCard({ plan }: { plan: Plan }) {
  const view = planView(plan);
  const done = doneStepCount(view);
  return (
    <details className="plan-card" open={done < view.steps.length}>
      <summary className="plan-title">
        <ListChecks size={14} aria-hidden />
        <span className="truncate">{view.title}</span>
        <span className="plan-progress">{`${done}/${view.steps.length}`}</span>
      </summary>
      <ol className="plan-steps">
        {view.steps.map((step, index) => (
          <li key={step.id ?? index} className={`plan-step is-${step.status}`} title={step.notes}>
            <StepIcon status={step.status} />
            <span>{step.title}</span>
          </li>
        ))}
      </ol>
    </details>
  );
}
