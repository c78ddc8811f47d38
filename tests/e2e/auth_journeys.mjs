// Sign-in journeys in headless Chromium against the real server on loopback, which serves the
// front end and writes its e-mails (with their links) to its log. Each journey runs in a fresh
// browser context; some run again at phone width, in dark appearance and in German and Chinese.
// Every screen visited is checked for layout faults and saved as a screenshot.
// Usage: node auth_journeys.mjs <tallywise-server> <front-end dist> <artifacts dir>
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, watchPage } from './browser.mjs';
import { startServer as startTallywiseServer } from './server.mjs';

const [serverBin, dist, artifactsRoot] = process.argv.slice(2);
if (!serverBin || !dist || !artifactsRoot) throw new Error('usage: node auth_journeys.mjs <server> <dist> <artifacts>');
const artifacts = join(artifactsRoot, 'auth-journeys');
mkdirSync(artifacts, { recursive: true });
const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// ---- texts, as the page shows them in each language ----

const tables = {};
function text(lang, key, vars = {}) {
  tables[lang] ??= JSON.parse(readFileSync(join(repo, 'i18n', `${lang}.json`), 'utf8'));
  const lookup = (table) => key.split('.').reduce((node, part) => (node == null ? undefined : node[part]), table);
  let value = lookup(tables[lang]);
  if (typeof value !== 'string') {
    if (lang === 'en') throw new Error(`no English text for ${key}`);
    value = text('en', key);
  }
  for (const [name, v] of Object.entries(vars)) value = value.replaceAll(`{{${name}}}`, v);
  return value;
}

// ---- the server ----

const startServer = () => startTallywiseServer(serverBin, dist, { name: 'auth-journeys' });

// ---- what every screen must satisfy ----

// No horizontal overflow; every visible control inside the viewport and on top where it is drawn;
// and the screen's texts in the chosen language, not English.
async function checkScreen(page, config, name, { expect = [], absentEnglish = [] } = {}) {
  await page.waitForTimeout(350);  // transitions and the carousel's scroll settle
  const file = join(artifacts, `${config.name}-${name}.png`);
  await page.screenshot({ path: file, fullPage: false });
  const facts = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    const faults = [];
    const describe = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.getAttribute('aria-label') || el.textContent || '').trim().slice(0, 40)}"`;
    for (const el of document.querySelectorAll('button, a[href], input, select, textarea, [role="button"], [role="tab"], [role="menuitem"]')) {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      if (style.display === 'none' || style.visibility === 'hidden' || box.width === 0 || box.height === 0) continue;
      if (el.closest('[aria-hidden="true"], [inert]')) continue;
      if (box.left < -1 || box.top < -1 || box.right > width + 1 || box.bottom > height + 1) {
        faults.push(`${describe(el)} outside the viewport (${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)})`);
        continue;
      }
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (top && top !== el && !el.contains(top) && !top.contains(el) && !(el.labels && [...el.labels].includes(top))) {
        faults.push(`${describe(el)} covered by ${describe(top)}`);
      }
    }
    return { overflow: document.documentElement.scrollWidth - width, faults, body: document.body.innerText };
  });
  assert.ok(facts.overflow <= 0, `${config.name}/${name}: horizontal overflow of ${facts.overflow}px (${file})`);
  assert.deepEqual(facts.faults, [], `${config.name}/${name}: controls out of reach (${file})`);
  for (const wanted of expect) assert.ok(facts.body.includes(wanted), `${config.name}/${name}: "${wanted}" not shown (${file})`);
  if (config.lang !== 'en') {
    for (const english of absentEnglish) {
      assert.ok(!facts.body.includes(english), `${config.name}/${name}: English "${english}" shown in ${config.lang} (${file})`);
    }
  }
}

// ---- steps, in the words a user sees ----

const t = (config, key, vars) => text(config.lang, key, vars);
const button = (page, config, key) => page.getByRole('button', { name: t(config, key), exact: true });
const field = (page, config, key) => page.getByLabel(t(config, key), { exact: true });

async function openEmailForm(page, config, mode) {
  await page.goto(config.base + (mode === 'login' ? '/login' : '/register'));
  await button(page, config, mode === 'login' ? 'auth.signInWithEmail' : 'auth.signUpWithEmail').click();
  await field(page, config, 'auth.email').waitFor();
}

async function inTheApp(page, config) {
  await page.getByRole('tab', { name: t(config, 'tabs.settings') }).waitFor();
  assert.equal(new URL(page.url()).pathname, '/');
}

