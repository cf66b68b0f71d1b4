import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DriveLink } from '../../app/services/googleApi';
import { installFetch, jsonReply, testBackend, type RecordedRequest } from '../../app/testing/fakeFetch';
import { answerDialog, useDialogStore, type ConfirmOptions } from '../../app/ui/dialogs';
import { GOOGLE_DOC_MIME_TYPE, pullFromDrive, pushToDrive } from './driveTransfers';

const docxLink: DriveLink = { path: 'documentos/informe.docx', name: 'informe.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' };
const googleDocLink: DriveLink = { ...docxLink, name: 'Informe', mimeType: GOOGLE_DOC_MIME_TYPE };

interface Transfer {
  kind: 'push' | 'pull';
  body: Record<string, unknown>;
}

/** A fake backend whose push and pull answer from `replies` in turn; records what was asked. */
function driveBackend(replies: Response[]) {
  const transfers: Transfer[] = [];
  installFetch((request: RecordedRequest) => {
    const match = /\/api\/projects\/p1\/drive\/(push|pull)$/.exec(request.url);
    if (!match || request.method !== 'POST') return jsonReply({ message: 'unexpected' }, 404);
    transfers.push({ kind: match[1] as Transfer['kind'], body: JSON.parse(request.body ?? '{}') });
    return replies.shift() ?? jsonReply({ message: 'no more replies' }, 500);
  });
  return transfers;
}

const refusal = (reason: string) => jsonReply({ message: `refused: ${reason}`, reason }, 409);

/** Runs `task`, answering each confirmation in turn; returns the result and what was asked. */
async function withAnswers<T>(answers: boolean[], task: () => Promise<T>): Promise<{ result: T; asked: ConfirmOptions[] }> {
  const asked: ConfirmOptions[] = [];
  const unsubscribe = useDialogStore.subscribe(({ request }) => {
    if (!request || request.kind !== 'confirm') return;
    asked.push(request.options);
    const answer = answers.shift();
    if (answer === undefined) throw new Error(`unexpected question: ${request.options.title}`);
    queueMicrotask(() => answerDialog(request, answer));
  });
  try {
    return { result: await task(), asked };
  } finally {
    unsubscribe();
  }
}

afterEach(() => {
  useDialogStore.setState({ request: null });
  vi.unstubAllGlobals();
});

