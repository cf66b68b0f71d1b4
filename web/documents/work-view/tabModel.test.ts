import { describe, expect, it } from 'vitest';
import type { ContextFile } from '../../app/store/appState';
import { parseTab, shownActiveTab, shownTabs, tabLabel } from './tabModel';

const note = (id: string): ContextFile => ({ id, name: id, title: id, content: '', includeInContext: false });
const tree = [{ path: 'notas/a.md', kind: 'md' }, { path: 'imagenes/b.png', kind: 'image' }];

describe('shown tabs', () => {
  it('keeps only tabs whose target exists, in list order', () => {
    const tabs = ['img:imagenes/b.png', 'doc', 'ctx:perdido.md', 'md:notas/a.md', 'md:notas/A.md', 'ctx:cliente.md', 'project', 'raro'];
    expect(shownTabs(tabs, [note('cliente.md')], tree)).toEqual(['img:imagenes/b.png', 'doc', 'md:notas/a.md', 'ctx:cliente.md', 'project']);
  });

  it.each([
    ['md:notas/a.md', ['doc', 'md:notas/a.md'], 'md:notas/a.md'],
    ['img:gone.png', ['doc', 'md:notas/a.md'], 'md:notas/a.md'],
    ['doc', [], null],
  ])('active %s among %j shows %s', (active, shown, expected) => {
    expect(shownActiveTab(active, shown)).toBe(expected);
  });
});

describe('tab labels', () => {
  it.each([
    ['doc', null, 'Sin título'],
    ['doc', 'informe.docx', 'informe.docx'],
    ['project', null, 'Proyecto'],
    ['ctx:cliente.md', null, 'cliente.md'],
    ['md:notas/2024/acta.md', null, 'acta.md'],
    ['img:imagenes/logo.png', null, 'logo.png'],
  ])('%s is labelled %s', (id, name, label) => {
    expect(tabLabel(id, name)).toBe(label);
  });

  it('keeps colons inside a path', () => {
    expect(parseTab('md:a:b.md')).toEqual({ kind: 'md', target: 'a:b.md' });
    expect(parseTab('otro:x')).toBeNull();
  });
});
