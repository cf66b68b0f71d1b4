export { NewProjectForm } from './NewProjectForm';
export { confirmProjectSwitch, pickFolder } from './pickFolder';
export { ProjectPage } from './ProjectPage';
export { ProjectProfile, createProjectProfile } from './ProjectProfile';
export { ProjectSearchSettings } from './ProjectSearchSettings';
export { projectProfileTemplate } from './projectTexts';
export { ProjectSwitcher } from './ProjectSwitcher';
export { SentMailList } from './SentMailList';
