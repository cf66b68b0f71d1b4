import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, Plan } from '../../app/services/records';
import { buttonByText, click, flush, installBridge, mount, unmountAll } from '../../app/testing/render';
import type { ChangeEntry } from '../chat/chatRecords';
import { WorkIndicator } from '../chat/WorkIndicator';
import { ChangeList } from './ChangeList';
import { MessageBubble } from './MessageBubble';
import { MessageMarkdown } from './MessageMarkdown';
import { PlanCard } from './PlanCard';

afterEach(() => {
  unmountAll();
  delete window.quilloryNative;
  vi.useRealTimers();
});

const levels = [
  { id: 1, name: 'Rápido' },
  { id: 3, name: 'A fondo' },
];

const reply = (fields: Partial<ChatMessage> & Record<string, unknown> = {}): ChatMessage => ({
  id: 'bot_1',
  role: 'assistant',
  content: 'Hola',
  timestamp: '10:05',
  status: 'done',
  ...fields,
});

const change = (name: string, input: Record<string, unknown>, ok = true, summary = 'hecho', docSteps = 1): ChangeEntry => ({
  tool: { id: name, name, input },
  ok,
  summary,
  docSteps,
});

function bubble(message: ChatMessage, ownKeyProvider = false, undoBlockedReason?: string) {
  const onUndo = vi.fn();
  const { container } = mount(
    <MessageBubble message={message} levels={levels} ownKeyProvider={ownKeyProvider} undoBlockedReason={undoBlockedReason} onUndo={onUndo} />,
  );
  return { container, onUndo, time: container.querySelector('.bubble-time')?.textContent };
}

describe('message bubble', () => {
  it.each([
    ['a reply with a level shows level, model and review', reply({ level: 3, model: 'claude-sonnet-4', reviewCorrections: 0 }), false, 'A fondo · Claude Sonnet 4 · Revisado: sin correcciones · 10:05'],
    ['a level whose model is auto shows the level alone', reply({ level: 3, model: 'auto' }), false, 'A fondo · 10:05'],
    ['a model with a user key shows the model', reply({ model: 'gpt-4o' }), true, 'GPT 4o · 10:05'],
    ['a model of the included provider only shows the time', reply({ model: 'gpt-4o', reviewCorrections: 2 }), false, '10:05'],
    ['a user message shows the time', { id: 'user_1', role: 'user', content: 'x', timestamp: '10:05', level: 3 } as ChatMessage, true, '10:05'],
  ])('%s', (_name, message, ownKey, time) => {
    expect(bubble(message, ownKey).time).toBe(time);
  });

  it('draws the user text plain and the reply as markdown', () => {
    const user = bubble({ id: 'user_1', role: 'user', content: '**uno**\ndos', timestamp: '10:00' });
    expect(user.container.querySelector('.bubble-user .bubble-plain')?.textContent).toBe('**uno**\ndos');
    expect(user.container.querySelector('.bubble-author')?.textContent).toBe('Tú');
    const answer = bubble(reply({ content: '**uno**' }));
    expect(answer.container.querySelector('.bubble-assistant .markdown-body strong')?.textContent).toBe('uno');
    expect(answer.container.querySelector('.bubble-author')?.textContent).toBe('Asistente');
  });

  it.each([
    ['streaming without content', reply({ status: 'streaming', content: '' }), 'Consultando documento y contexto…'],
    ['stopped', reply({ status: 'stopped' }), 'Respuesta detenida.'],
    ['failed with a text', reply({ status: 'error', error: 'Se cortó' }), 'Se cortó'],
    ['failed without a text', reply({ status: 'error' }), 'Error desconocido'],
  ])('a reply %s says so', (_name, message, text) => {
    expect(bubble(message).container.textContent).toContain(text);
  });

  it('lists steps with their state and the notices', () => {
    const { container } = bubble(
      reply({
        steps: [
          { id: 'a', label: 'Leyó', ok: true, kind: 'read' },
          { id: 'b', label: 'Leyendo web…', ok: true, running: true, kind: 'web' },
          { id: 'c', label: 'Falló', ok: false, kind: 'error' },
        ],
        notices: ['Revisando el documento'],
      }),
    );
    const steps = [...container.querySelectorAll('.agent-steps li')];
    expect(steps.map((step) => [step.textContent, step.className])).toEqual([
      ['Leyó', ''],
      ['Leyendo web…', 'is-running'],
      ['Falló', 'is-failed'],
    ]);
    expect(container.querySelector('.bubble-notice')?.textContent).toBe('Revisando el documento');
  });
});

