export { DashboardPage } from './DashboardPage';
export { WelcomeHeader, WELCOME_BANNER, type WelcomeHeaderProps } from './WelcomeHeader';
