import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { installFakeHost } from '../../test/fakeHost';
import type { DownloadEvent } from '../host/updater';
import { UpdateBanner } from './UpdateBanner';
import { progressListener } from './updateProgress';

describe('progressListener', () => {
  it.each([
    { total: 1000, chunks: [250], shown: [25] },
    { total: 1000, chunks: [333], shown: [33] },
    { total: 1000, chunks: [100, 150, 750], shown: [10, 25, 100] },
    { total: 3, chunks: [2], shown: [67] },
    { total: undefined, chunks: [400, 600], shown: [] },
  ])('$chunks of $total bytes show $shown', ({ total, chunks, shown }) => {
    const reported: number[] = [];
    const listen = progressListener((percent) => reported.push(percent));
    listen({ event: 'Started', data: total === undefined ? {} : { contentLength: total } });
    for (const chunkLength of chunks) listen({ event: 'Progress', data: { chunkLength } });
    listen({ event: 'Finished' });
    expect(reported).toEqual(shown);
  });
});

const OFFER = { version: '0.2.0', currentVersion: '0.1.0', notes: 'n', date: 'd' };

/** A host whose download is driven by the test: each call waits for the test to settle it. */
function hostWithDownloads() {
  const downloads: { emit: (event: DownloadEvent) => void; resolve: () => void; reject: (text: string) => void }[] = [];
  const invoke = installFakeHost((name, _args, onEvent) => {
    if (name === 'updater_check') return Promise.resolve(OFFER);
    if (name === 'updater_download_and_install') {
      return new Promise((resolve, reject) => {
        downloads.push({ emit: (event) => onEvent?.(event), resolve: () => resolve(null), reject });
      });
    }
    return Promise.resolve(null);
  });
  return { invoke, downloads };
}

describe('UpdateBanner', () => {
  it('shows nothing and asks nothing outside the host', async () => {
    const { container } = render(<UpdateBanner />);
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it('shows nothing when the check fails or nothing is offered', async () => {
    for (const answer of [() => Promise.reject('update check: no connection'), () => Promise.resolve(null)]) {
      const invoke = installFakeHost(answer);
      const { container, unmount } = render(<UpdateBanner />);
      await waitFor(() => expect(invoke).toHaveBeenCalledWith('updater_check', {}));
      await act(async () => {});
      expect(container).toBeEmptyDOMElement();
      unmount();
    }
  });

  it('installs with progress, shows a failure, starts again from 0 and restarts after success', async () => {
    const { invoke, downloads } = hostWithDownloads();
    render(<UpdateBanner />);
    expect(await screen.findByText('Corvandel 0.2.0 is available')).toBeInTheDocument();
    expect(invoke.mock.calls.filter(([name]) => name === 'updater_check')).toHaveLength(1);

    await userEvent.click(screen.getByRole('button', { name: 'Install and restart' }));
    await waitFor(() => expect(downloads).toHaveLength(1));
    expect(screen.getByRole('button', { name: /Installing 0%/ })).toBeDisabled();
    act(() => {
      downloads[0]!.emit({ event: 'Started', data: { contentLength: 1000 } });
      downloads[0]!.emit({ event: 'Progress', data: { chunkLength: 250 } });
    });
    expect(screen.getByRole('button', { name: /Installing 25%/ })).toBeInTheDocument();
    await act(async () => downloads[0]!.reject('update signature: the signature does not match the file'));
    expect(screen.getByText('Update failed: update signature: the signature does not match the file')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Install and restart' }));
    expect(screen.queryByText(/Update failed/)).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Installing 0%/ })).toBeInTheDocument();
    await waitFor(() => expect(downloads).toHaveLength(2));
    await act(async () => downloads[1]!.resolve());
    await waitFor(() => expect(invoke).toHaveBeenCalledWith('process_restart', {}));
  });
});