describe('change list', () => {
  function list(changes: ChangeEntry[], undone = false, reason?: string) {
    const onUndo = vi.fn();
    const { container } = mount(<ChangeList changes={changes} undone={undone} undoBlockedReason={reason} onUndo={onUndo} />);
    return { container, onUndo, button: buttonByText(container, 'Deshacer cambios') };
  }

  it('shows each change with its title, summary and excerpt', () => {
    const { container } = list([
      change('replace_text', { search: 'viejo', replacement: '' }, true, '1 reemplazo'),
      change('fill_variables', { values: [{ name: 'NOMBRE', value: 'Ana' }] }, true, '1 marcador rellenado'),
      change('fill_pending', { items: [{ id: 'm1', text: 'Bogotá' }, { id: 'm2', text: 'x' }, { id: 'm3', text: 'y' }] }, false, 'falló'),
      change('insert_content', { paragraphs: [{ text: '  ' }, { text: 'Cláusula' }] }, true, '2 párrafos insertados al final'),
      change('mystery_tool', {}, true, 'algo'),
    ]);
    const rows = [...container.querySelectorAll('.change')];
    expect(rows.map((row) => row.querySelector('.change-title')?.textContent ?? '')).toEqual(['Reemplazo', 'Marcadores', 'Marcas completadas', 'Contenido insertado', '']);
    expect(rows[0]?.querySelector('.proposal-diff')?.textContent).toBe('viejo (eliminado)');
    expect(rows[0]?.querySelector('del')?.textContent).toBe('viejo');
    expect(rows[1]?.querySelector('dt')?.textContent).toBe('NOMBRE');
    expect(rows[1]?.querySelector('dd')?.textContent).toBe('Ana');
    expect(rows[2]?.className).toBe('change is-failed');
    expect(rows[2]?.querySelector('.change-excerpt')?.textContent).toBe('«Bogotá» y 2 más');
    expect(rows[3]?.querySelector('.change-excerpt')?.textContent).toBe('«Cláusula»');
    expect(rows[4]?.querySelector('.change-summary')?.textContent).toBe('algo');
  });

  it('has no footer when every change failed', () => {
    const { container } = list([change('replace_text', { search: 'a', replacement: 'b' }, false, 'no aparece', 0)]);
    expect(container.querySelector('.changes-footer')).toBeNull();
  });

  it('offers the undo, refuses it with a reason, and says when it was done', () => {
    const open = list([change('insert_content', {})]);
    click(open.button);
    expect(open.onUndo).toHaveBeenCalledOnce();
    const refused = list([change('insert_content', {})], false, 'El documento cambió después; usa ⌘Z en el editor.');
    expect(refused.button?.disabled).toBe(true);
    expect(refused.container.querySelector('.changes-hint')?.textContent).toBe('El documento cambió después; usa ⌘Z en el editor.');
    const undone = list([change('insert_content', {})], true);
    expect(undone.button).toBeUndefined();
    expect(undone.container.querySelector('.changes')?.className).toBe('changes is-undone');
    expect(undone.container.querySelector('.changes-footer')?.textContent).toBe('Cambios deshechos.');
  });
});

