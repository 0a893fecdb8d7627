import { Bell, Building2, Fingerprint, GitBranch, Settings, ShieldCheck, UserCog } from 'lucide-react';
import type { Screen } from '../../core/routes';
import { AccountSettingsPage } from './AccountSettingsPage';
import { CompanyPage } from './CompanyPage';
import { NotificationsPage } from './NotificationsPage';

export const adminScreens: readonly Screen[] = [
  {
    path: 'settings/company',
    anyOf: ['COMPANY_VIEW'],
    page: CompanyPage,
    menu: { label: 'Company', icon: Building2, section: 'Administration', order: 10 },
  },
  {
    path: 'settings/branches',
    anyOf: ['BRANCH_VIEW', 'WAREHOUSE_VIEW'],
    page: { load: () => import('./BranchesPage').then((module) => module.BranchesPage) },
    menu: { label: 'Branches', icon: GitBranch, section: 'Administration', order: 20 },
  },
  {
    path: 'settings/users',
    anyOf: ['USER_VIEW'],
    page: { load: () => import('./UsersPage').then((module) => module.UsersPage) },
    menu: { label: 'Users', icon: UserCog, section: 'Administration', order: 30 },
  },
  {
    path: 'settings/roles',
    anyOf: ['ROLE_VIEW'],
    page: { load: () => import('./RolesPage').then((module) => module.RolesPage) },
    menu: { label: 'Roles', icon: ShieldCheck, section: 'Administration', order: 40 },
  },
  {
    path: 'settings/audit',
    anyOf: ['AUDIT_VIEW'],
    page: { load: () => import('./AuditTrailPage').then((module) => module.AuditTrailPage) },
    menu: { label: 'Audit trail', icon: Fingerprint, section: 'Administration', order: 45 },
  },
  {
    path: 'notifications',
    anyOf: ['NOTIFICATION_VIEW', 'SETTINGS_MANAGE'],
    page: NotificationsPage,
    menu: { label: 'Notifications', icon: Bell, section: 'Administration', order: 50 },
  },
  {
    path: 'settings/account',
    anyOf: [],
    page: AccountSettingsPage,
    menu: { label: 'Settings', icon: Settings, section: 'Administration', order: 60 },
  },
];
