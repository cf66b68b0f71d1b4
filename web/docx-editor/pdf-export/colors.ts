// Display-list colours as RGB fractions for the PDF.
export type Rgb = [number, number, number];

const HEX6 = /^#?([0-9a-f]{6})$/i;
const HEX3 = /^#([0-9a-f]{3})$/i;

/** The colour of a display-list text, or null for none (absent, empty, "auto"). */
export function pdfColor(value: string | null | undefined): Rgb | null {
  if (value === null || value === undefined) return null;
  const text = String(value).trim();
  if (text === '' || text.toLowerCase() === 'auto') return null;
  const long = HEX6.exec(text);
  if (long) return channels(long[1]!);
  const short = HEX3.exec(text);
  if (short) return channels([...short[1]!].map((digit) => digit + digit).join(''));
  if (/^rgba?\(/i.test(text)) {
    const numbers = text.slice(text.indexOf('(') + 1).split(/[,)\s/]+/).filter(Boolean).slice(0, 3);
    const rgb = [0, 1, 2].map((index) => {
      const number = Number.parseFloat(numbers[index] ?? '');
      return Number.isFinite(number) ? number / 255 : 0;
    });
    return rgb as Rgb;
  }
  return [0, 0, 0];
}

function channels(hex: string): Rgb {
  return [0, 2, 4].map((at) => Number.parseInt(hex.slice(at, at + 2), 16) / 255) as Rgb;
}

/** True for a page background worth filling: a colour other than white. */
export function isPaintedBackground(value: string | null | undefined): boolean {
  if (!pdfColor(value)) return false;
  return String(value).replace('#', '').toUpperCase() !== 'FFFFFF';
}
