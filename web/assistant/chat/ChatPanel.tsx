// The assistant's conversation: messages above, and a composer with the plan, the run's
// progress, quick prompts and the input below.
import { Eraser, Send, Settings, Square } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import type { EditorRef } from '../../app/frame/editorRef';
import { useAppStore } from '../../app/store/appStore';
import { QualityLevelPicker } from '../../app/ui/QualityLevelPicker';
import { MessageBubble } from '../side-panel/MessageBubble';
import { PlanCard } from '../side-panel/PlanCard';
import { replyOf } from './chatRecords';
import { ChatRunner } from './chatRunner';
import { configuredProviders, levelApplies, levelInUse, providerOptionLabel } from './providerChoice';
import type { ChatToolkit } from './toolkit';
import { WorkIndicator } from './WorkIndicator';

const INPUT_MAX_HEIGHT = 160;

export const QUICK_PROMPTS: { label: string; prompt: string }[] = [
  {
    label: 'Analizar documento',
    prompt: 'Analiza el documento: resume su propósito y señala riesgos, vacíos o incoherencias.',
  },
  {
    label: 'Completar variables',
    prompt: 'Completa los marcadores pendientes del documento con los datos del contexto. Pregúntame los que falten.',
  },
  {
    label: 'Redactar cláusula',
    prompt: 'Redacta una cláusula de confidencialidad acorde al contexto e insértala al final del documento.',
  },
];

export const OFFLINE_TEXT = 'El asistente no está disponible en este momento. Cierra y vuelve a abrir Quillory.';
export const NO_PROVIDER_SETUP_TEXT =
  'El asistente no se pudo conectar con Quillory. Revisa tu conexión a internet; si sigue igual, mira Ajustes › Avanzado.';

export interface ChatPanelProps {
  editorRef: EditorRef;
  toolkit: ChatToolkit;
}

function SetupNotice({ offline }: { offline: boolean }) {
  const openSettings = useAppStore((state) => state.openSettings);
  return (
    <div className="chat-setup">
      <p>{offline ? OFFLINE_TEXT : NO_PROVIDER_SETUP_TEXT}</p>
      {!offline && (
        <button type="button" className="btn btn-sm" onClick={() => openSettings('avanzado')}>
          <Settings size={13} aria-hidden />
          Ir a Ajustes
        </button>
      )}
    </div>
  );
}

function growToContent(input: HTMLTextAreaElement | null): void {
  if (!input) return;
  input.style.height = 'auto';
  input.style.height = `${Math.min(input.scrollHeight, INPUT_MAX_HEIGHT)}px`;
}

export function ChatPanel({ editorRef, toolkit }: ChatPanelProps) {
  const runner = useMemo(() => new ChatRunner(toolkit, () => editorRef.current ?? undefined), [toolkit, editorRef]);
  useEffect(() => () => runner.dispose(), [runner]);
  const { busy, assembling, progress, pickedLevel } = useSyncExternalStore(runner.subscribe, runner.getSnapshot);

  const messages = useAppStore((state) => state.messages);
  const backendOnline = useAppStore((state) => state.backendOnline);
  const llm = useAppStore((state) => state.llm);
  const projectMeta = useAppStore((state) => state.projectMeta);
  const plan = useAppStore((state) => state.plan);
  useAppStore((state) => state.documentRevision); // the undo refusals depend on it
  const chatDraft = useAppStore((state) => state.chatDraft);
  const automationChat = useAppStore((state) => state.automationChat);
  const { refreshProviders, clearMessages, setChatDraft } = useAppStore.getState();

  const [input, setInput] = useState('');
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const configured = configuredProviders(llm);
  const provider = runner.provider();
  const showLevel = levelApplies(llm, provider);
  const ownKeyProvider = configured.some((candidate) => !candidate.included);
  const offline = !backendOnline;
  const showSetup = offline || (llm !== null && configured.length === 0);

  const metaLevel = projectMeta?.level;
  useEffect(() => runner.dropLevelPick(), [runner, metaLevel]);

  useEffect(() => {
    if (chatDraft === null) return;
    setInput(chatDraft);
    inputRef.current?.focus();
    setChatDraft(null);
  }, [chatDraft, setChatDraft]);

  useEffect(() => {
    if (automationChat && !busy && !assembling) void runner.serveAutomation(automationChat);
  }, [automationChat, busy, assembling, runner]);

  useEffect(() => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [messages]);

  useEffect(() => growToContent(inputRef.current), [input]);

  const sendInput = () => void runner.send(input, { clearInput: () => setInput('') });
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    sendInput();
  };

  return (
    <div className="chat">
      <div className="chat-messages" ref={listRef}>
        {messages.map((message) => (
          <MessageBubble
            key={message.id}
            message={message}
            levels={llm?.levels ?? []}
            ownKeyProvider={ownKeyProvider}
            undoBlockedReason={message.role === 'assistant' ? runner.blockedReason(replyOf(message)) : undefined}
            onUndo={() => void runner.undoReply(message.id)}
          />
        ))}
      </div>
      <div className="chat-composer">
        {plan && <PlanCard plan={plan} />}
        {progress && !showSetup && <WorkIndicator progress={progress} />}
        {showSetup ? (
          <SetupNotice offline={offline} />
        ) : (
          <div className="chat-chips">
            {QUICK_PROMPTS.map(({ label, prompt }) => (
              <button
                key={label}
                type="button"
                className="chip-btn"
                disabled={busy || !provider}
                onClick={() => void runner.send(prompt)}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        <div className="chat-input">
          <textarea
            ref={inputRef}
            rows={1}
            value={input}
            placeholder="Escribe una instrucción… (Shift+Enter: nueva línea)"
            onChange={(event) => setInput(event.target.value)}
            onKeyDown={onKeyDown}
          />
          <div className="chat-input-footer">
            <button
              type="button"
              className="btn btn-ghost btn-sm"
              disabled={busy}
              onClick={() => {
                runner.clearProgress();
                clearMessages();
              }}
            >
              <Eraser size={13} aria-hidden />
              Nueva conversación
            </button>
            {configured.length > 1 && (
              <select
                className="model-select"
                title="Proveedor y modelo (cámbialos en Ajustes › Avanzado)"
                value={provider?.id ?? ''}
                onChange={(event) => runner.pickProvider(event.target.value)}
                onFocus={() => void refreshProviders()}
              >
                {configured.map((candidate) => (
                  <option key={candidate.id} value={candidate.id}>
                    {providerOptionLabel(candidate)}
                  </option>
                ))}
              </select>
            )}
            {showLevel && llm && (
              <QualityLevelPicker
                levels={llm.levels}
                value={levelInUse(pickedLevel, projectMeta, llm)}
                onChange={(level) => void runner.pickLevel(level)}
                disabled={busy}
                onOpen={() => void refreshProviders()}
              />
            )}
            <span className="chat-input-spacer" />
            {busy ? (
              <button type="button" className="btn btn-sm" title="Detener" onClick={() => void runner.stop()}>
                <Square size={13} aria-hidden />
              </button>
            ) : (
              <button
                type="button"
                className="btn btn-primary btn-sm"
                title="Enviar (Enter)"
                disabled={input.trim() === '' || !provider}
                onClick={sendInput}
              >
                <Send size={13} aria-hidden />
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
