import { describe, expect, it } from 'vitest';
import { cssColor, parseFamilyList, sanitizeFamilyName } from './sanitize';

describe('cssColor', () => {
  it.each([
    [undefined, '#000000'],
    [null, '#000000'],
    ['', '#000000'],
    ['AUTO', '#000000'],
    ['#1F2A3B', '#1F2A3B'],
    ['1F2A3B', '#1F2A3B'],
    ['fff', '#fff'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
    ['hsl(120deg 50% 50% / 0.5)', 'hsl(120deg 50% 50% / 0.5)'],
    // Values a document could carry that a canvas would ignore, keeping the last colour.
    ['#12345', '#000000'],
    ['#GGGGGG', '#000000'],
    ['red; font: 99px x', '#000000'],
    ['rgb(1,2,3) url(x)', '#000000'],
    ['12345G', '#000000'],
    [42, '#000000'],
  ])('%j gives %s', (value, expected) => {
    expect(cssColor(value)).toBe(expected);
  });

  it('uses the place-specific default', () => {
    expect(cssColor('nonsense', '#CBD5E1')).toBe('#CBD5E1');
  });
});

describe('family names', () => {
  it.each([
    ['Times New Roman', ['Times New Roman']],
    ["Tinos, 'Times New Roman', Georgia, serif", ['Tinos', 'Times New Roman', 'Georgia', 'serif']],
    ['"Calibri"', ['Calibri']],
    ['Evil", monospace; x', ['Evil', 'monospace x']],
    ['a\\"b\u0000c', ['a b c']],
    ['', []],
    [' , ,', []],
    ['Arial, arial', ['Arial']],
  ])('%j parses to %j', (family, names) => {
    expect(parseFamilyList(family)).toEqual(names);
  });

  it('bounds the length of a name', () => {
    expect(sanitizeFamilyName('x'.repeat(500)).length).toBe(100);
  });
});
