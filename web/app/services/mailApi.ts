import type { BackendInfo } from '../backend/backendInfo';
import { apiRequest } from '../backend/client';
import type { MailMessage, SmtpSettings, SmtpStatus } from './records';
import { projectPath } from './requestParts';

export interface SentMail {
  messageId: string;
  subject: string;
  at: string;
  to: string[];
  cc: string[];
  attachments: string[];
}

export const mailApi = {
  smtp: (backend: BackendInfo) => apiRequest<SmtpStatus>(backend, 'GET', '/api/integrations/smtp'),

  /** `password` goes only when the user typed one; the backend keeps the stored one otherwise. */
  saveSmtp: async (backend: BackendInfo, settings: SmtpSettings): Promise<void> => {
    await apiRequest(backend, 'PUT', '/api/integrations/smtp', settings);
  },

  removeSmtp: async (backend: BackendInfo): Promise<void> => {
    await apiRequest(backend, 'DELETE', '/api/integrations/smtp');
  },

  testSmtp: (backend: BackendInfo) => apiRequest<{ sentTo: string }>(backend, 'POST', '/api/integrations/smtp/test'),

  send: (backend: BackendInfo, id: string, message: MailMessage) =>
    apiRequest<{ messageId: string; warning?: string }>(backend, 'POST', `${projectPath(id)}/mail/send`, message),

  sent: async (backend: BackendInfo, id: string): Promise<SentMail[]> =>
    (await apiRequest<{ sent: SentMail[] }>(backend, 'GET', `${projectPath(id)}/mail/sent`)).sent,
};
