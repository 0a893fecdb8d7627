import { isDesktopHost } from './core/host/detect';

export function App() {
  const where = isDesktopHost() ? 'Running in the desktop host.' : 'Running in a web browser.';
  return (
    <main className="startup">
      <img className="startup-mark" src="/favicon.svg" alt="" width={64} height={64} />
      <h1 className="startup-title">Corvandel</h1>
      <p className="startup-where">{where}</p>
    </main>
  );
}
