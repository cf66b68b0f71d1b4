// Answers the app's prompts and confirmations in order, recording what was asked.
import { answerDialog, useDialogStore, type DialogRequest } from '../../../app/ui/dialogs';

export function answerDialogs(answers: (string | boolean | null)[]) {
  const asked: DialogRequest[] = [];
  const stop = useDialogStore.subscribe(({ request }) => {
    if (!request || asked.includes(request)) return;
    asked.push(request);
    const answer = answers.shift();
    queueMicrotask(() => answerDialog(request, answer === undefined ? null : answer));
  });
  return { asked, stop };
}
