import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { App } from './App';
import { installFakeHost } from './test/fakeHost';

describe('start-up screen', () => {
  it.each([
    { where: 'browser', host: false, line: 'Running in a web browser.' },
    { where: 'desktop host', host: true, line: 'Running in the desktop host.' },
  ])('names the product and says it runs in the $where', ({ host, line }) => {
    if (host) installFakeHost();
    render(<App />);
    expect(screen.getByRole('heading', { level: 1, name: 'Corvandel' })).toBeDefined();
    expect(screen.getByText(line)).toBeDefined();
  });
});
