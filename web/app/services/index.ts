export type { BackendInfo } from '../backend/backendInfo';
export {
  BACKEND_UNREACHABLE_MESSAGE,
  BackendError,
  apiRawRequest,
  apiRequest,
  backendBaseUrl,
  backendErrorFromResponse,
  backendHeaders,
  checkHealth,
  readErrorMessage,
} from '../backend/client';
export { readEventStream } from '../backend/eventStream';
export { followBackendEvents, type AutomationRunEvent, type FileEvent } from '../backend/backendEvents';
export { followRunEvents, type RunEvent, type RunEventHandler } from '../backend/runEvents';
export { accountApi, skillsApi, type AccountStatus } from './accountApi';
export { agentRunsApi, fetchRemoteImage } from './agentRunsApi';
export { automationsApi, type WebhookInfo } from './automationsApi';
export { googleApi, type DriveImport, type DriveLink, type GoogleStatus } from './googleApi';
export { libraryApi, type IndexStatus, type ProjectMap } from './libraryApi';
export { llmApi } from './llmApi';
export { mailApi, type SentMail } from './mailApi';
export { joinChildPath, joinNativePath, splitPath } from './paths';
export { pendingSaves } from './pendingSaves';
export { onboardingApi, profileApi } from './profileApi';
export { projectsApi } from './projectsApi';
export type * from './records';
export { countOpenPlanSteps, cutText, formatNumber } from './text';
