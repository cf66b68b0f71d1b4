// A canvas 2D context stand-in for tests: keeps canvas state like the real one (invalid
// colours and fonts are ignored, save/restore stack) and records every drawing call with
// the state it was made in. Text width is 0.5 × the font's pixel size per character.

export interface DrawCall {
  op: string;
  args: unknown[];
  font: string;
  fillStyle: string;
  strokeStyle: string;
  lineWidth: number;
  lineDash: number[];
  globalAlpha: number;
  textAlign: string;
}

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

export class RecordingContext {
  calls: DrawCall[] = [];
  textRendering = 'auto';
  fontKerning = 'auto';
  private state: State = {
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

  get font(): string {
    return this.state.font;
  }
  set font(value: string) {
    if (FONT.test(value)) this.state.font = value;
  }
  get fillStyle(): string {
    return this.state.fillStyle;
  }
  set fillStyle(value: string) {
    if (COLOR.test(value)) this.state.fillStyle = value;
  }
  get strokeStyle(): string {
    return this.state.strokeStyle;
  }
  set strokeStyle(value: string) {
    if (COLOR.test(value)) this.state.strokeStyle = value;
  }
  get lineWidth(): number {
    return this.state.lineWidth;
  }
  set lineWidth(value: number) {
    if (Number.isFinite(value) && value > 0) this.state.lineWidth = value;
  }
  get globalAlpha(): number {
    return this.state.globalAlpha;
  }
  set globalAlpha(value: number) {
    if (Number.isFinite(value) && value >= 0 && value <= 1) this.state.globalAlpha = value;
  }
  get textAlign(): string {
    return this.state.textAlign;
  }
  set textAlign(value: string) {
    this.state.textAlign = value;
  }
  get textBaseline(): string {
    return this.state.textBaseline;
  }
  set textBaseline(value: string) {
    this.state.textBaseline = value;
  }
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
    return { width: [...text].length * size * this.widthFactor(this.state.font) };
  }

  /** The recorded calls of one kind. */
  ops(op: string): DrawCall[] {
    return this.calls.filter((call) => call.op === op);
  }

  record(op: string, args: unknown[]): void {
    this.calls.push({ op, args, ...this.state, lineDash: [...this.state.lineDash] });
  }

  getImageData(): { data: Uint8ClampedArray } {
    return { data: new Uint8ClampedArray(4) };
  }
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
