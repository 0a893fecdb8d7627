import { useEffect, useState, type ReactNode } from 'react';
import { Database, ReceiptText, Truck, type LucideIcon } from 'lucide-react';
import { cx } from '../ui/cx';
import { ProductLogo } from '../frame/logos';

export interface SignInLayoutProps {
  title: ReactNode;
  subtitle?: ReactNode | undefined;
  /** The registration form needs the wider card. */
  wide?: boolean;
  children: ReactNode;
}

interface Feature {
  icon: LucideIcon;
  title: string;
  text: string;
}

const FEATURES: readonly Feature[] = [
  {
    icon: ReceiptText,
    title: 'GST-ready billing',
    text: 'Wholesale, retail and counter billing with batch and expiry control.',
  },
  {
    icon: Truck,
    title: 'Stock to doorstep',
    text: 'Purchases, multi-warehouse stock and delivery routes in one place.',
  },
  {
    icon: Database,
    title: 'Your own database',
    text: 'Every distributor gets a dedicated, isolated database.',
  },
];

function BrandPanel() {
  return (
    <aside className="hidden w-[44%] max-w-[620px] shrink-0 flex-col justify-between bg-neutral-900 px-12 py-12 text-neutral-300 lg:flex">
      <ProductLogo on="dark" className="h-9 self-start" />
      <div className="flex flex-col gap-10">
        <div className="flex flex-col gap-4">
          <p className="text-xs font-semibold tracking-widest text-neutral-400 uppercase">
            Pharmaceutical distribution
          </p>
          <h1 className="text-4xl leading-tight font-bold text-white">
            Smarter Billing.
            <br />
            <span className="text-brand-400">Better Distribution.</span>
          </h1>
        </div>
        <ul className="flex flex-col gap-6">
          {FEATURES.map(({ icon: Icon, title, text }) => (
            <li key={title} className="flex gap-4">
              <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-white/10 text-brand-400">
                <Icon aria-hidden="true" className="size-5" />
              </span>
              <div>
                <p className="font-semibold text-white">{title}</p>
                <p className="text-sm text-neutral-400">{text}</p>
              </div>
            </li>
          ))}
        </ul>
      </div>
      <span />
    </aside>
  );
}

// The card fades in when the user moves between these pages, but not as the window's first
// screen: there the fade only held back the finished sign-in page by its 0.35 s.
let shownOnce = false;

/** The frame shared by the pages shown before a session exists. */
export function SignInLayout({ title, subtitle, wide = false, children }: SignInLayoutProps) {
  const [fades] = useState(() => shownOnce);
  useEffect(() => {
    shownOnce = true;
  }, []);
  return (
    <div className="flex min-h-screen bg-page text-ink">
      <BrandPanel />
      <main className="flex flex-1 flex-col items-center justify-center px-4 py-10">
        <ProductLogo on="light" className="mb-6 h-9 lg:hidden" />
        <section
          aria-labelledby="signin-title"
          className={cx(
            'w-full rounded-2xl border border-slate-200 bg-white p-8 shadow-sm',
            fades && 'animate-fade-up',
            wide ? 'max-w-[42rem]' : 'max-w-[28rem]',
          )}
        >
          <header className="mb-6 flex flex-col gap-1">
            <h2 id="signin-title" className="text-2xl font-semibold tracking-tight">
              {title}
            </h2>
            {subtitle !== undefined && <p className="text-sm text-slate-500">{subtitle}</p>}
          </header>
          {children}
        </section>
      </main>
    </div>
  );
}
