// The tools' paragraph records as the editor's paragraph input.
import type { ParagraphInput } from '../../documents/document-tab/editorSurface';

const STYLE_PRESETS: Record<string, { style?: string; align?: string }> = {
  title: { style: 'Title', align: 'center' },
  heading: { style: 'Heading1' },
  subheading: { style: 'Heading2' },
  minor_heading: { style: 'Heading3' },
};
const NORMAL_PRESET: { style?: string; align?: string } = { align: 'both' };
const ALIGNMENTS: Record<string, string> = { left: 'left', center: 'center', right: 'right', justify: 'both' };

export function paragraphSpecs(paragraphs: unknown): ParagraphInput[] {
  if (!Array.isArray(paragraphs)) return [];
  return paragraphs.map((item: unknown) => {
    const record = (typeof item === 'object' && item !== null ? item : { text: item }) as Record<string, unknown>;
    const style = typeof record.style === 'string' ? record.style : '';
    const preset = Object.hasOwn(STYLE_PRESETS, style) ? STYLE_PRESETS[style]! : NORMAL_PRESET;
    const text = record.text === undefined || record.text === null ? '' : String(record.text);
    const spec: ParagraphInput = { text };
    if (preset.style) spec.style = preset.style;
    let align = preset.align;
    if (record.align !== undefined && record.align !== null) {
      // A given alignment replaces the preset's; an unknown one leaves none.
      align = typeof record.align === 'string' && Object.hasOwn(ALIGNMENTS, record.align) ? ALIGNMENTS[record.align] : undefined;
    }
    if (align) spec.align = align;
    return spec;
  });
}
