// The host's per-user data folder, as the end-to-end tests set it up and inspect it.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** The data folder the host makes under a LOCALAPPDATA (or XDG data home). */
export function dataFolderFor(local) {
  return join(local, 'com.nostrafin.corvandel');
}

// A first start on a data folder that already holds web storage wipes it and restarts the
// program, which ends the driver's session. Tests start from a data folder past that first wipe.
export function pastFirstWipe(data) {
  mkdirSync(join(data, 'vault'), { recursive: true });
  writeFileSync(join(data, 'vault', 'webstore-wipe.done'), '');
}

export function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true })
    .map((name) => join(folder, name))
    .filter((path) => statSync(path, { throwIfNoEntry: false })?.isFile());
}

/** Files under the folder holding any of the texts, as UTF-8 or UTF-16. */
export function filesHolding(folder, texts) {
  return filesUnder(folder).filter((file) => {
    const bytes = readFileSync(file);
    return texts.some((text) => bytes.includes(text) || bytes.includes(Buffer.from(text, 'utf16le')));
  });
}
