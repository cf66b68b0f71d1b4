export { AutomationsView } from './AutomationsView';
export { PendingAutomationsChip } from './PendingAutomationsChip';
export { PendingRunsList } from './PendingRunsList';
export { runAutomationStep } from './stepRunner';
