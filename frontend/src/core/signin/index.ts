export { SignInLayout, type SignInLayoutProps } from './SignInLayout';
export { SignInPage } from './SignInPage';
export { RegisterPage } from './RegisterPage';
export { ForgotPasswordPage } from './ForgotPasswordPage';
export { ResetPasswordPage } from './ResetPasswordPage';
export { ProvisioningProgress, type ProvisioningProgressProps } from './ProvisioningProgress';
