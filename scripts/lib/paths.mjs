// Where the build puts things, for node tests and scripts.
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = (preset) =>
  process.env[`QUILLORY_BUILD_${preset.toUpperCase()}`] ?? path.join(repoRoot, 'build', preset);
