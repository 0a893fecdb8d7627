import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

describe('the sign-in card', () => {
  it('appears at once as the first screen and fades in on the screens after it', async () => {
    vi.resetModules();
    const { SignInLayout } = await import('./SignInLayout');
    const card = () => screen.getByRole('region', { name: 'Sign in' });

    const first = render(<SignInLayout title="Sign in">form</SignInLayout>);
    expect(card()).not.toHaveClass('animate-fade-up');
    first.unmount();

    render(<SignInLayout title="Sign in">form</SignInLayout>);
    expect(card()).toHaveClass('animate-fade-up');
  });
});
