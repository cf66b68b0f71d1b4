import { describe, expect, it } from 'vitest';
import { modelLabel, reviewLabel } from './labels';

describe('model label', () => {
  it.each([
    [undefined, ''],
    ['auto', ''],
    ['claude-sonnet-4', 'Claude Sonnet 4'],
    ['qwen3-max', 'Qwen 3 Max'],
    ['deepseek/deepseek-v3.1', 'DeepSeek V3.1'],
    ['deepseek-chat', 'Chat'],
    ['openai/gpt-4o-mini', 'GPT 4o Mini'],
    ['google/gemini-2.5-pro', 'Gemini 2.5 Pro'],
  ])('%s → %s', (model, label) => {
    expect(modelLabel(model)).toBe(label);
  });
});

describe('review label', () => {
  it.each([
    [undefined, ''],
    [0, 'Revisado: sin correcciones'],
    [1, 'Revisado: 1 corrección'],
    [4, 'Revisado: 4 correcciones'],
  ])('%s', (corrections, label) => {
    expect(reviewLabel(corrections)).toBe(label);
  });
});
