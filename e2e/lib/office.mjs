// LibreOffice, which writes the fixtures of tests that need a document from another program.
import { execFileSync } from 'node:child_process';

export function haveOffice() {
  try {
    execFileSync('sh', ['-c', 'command -v soffice'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}
