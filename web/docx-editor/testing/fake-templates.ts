// The fake session module with what template markers and sections need: a small marker
// scanner standing in for the engine's, and sessions with a settable section list and
// recorded section edits. Use with vi.mock('./docx-session', () => import('./testing/fake-templates')).
import type { SectionInfo } from '../types';
import { FakeSession, para } from './fake-session';

export { para };

export const scanned: string[][] = [];

/** {{key: hint}}, {key} and [note] markers, positions in code points. */
export function scan_markers_json(texts: string): string {
  const list = JSON.parse(texts) as string[];
  scanned.push(list);
  const out: unknown[] = [];
  list.forEach((text, item) => {
    for (const match of text.matchAll(/\{\{([^{}\n]+)\}\}|\{([^{}\s]+)\}|\[([^[\]\n]+)\]/g)) {
      const offset = Array.from(text.slice(0, match.index)).length;
      const raw = match[0];
      const content = match[1] ?? match[2];
      const [key, hint] = content === undefined ? [null, match[3]!.trim()] : content.split(':').map((part) => part.trim());
      out.push({
        hint: hint || null,
        item,
        key: key ?? null,
        kind: content === undefined ? 'pending' : 'field',
        length: Array.from(raw).length,
        offset,
        raw,
        syntax: match[1] !== undefined ? 'double' : match[2] !== undefined ? 'single' : 'bracket',
      });
    }
  });
  return JSON.stringify(out);
}

export class TemplateSession extends FakeSession {
  static sections: SectionInfo[] = [];

  private run(name: string, args: unknown[], fallback: () => unknown): unknown {
    this.calls.push({ name, args });
    const scripted = this.respond[name] as ((...values: unknown[]) => unknown) | undefined;
    return scripted ? scripted(...args) : fallback();
  }

  override sections_json(): string {
    return this.run('sections_json', [], () => JSON.stringify(TemplateSession.sections)) as string;
  }

  /** Replaces every key of the pairs, in the given order, within each run. */
  batch_replace(pairs: string): string {
    return this.run('batch_replace', [pairs], () => {
      let count = 0;
      for (const { key, value } of JSON.parse(pairs) as Array<{ key: string; value: string }>) {
        for (const paragraph of this.state.main) {
          for (const run of paragraph.runs) {
            const parts = run.text.split(key);
            count += parts.length - 1;
            run.text = parts.join(value);
          }
        }
      }
      return JSON.stringify({ occurrences_replaced: count, affected_files: count ? ['word/document.xml'] : [], message: `${count}` });
    }) as string;
  }

  define_section(...args: unknown[]): string {
    return this.run('define_section', args, () =>
      JSON.stringify({ key: args[0], title: args[3] ?? args[0], first: args[1], last: args[2], depth: 0, parent: null, locked: args[4] }),
    ) as string;
  }

  replace_section(...args: unknown[]): string {
    return this.run('replace_section', args, () => '{"caret":{"offset":3,"paragraph":2},"count":2,"first":1}') as string;
  }

  unwrap_section(...args: unknown[]): void {
    this.run('unwrap_section', args, () => undefined);
  }
}

export { TemplateSession as DocxSession, TemplateSession as FakeSession };
