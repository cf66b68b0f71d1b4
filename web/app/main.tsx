import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installDriveMail } from '../documents/drive-mail';
import { App } from './App';
import { startThemeService } from './ui/theme';
import './styles.css';

startThemeService();
installDriveMail();

const container = document.getElementById('root');
if (!container) throw new Error('missing #root');
createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
