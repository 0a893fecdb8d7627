import './core/validate/schemaSettings';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { registerServiceWorker } from './core/host/serviceWorker';
import { startProtectedStorage } from './core/storage/start';
import './styles.css';

const container = document.getElementById('root');
if (!container) {
  throw new Error('index.html has no #root element');
}
const root = container;

// Protected storage is opened before anything renders: the session and offline drafts read it
// synchronously. On 'restarting' the host is about to restart the program, so nothing renders.
void startProtectedStorage().then((outcome) => {
  if (outcome !== 'ready') return;
  registerServiceWorker();
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
