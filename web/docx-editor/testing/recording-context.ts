// A canvas 2D context stand-in for tests: keeps canvas state like the real one (invalid
// colours and fonts are ignored, save/restore stack) and records every drawing call with
// the state it was made in. Text width is 0.5 × the font's pixel size per character, 0.45 ×
// with kerning on.

const COLOR = /^(#[0-9a-f]{3,8}|rgba?\(.*\)|hsla?\(.*\)|[a-z]+)$/i;
const FONT = /^(italic |oblique )?((?:bold|[1-9]00) )?\d+(\.\d+)?px .+$/;

interface State {
  font: string;
  fillStyle: string;
  strokeStyle: string;
  lineWidth: number;
  lineDash: number[];
  globalAlpha: number;
  textAlign: string;
  textBaseline: string;
}

/** One drawing call with the state it was made in. */
export type DrawCall = { op: string; args: unknown[]; fontKerning: string } & State;

export class RecordingContext {
  calls: DrawCall[] = [];
  textRendering = 'auto';
  fontKerning = 'auto';
  state: State = {
    font: '10px sans-serif',
    fillStyle: '#000000',
    strokeStyle: '#000000',
    lineWidth: 1,
    lineDash: [],
    globalAlpha: 1,
    textAlign: 'start',
    textBaseline: 'alphabetic',
  };
  private stack: State[] = [];

  /** Widths by font text prefix, to imitate a family that renders differently. */
  widthFactor: (font: string) => number = () => 0.5;

  declare font: string;
  declare fillStyle: string;
  declare strokeStyle: string;
  declare lineWidth: number;
  declare globalAlpha: number;
  declare textAlign: string;
  declare textBaseline: string;

  setLineDash(dash: number[]): void {
    this.state.lineDash = [...dash];
  }
  save(): void {
    this.stack.push({ ...this.state, lineDash: [...this.state.lineDash] });
  }
  restore(): void {
    this.state = this.stack.pop() ?? this.state;
  }
  measureText(text: string): { width: number } {
    const size = Number(/(\d+(?:\.\d+)?)px/.exec(this.state.font)?.[1] ?? 10);
    const kerned = this.fontKerning === 'normal' ? 0.9 : 1;
    return { width: [...text].length * size * this.widthFactor(this.state.font) * kerned };
  }

  /** The recorded calls of one kind. */
  ops(op: string): DrawCall[] {
    return this.calls.filter((call) => call.op === op);
  }

  record(op: string, args: unknown[]): void {
    this.calls.push({ op, args, ...this.state, lineDash: [...this.state.lineDash], fontKerning: this.fontKerning });
  }

  getImageData(): { data: Uint8ClampedArray } {
    return { data: new Uint8ClampedArray(4) };
  }
}

// State properties keep their last valid value, as a canvas does.
const STATE_CHECKS: Record<string, (value: never) => boolean> = {
  font: (value: string) => FONT.test(value),
  fillStyle: (value: string) => COLOR.test(value),
  strokeStyle: (value: string) => COLOR.test(value),
  lineWidth: (value: number) => Number.isFinite(value) && value > 0,
  globalAlpha: (value: number) => Number.isFinite(value) && value >= 0 && value <= 1,
  textAlign: () => true,
  textBaseline: () => true,
};
for (const [name, valid] of Object.entries(STATE_CHECKS)) {
  Object.defineProperty(RecordingContext.prototype, name, {
    get(this: RecordingContext) {
      return this.state[name as keyof State];
    },
    set(this: RecordingContext, value: never) {
      if (valid(value)) (this.state as unknown as Record<string, unknown>)[name] = value;
    },
  });
}

// Drawing operations are recorded with their arguments and the state they were made in.
const RECORDED_OPS = [
  'fillText',
  'fillRect',
  'clearRect',
  'drawImage',
  'beginPath',
  'moveTo',
  'lineTo',
  'rect',
  'clip',
  'ellipse',
  'arcTo',
  'closePath',
  'fill',
  'stroke',
  'translate',
  'rotate',
  'scale',
  'setTransform',
];
for (const op of RECORDED_OPS) {
  Object.defineProperty(RecordingContext.prototype, op, {
    value(this: RecordingContext, ...args: unknown[]) {
      this.record(op, args);
    },
  });
}

export function asContext(ctx: RecordingContext): CanvasRenderingContext2D {
  return ctx as unknown as CanvasRenderingContext2D;
}
