import { LogOut } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../auth';
import { Spinner } from '../ui';

export function SignOutButton() {
  const { logout } = useAuth();
  const [busy, setBusy] = useState(false);
  const signOut = () => {
    setBusy(true);
    // logout never rejects and always ends signed out, which unmounts this button.
    void logout();
  };
  return (
    <button
      type="button"
      aria-label="Sign out"
      title="Sign out"
      disabled={busy}
      onClick={signOut}
      className="flex size-9 items-center justify-center rounded-lg text-slate-600 hover:bg-slate-100 hover:text-ink disabled:opacity-60"
    >
      {busy ? <Spinner /> : <LogOut aria-hidden="true" className="size-5" />}
    </button>
  );
}
