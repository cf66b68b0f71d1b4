// The views other areas provide, under the names the frame mounts.
export { WorkView } from '../documents/work-view/WorkView';

export { AutomationsView } from '../assistant/automations/AutomationsView';

export { SettingsPage } from './settings/SettingsPage';

export { SidePanel } from '../assistant/side-panel/SidePanel';

export { PendingAutomationsChip } from '../assistant/automations/PendingAutomationsChip';

export { ProjectMap } from '../documents/project-map/ProjectMap';

export { OnboardingWizard } from './account/OnboardingWizard';