async function signIn(page, config, email, password) {
  await openEmailForm(page, config, 'login');
  await field(page, config, 'auth.email').fill(email);
  await field(page, config, 'auth.password').fill(password);
  await button(page, config, 'auth.signIn').click();
}

async function signOutThroughUserMenu(page, config, email) {
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: t(config, 'userMenu.open', { account: email }) }).click();
  await page.getByRole('menuitem', { name: t(config, 'settings.signOut') }).click();
  await page.waitForURL(config.base + '/login');
  await button(page, config, 'auth.signInWithEmail').waitFor();
}

// ---- the journeys ----

const journeys = [];
const journey = (name, configs, run) => journeys.push({ name, configs, run });

const desktop = { name: 'desktop-light-en', width: 1280, height: 800, scheme: 'light', lang: 'en', locale: 'en-US' };
const phoneDarkGerman = { name: 'phone-dark-de', width: 390, height: 844, scheme: 'dark', lang: 'de', locale: 'de-DE' };
const phoneLightChinese = { name: 'phone-light-zh', width: 390, height: 844, scheme: 'light', lang: 'zh', locale: 'zh-CN' };
const desktopDarkChinese = { name: 'desktop-dark-zh', width: 1280, height: 800, scheme: 'dark', lang: 'zh', locale: 'zh-CN' };
const phoneLightEnglish = { name: 'phone-light-en', width: 390, height: 844, scheme: 'light', lang: 'en', locale: 'en-US' };
const allConfigs = [desktop, phoneDarkGerman, phoneLightChinese, desktopDarkChinese, phoneLightEnglish];

let accounts = 0;
const newEmail = (config) => `journey${++accounts}-${config.lang}@example.com`;

journey('register, follow the verification link, land in the app, sign out and sign in again', allConfigs, async (page, config) => {
  const email = newEmail(config);
  const password = 'correct horse 1';
  await page.goto(config.base + '/');
  await page.waitForURL(config.base + '/welcome');
  await checkScreen(page, config, 'welcome', {
    expect: [t(config, 'welcome.slides.spend.title'), t(config, 'welcome.getStarted')],
    absentEnglish: ['See where money goes', 'Get started'],
  });
  await button(page, config, 'welcome.getStarted').click();
  await page.waitForURL(config.base + '/register');
  await checkScreen(page, config, 'register-chooser', {
    expect: [t(config, 'auth.createAccountTitle'), t(config, 'auth.privacyPolicy')],
    absentEnglish: ['Create your account', 'Sign up with Email'],
  });
  await button(page, config, 'auth.signUpWithEmail').click();
  await field(page, config, 'auth.email').fill(email);
  await field(page, config, 'auth.password').fill('short');
  await button(page, config, 'auth.signUp').click();
  await page.getByText(t(config, 'auth.validation.passwordShort')).waitFor();
  await checkScreen(page, config, 'register-form-error', { absentEnglish: ['Password must be at least 8 characters.'] });
  await field(page, config, 'auth.password').fill(password);
  await button(page, config, 'auth.signUp').click();
  await page.waitForURL((url) => url.pathname === '/verify-pending');
  await page.getByText(t(config, 'auth.verifyPendingHint', { email })).waitFor();
  await checkScreen(page, config, 'verify-pending', { absentEnglish: ['Check your email'] });

  await page.goto(await config.server.mailLink(email, 'verify-email'));
  await inTheApp(page, config);
  await checkScreen(page, config, 'signed-in');
  // Signing out goes through the desktop's user menu; a phone signs out in the settings.
  if (config.width >= 960) {
    await signOutThroughUserMenu(page, config, email);
    await signIn(page, config, email, password);
    await inTheApp(page, config);
  }
});

journey('a wrong password shows the message and keeps the form', [desktop, phoneDarkGerman], async (page, config) => {
  const email = newEmail(config);
  const registered = await fetch(`${config.base}/api/auth/register`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'the right one' }),
  });
  assert.equal(registered.status, 201);
  const { registrationProof } = await registered.json();
  const link = new URL(await config.server.mailLink(email, 'verify-email'));
  // With the registration's proof, as the registering app sends it: the password stays.
  const verified = await fetch(`${config.base}/api/auth/verify-email`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token: link.searchParams.get('token'), proof: registrationProof }),
  });
  assert.equal(verified.status, 200);
  await signIn(page, config, email, 'not the right one');
  await page.getByText(t(config, 'auth.errors.wrongCreds')).waitFor();
  assert.equal(await field(page, config, 'auth.email').inputValue(), email);
  await checkScreen(page, config, 'login-wrong-password', { absentEnglish: ['Wrong email or password.'] });
});

