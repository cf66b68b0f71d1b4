import { describe, expect, it } from 'vitest';
import type { OnboardingState } from '../services/records';
import {
  buildClientProfileMarkdown,
  buildProjectProfileMarkdown,
  countDone,
  emptyClientProfileForm,
  emptyProjectProfileForm,
  firstOpenStep,
  folderNameOf,
} from './onboardingModel';

const state = (steps: OnboardingState['steps']): OnboardingState => ({ closed: false, steps });

describe('step functions', () => {
  it.each([
    [{}, 'cuenta', 'cuenta', 0],
    [{ cuenta: 'hecho' }, 'cuenta', 'perfil', 1],
    [{ cuenta: 'hecho', perfil: 'hecho' }, 'perfil', 'proyecto', 2],
    [{ cuenta: 'saltado', perfil: 'hecho', proyecto: 'hecho' }, 'perfil', null, 2],
    [{ cuenta: 'saltado', perfil: 'hecho' }, 'cuenta', 'cuenta', 1],
    [{ cuenta: 'hecho', perfil: 'hecho', proyecto: 'hecho' }, 'cuenta', null, 3],
  ] as const)('%o from %s: first open %s, %i done', (steps, from, open, done) => {
    expect(firstOpenStep(state(steps), from)).toBe(open);
    expect(countDone(state(steps))).toBe(done);
  });
});

describe('profile texts', () => {
  it('a client profile with only the name (currency cleared) has the heading, the name and the formal tone', () => {
    const form = { ...emptyClientProfileForm(), name: '  Ana Pérez ', currency: ' ' };
    expect(buildClientProfileMarkdown(form)).toBe(
      '# Perfil del cliente\n\n- **Nombre o razón social:** Ana Pérez\n- **Tono:** formal\n',
    );
  });

  it('a full client profile keeps the order of the fields', () => {
    const form = {
      name: 'Acme',
      idNumber: '900',
      business: 'obras',
      documents: 'propuestas',
      location: 'Cali',
      currency: 'COP',
      tone: 'cercano' as const,
      website: 'https://acme.co',
    };
    expect(buildClientProfileMarkdown(form).split('\n')).toEqual([
      '# Perfil del cliente',
      '',
      '- **Nombre o razón social:** Acme',
      '- **Identificación:** 900',
      '- **A qué se dedica:** obras',
      '- **Documentos que hace y para quién:** propuestas',
      '- **Ciudad y país:** Cali',
      '- **Moneda:** COP',
      '- **Tono:** cercano',
      '- **Página web:** https://acme.co',
      '',
    ]);
  });

  it('a project profile joins the chosen sources and marks a confidential project', () => {
    const form = {
      ...emptyProjectProfileForm(),
      purpose: ' licitaciones ',
      sources: { files: false, web: true, client: true },
      confidential: true,
    };
    expect(buildProjectProfileMarkdown(' Obras/2027 ', form)).toBe(
      '# Perfil del proyecto: Obras/2027\n\n' +
        '- **Para qué es:** licitaciones\n' +
        '- **De dónde vienen los datos:** páginas de internet, lo que entrega el cliente\n' +
        '- **Confidencial:** sí; no compartir su contenido fuera del proyecto\n',
    );
  });

  it('a project with no source chosen leaves the sources line out', () => {
    const form = { ...emptyProjectProfileForm(), sources: { files: false, web: false, client: false } };
    expect(buildProjectProfileMarkdown('P', form)).toBe('# Perfil del proyecto: P\n\n');
  });

  it('folder names replace slashes, backslashes and colons', () => {
    expect(folderNameOf(' Obras/2027\\a:b ')).toBe('Obras-2027-a-b');
  });
});