describe('pushToDrive', () => {
  it('updates a stored .docx without asking', async () => {
    const transfers = driveBackend([jsonReply({ link: 'https://drive/informe' })]);
    const { result, asked } = await withAnswers([], () => pushToDrive(testBackend, 'p1', docxLink));
    expect(result).toBe('https://drive/informe');
    expect(asked).toEqual([]);
    expect(transfers).toEqual([{ kind: 'push', body: { path: 'documentos/informe.docx', mode: 'update', force: false } }]);
  });

  it.each([
    { answers: [true], mode: 'update', titles: ['Actualizar el Google Doc «Informe»'] },
    { answers: [false, true], mode: 'copy', titles: ['Actualizar el Google Doc «Informe»', 'Guardar como Google Doc nuevo'] },
  ])('asks before replacing a Google Doc and pushes with mode $mode', async ({ answers, mode, titles }) => {
    const transfers = driveBackend([jsonReply({ link: 'L' })]);
    const { result, asked } = await withAnswers(answers, () => pushToDrive(testBackend, 'p1', googleDocLink));
    expect(result).toBe('L');
    expect(asked.map((question) => question.title)).toEqual(titles);
    expect(transfers.map((transfer) => transfer.body.mode)).toEqual([mode]);
  });

  it('pushes nothing when both Google Doc questions are declined', async () => {
    const transfers = driveBackend([]);
    const { result, asked } = await withAnswers([false, false], () => pushToDrive(testBackend, 'p1', googleDocLink));
    expect(result).toBeNull();
    expect(asked[0]).toEqual({
      title: 'Actualizar el Google Doc «Informe»',
      message:
        'Se reemplaza su contenido con tu versión. Los comentarios anclados al texto pueden perderse. Si prefieres conservarlo intacto, cancela y elige guardarlo como un Google Doc nuevo.',
      confirmLabel: 'Actualizar el Google Doc',
    });
    expect(asked[1]).toEqual({
      title: 'Guardar como Google Doc nuevo',
      message: 'Se crea un Google Doc nuevo junto a «Informe»; el original no cambia.',
      confirmLabel: 'Crear Google Doc nuevo',
    });
    expect(transfers).toEqual([]);
  });

  it('replaces the changed Drive file with force when the user agrees', async () => {
    const transfers = driveBackend([refusal('remote_changed'), jsonReply({ link: 'forced' })]);
    const { result, asked } = await withAnswers([true], () => pushToDrive(testBackend, 'p1', docxLink));
    expect(result).toBe('forced');
    expect(asked).toEqual([
      {
        title: 'El archivo cambió en Google Drive',
        message:
          'Alguien modificó «informe.docx» en Drive desde que lo trajiste. Puedes reemplazar esa versión con la tuya, o cancelar y guardarla como copia.',
        confirmLabel: 'Reemplazar la de Drive',
        danger: true,
      },
    ]);
    expect(transfers.map((transfer) => transfer.body)).toEqual([
      { path: 'documentos/informe.docx', mode: 'update', force: false },
      { path: 'documentos/informe.docx', mode: 'update', force: true },
    ]);
  });

  it('keeps the Google Doc copy mode when forcing after a remote change', async () => {
    const transfers = driveBackend([refusal('remote_changed'), jsonReply({ link: 'forced' })]);
    await withAnswers([false, true, true], () => pushToDrive(testBackend, 'p1', googleDocLink));
    expect(transfers.map((transfer) => [transfer.body.mode, transfer.body.force])).toEqual([
      ['copy', false],
      ['copy', true],
    ]);
  });

  it('offers a copy when the replacement is refused, and gives null when that is refused too', async () => {
    const copied = driveBackend([refusal('remote_changed'), jsonReply({ link: 'copy-link' })]);
    const first = await withAnswers([false, true], () => pushToDrive(testBackend, 'p1', docxLink));
    expect(first.result).toBe('copy-link');
    expect(first.asked[1]).toEqual({
      title: 'Guardar como copia en Drive',
      message: 'Tu versión se guarda como un archivo nuevo junto al original.',
      confirmLabel: 'Guardar como copia',
    });
    expect(copied[1]?.body).toEqual({ path: 'documentos/informe.docx', mode: 'copy', force: false });

    const refused = driveBackend([refusal('remote_changed')]);
    const second = await withAnswers([false, false], () => pushToDrive(testBackend, 'p1', docxLink));
    expect(second.result).toBeNull();
    expect(refused).toHaveLength(1);
  });

  it('passes other failures to the caller without asking', async () => {
    driveBackend([jsonReply({ message: 'Conecta tu cuenta de Google.', reason: 'google_not_connected' }, 401)]);
    const asked: unknown[] = [];
    const unsubscribe = useDialogStore.subscribe(({ request }) => request && asked.push(request));
    await expect(pushToDrive(testBackend, 'p1', docxLink)).rejects.toThrow('Conecta tu cuenta de Google.');
    unsubscribe();
    expect(asked).toEqual([]);
  });
});

describe('pullFromDrive', () => {
  it('gives whether the project file changed', async () => {
    const transfers = driveBackend([jsonReply({ changed: true }), jsonReply({ changed: false })]);
    expect(await pullFromDrive(testBackend, 'p1', docxLink)).toBe(true);
    expect(await pullFromDrive(testBackend, 'p1', docxLink)).toBe(false);
    expect(transfers[0]).toEqual({ kind: 'pull', body: { path: 'documentos/informe.docx', force: false } });
  });

  it('asks before overwriting local changes and pulls again with force', async () => {
    const transfers = driveBackend([refusal('local_changed'), jsonReply({ changed: true })]);
    const { result, asked } = await withAnswers([true], () => pullFromDrive(testBackend, 'p1', docxLink));
    expect(result).toBe(true);
    expect(asked).toEqual([
      {
        title: 'Hay cambios que no están en Drive',
        message:
          'La copia de «informe.docx» en el proyecto tiene cambios que no se han guardado en Drive. Si traes la versión de Drive, esos cambios se pierden.',
        confirmLabel: 'Traer la de Drive',
        danger: true,
      },
    ]);
    expect(transfers.map((transfer) => transfer.body.force)).toEqual([false, true]);
  });

  it('gives null when the user keeps the local changes', async () => {
    const transfers = driveBackend([refusal('local_changed')]);
    const { result } = await withAnswers([false], () => pullFromDrive(testBackend, 'p1', docxLink));
    expect(result).toBeNull();
    expect(transfers).toHaveLength(1);
  });

  it('passes a remote_changed reason of a pull to the caller', async () => {
    driveBackend([refusal('remote_changed')]);
    await expect(pullFromDrive(testBackend, 'p1', docxLink)).rejects.toThrow('refused: remote_changed');
  });
});
