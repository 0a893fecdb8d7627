// Page queries and steps shared by the host's end-to-end tests. Queries are script bodies run in
// the window: controls are found by their label, buttons and links by their text.
import { createServer } from 'node:net';

export const ORIGIN = 'corvandel://localhost';
// The only local service origin the desktop build's content policy admits.
export const SERVICE_PORT = 8080;

export async function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

export const byLabel = (label) =>
  `const wanted = ${JSON.stringify(label)};
   const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/\\*$/, '').trim() === wanted);
   return label?.control ?? document.querySelector('[aria-label=' + JSON.stringify(wanted) + ']');`;
export const button = (name, within = 'document') =>
  `return [...(${within}).querySelectorAll('button, a')].find((b) =>
     (b.textContent.trim() === ${JSON.stringify(name)} || b.getAttribute('aria-label') === ${JSON.stringify(name)}) && !b.disabled) ?? null;`;
export const dialog = `document.querySelector('dialog[open]')`;
export const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

export async function signIn(host, account) {
  await host.waitFor('return location.pathname === "/login" && !!document.querySelector("form")');
  await host.type(byLabel('Organization code'), account.tenantCode);
  await host.type(byLabel('Username or email'), account.adminUsername);
  await host.type(byLabel('Password'), account.adminPassword);
  await host.click(button('Sign in'));
  await host.waitFor('return location.pathname === "/" && !!document.querySelector("nav")');
}

export async function open(host, path) {
  await host.call('POST', '/url', { url: ORIGIN + path });
  await host.waitFor('return document.readyState === "complete" && !!window.__CORVANDEL_HOST__');
}