journey('forgotten password, the reset link, then sign-in with the new password', [desktop, phoneLightChinese], async (page, config) => {
  const email = newEmail(config);
  // A verified account, made the way a user makes one.
  await page.goto(config.base + '/register');
  await button(page, config, 'auth.signUpWithEmail').click();
  await field(page, config, 'auth.email').fill(email);
  await field(page, config, 'auth.password').fill('the old password');
  await button(page, config, 'auth.signUp').click();
  await page.waitForURL((url) => url.pathname === '/verify-pending');
  await page.goto(await config.server.mailLink(email, 'verify-email'));
  await inTheApp(page, config);
  await page.context().clearCookies();
  await page.evaluate(() => localStorage.clear());

  await openEmailForm(page, config, 'login');
  await page.getByRole('link', { name: t(config, 'auth.forgotLink') }).click();
  await page.waitForURL(config.base + '/forgot');
  await field(page, config, 'auth.email').fill(email);
  await button(page, config, 'auth.send').click();
  await page.getByText(t(config, 'auth.emailSent')).waitFor();
  await checkScreen(page, config, 'forgot-sent', { absentEnglish: ['Email sent. Open the link from the message.'] });

  await page.goto(await config.server.mailLink(email, 'reset-password'));
  await field(page, config, 'auth.password').fill('the new password');
  await field(page, config, 'auth.passwordRepeat').fill('the new passwort');
  await button(page, config, 'auth.savePassword').click();
  await page.getByText(t(config, 'auth.validation.passwordMismatch')).waitFor();
  await field(page, config, 'auth.passwordRepeat').fill('the new password');
  await button(page, config, 'auth.savePassword').click();
  await page.getByText(t(config, 'auth.resetPasswordSuccess')).waitFor();
  await checkScreen(page, config, 'reset-done', { absentEnglish: ['Password updated. You can sign in.'] });
  await page.waitForURL(config.base + '/login');

  await signIn(page, config, email, 'the old password');
  await page.getByText(t(config, 'auth.errors.wrongCreds')).waitFor();
  await signIn(page, config, email, 'the new password');
  await inTheApp(page, config);
});

journey('demo mode works with the server stopped', [desktop, phoneDarkGerman], async (page, config) => {
  // This journey has a server of its own, stopped once the page is loaded.
  const own = await startServer();
  try {
    await page.goto(own.base + '/login');
    await button(page, config, 'auth.tryDemo').waitFor();
    await checkScreen(page, { ...config, base: own.base }, 'login-chooser', {
      expect: [t(config, 'auth.welcomeBack'), t(config, 'auth.tryDemo')],
      absentEnglish: ['Welcome back!', 'Enter demo mode'],
    });
    await own.stop();
    await button(page, config, 'auth.tryDemo').click();
    await page.getByRole('tab', { name: t(config, 'tabs.settings') }).waitFor();
    assert.equal(new URL(page.url()).pathname, '/');
    await checkScreen(page, config, 'demo');
  } finally {
    await own.stop().catch(() => {});
    own.remove();
  }
});

// ---- running them ----

const server = await startServer();
const browser = await launchBrowser();
let failed = 0;
try {
  for (const { name, configs, run } of journeys) {
    for (const config of configs) {
      const context = await browser.newContext({
        viewport: { width: config.width, height: config.height }, colorScheme: config.scheme, locale: config.locale,
      });
      const page = await context.newPage();
      // Without a server the demo journey's page cannot reach the API, as intended.
      const problems = watchPage(page);
      try {
        await run(page, { ...config, base: server.base, server });
        const unexpected = problems.filter((p) => !/Failed to load resource|ERR_CONNECTION_REFUSED/.test(p));
        assert.deepEqual(unexpected, [], 'console errors or policy violations');
        console.log(`ok - ${name} [${config.name}]`);
      } catch (error) {
        failed++;
        await page.screenshot({ path: join(artifacts, `FAILED-${config.name}-${name.replace(/\W+/g, '-')}.png`) }).catch(() => {});
        console.log(`not ok - ${name} [${config.name}]\n  ${String(error.stack || error).split('\n').join('\n  ')}`);
      } finally {
        await context.close();
      }
    }
  }
} finally {
  await browser.close();
  await server.stop();
  if (failed) console.log(`# server log:\n${server.log()}`);
  server.remove();
}
console.log(`# screenshots in ${artifacts}`);
process.exit(failed ? 1 : 0);
