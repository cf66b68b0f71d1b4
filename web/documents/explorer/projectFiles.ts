// Helpers the explorer and the panes share for project files.
import { useAppStore } from '../../app/store/appStore';
import { messageOf } from '../../app/store/storeHelpers';

/** Shows a failure in the explorer's banner. */
export function reportProjectError(error: unknown): void {
  useAppStore.setState({ projectError: messageOf(error) });
}

/**
 * The native path of a project file: a project folder written with backslashes only
 * gets backslashes between every part, otherwise "/".
 */
export function nativeProjectPath(projectPath: string, rel: string): string {
  const separator = projectPath.includes('\\') && !projectPath.includes('/') ? '\\' : '/';
  const parts = rel.split('/').filter((part) => part !== '');
  return [projectPath.replace(/[/\\]+$/, ''), ...parts].join(separator);
}

/** The name without its last extension: "logo.final.png" gives "logo.final". */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
