import { WelcomeHeader } from './WelcomeHeader';

/** The landing page at `/`, open to every signed-in user. */
export function DashboardPage() {
  return <WelcomeHeader />;
}