describe('markdown of a reply', () => {
  const markdown = (text: string) => mount(<MessageMarkdown text={text} />).container;

  it('renders GitHub-flavoured markdown and never raw HTML', () => {
    const container = markdown('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~no~~ <b onclick="x()">negrita</b><script>alert(1)</script>\n\n- [x] hecho');
    expect(container.querySelectorAll('table td')).toHaveLength(2);
    expect(container.querySelector('del')?.textContent).toBe('no');
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('script')).toBeNull();
  });

  it('drops script addresses and shows pictures as links', () => {
    const container = markdown('[malo](javascript:alert(1)) ![foto](https://img.example/a.png)');
    const links = [...container.querySelectorAll('a')];
    expect(links[0]?.getAttribute('href')).toBe('');
    expect(container.querySelector('img')).toBeNull();
    expect(links[1]?.getAttribute('href')).toBe('https://img.example/a.png');
    expect(links[1]?.textContent).toBe('foto');
  });

  it.each([
    ['https://ejemplo.org/a', true],
    ['http://ejemplo.org', true],
    ['mailto:ana@ejemplo.org', true],
    ['/docs/relativo', false],
    ['ftp://ejemplo.org/f', false],
  ])('a link to %s opens in a new context; the shell opener takes it: %s', async (href, viaShell) => {
    const bridge = installBridge({ 'plugin:opener|open_url': () => null });
    const container = markdown(`[enlace](${href})`);
    const link = container.querySelector('a')!;
    expect(link.getAttribute('target')).toBe('_blank');
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    await flush();
    expect(bridge.calls).toEqual(viaShell ? [{ cmd: 'plugin:opener|open_url', args: { url: href } }] : []);
    expect(event.defaultPrevented).toBe(viaShell);
  });

  it('outside the shell, links are left to the page', () => {
    const link = markdown('[a](https://ejemplo.org)').querySelector('a')!;
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('plan card', () => {
  it('shows progress, steps by state and stays open while steps remain', () => {
    const plan: Plan = {
      title: 'Informe',
      steps: [
        { id: '1', title: 'Leer', status: 'hecho' },
        { id: '2', title: 'Redactar', status: 'en_curso', notes: 'sección 2' },
        { id: '3', title: 'Revisar', status: 'pendiente' },
      ],
    };
    const { container } = mount(<PlanCard plan={plan} />);
    const card = container.querySelector('details')!;
    expect(card.open).toBe(true);
    expect(card.querySelector('summary')?.textContent).toBe('Informe1/3');
    expect([...card.querySelectorAll('.plan-step')].map((step) => step.className)).toEqual(['plan-step is-hecho', 'plan-step is-en_curso', 'plan-step is-pendiente']);
    expect(card.querySelectorAll('.plan-step')[1]?.getAttribute('title')).toBe('sección 2');
    const finished = mount(<PlanCard plan={{ steps: [{ title: 'Leer', status: 'hecho' }] }} />).container.querySelector('details')!;
    expect(finished.open).toBe(false);
  });
});

describe('work indicator', () => {
  it.each([
    ['max_steps', 'Se detuvo: llegó al límite de pasos de la respuesta', '1 min 15 s'],
    ['cancelled', 'Detenido', '1 min 15 s'],
    ['error', 'Terminó con un error', '1 min 15 s'],
    ['end_turn', 'Listo', 'terminó en 1 min 15 s'],
    ['', 'Listo', 'terminó en 1 min 15 s'],
  ])('a run that ended with %j', (stop, phase, meta) => {
    const { container } = mount(<WorkIndicator progress={{ phase: 'x', startedAt: 0, done: { seconds: 75, stop } }} />);
    expect(container.querySelector('.work-phase')?.textContent).toBe(phase);
    expect(container.querySelector('.work-meta')?.textContent).toBe(meta);
  });

  it('counts the seconds while running', async () => {
    vi.useFakeTimers();
    let now = 10_000;
    const { container } = mount(<WorkIndicator progress={{ phase: 'Pensando', startedAt: 10_000 }} now={() => now} />);
    expect(container.textContent).toBe('Pensando…0 s');
    now = 12_400;
    await vi.advanceTimersByTimeAsync(1000);
    await flush();
    expect(container.querySelector('.work-meta')?.textContent).toBe('2 s');
  });
});
