import { useEffect, useRef } from 'react';
import { useAppStore } from '../../app/store/appStore';
import { startMarkdownEditor } from './markdownEditor';

/**
 * The markdown editor bound to one context file. Typing is saved by the store; the editor
 * is rebuilt only when the text changes by another route (`contextRevision`).
 */
export function ContextEditor({ id }: { id: string }) {
  const mountRef = useRef<HTMLDivElement>(null);
  const contextRevision = useAppStore((state) => state.contextRevision);
  const updateContextContent = useAppStore((state) => state.updateContextContent);
  const exists = useAppStore((state) => state.contextFiles.some((file) => file.id === id));

  useEffect(() => {
    const root = mountRef.current;
    const file = useAppStore.getState().contextFiles.find((item) => item.id === id);
    if (!root || !file) return;
    let sent = file.content;
    const session = startMarkdownEditor({
      root,
      text: file.content,
      onChange: (markdown) => {
        sent = markdown;
        updateContextContent(id, markdown);
      },
      // When the text changed elsewhere (the reason for a rebuild), that change wins.
      onLastChange: (markdown) => {
        const stored = useAppStore.getState().contextFiles.find((item) => item.id === id);
        if (stored?.content === sent) updateContextContent(id, markdown);
      },
    });
    return () => session.dispose();
  }, [id, contextRevision, updateContextContent, exists]);

  return <div ref={mountRef} className="crepe-mount-target" />;
}
