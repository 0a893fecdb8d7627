import { sitePage } from '../site';

const LINK = 'font-medium text-brand-700 hover:text-brand-800 hover:underline';

function LegalLink({ path, children }: { path: string; children: string }) {
  // A new window that learns neither this page nor its address.
  return (
    <a href={sitePage(path)} target="_blank" rel="noopener noreferrer" className={LINK}>
      {children}
    </a>
  );
}

export function LegalLinks() {
  return (
    <p className="text-xs text-slate-600">
      By creating a workspace you agree to the <LegalLink path="/terms.html">Terms of Service</LegalLink>, including
      the <LegalLink path="/dpa.html">Data Processing Agreement</LegalLink>, and confirm you have read the{' '}
      <LegalLink path="/privacy.html">Privacy Policy</LegalLink>.
    </p>
  );
}
