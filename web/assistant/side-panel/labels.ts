// Header labels of a reply: its model and the final review.
const KNOWN_PIECES: Record<string, string> = {
  deepseek: 'DeepSeek',
  qwen: 'Qwen',
  claude: 'Claude',
  gemini: 'Gemini',
  gpt: 'GPT',
};

function pieceLabel(piece: string): string {
  const known = KNOWN_PIECES[piece.toLowerCase()];
  if (known) return known;
  if (/^v\d/i.test(piece)) return piece.toUpperCase();
  return piece.charAt(0).toUpperCase() + piece.slice(1);
}

/** A readable model name: claude-sonnet-4 → "Claude Sonnet 4", qwen3-max → "Qwen 3 Max". */
export function modelLabel(model: string | null | undefined): string {
  if (!model || model === 'auto') return '';
  const name = (model.split('/').pop() ?? '').replace(/^deepseek-/, '').replace(/^qwen(?=\d)/, 'qwen ');
  const label = name.split('-').map(pieceLabel).join(' ');
  return /^V\d/.test(label) ? `DeepSeek ${label}` : label;
}

export function reviewLabel(corrections: number | null | undefined): string {
  if (corrections === undefined || corrections === null) return '';
  if (corrections === 0) return 'Revisado: sin correcciones';
  return `Revisado: ${corrections} ${corrections === 1 ? 'corrección' : 'correcciones'}`;
}
