export { EmailDialog } from './EmailDialog';
export { GOOGLE_DOC_MIME_TYPE, backendErrorReason, pullFromDrive, pushToDrive } from './driveTransfers';
export { SMTP_FAILURE_HINTS } from './emailTexts';
export { installDriveMail } from './wiring';
