// End-to-end journeys of the front end in headless Chromium against a running host.
// Usage: node journeys.mjs <base-url>
import assert from 'node:assert/strict';
import { launchBrowser, watchPage } from './browser.mjs';

const base = process.argv[2];
if (!base) throw new Error('usage: node journeys.mjs <base-url>');

const journeys = [];
const journey = (name, run) => journeys.push({ name, run });

async function heading(page) {
  return (await page.locator('[data-testid="screen"] h1, main h1').first().textContent()).trim();
}

journey('a signed-out start opens the welcome route', async (page) => {
  await page.goto(base + '/');
  await page.waitForURL(base + '/welcome');
  assert.equal(await heading(page), 'Welcome');
  assert.equal(await page.title(), 'Tallywise');
  assert.equal(await page.locator('[data-testid="splash-cover"]').count(), 0);
});

journey('an unknown path shows the not-found screen whose link goes home', async (page) => {
  await page.goto(base + '/no/such/screen');
  await page.getByText('Oops!').waitFor();
  await page.getByText("This screen doesn't exist.").waitFor();
  const link = page.getByRole('link', { name: 'Go to home screen!' });
  assert.equal(await link.getAttribute('href'), '/');
  await link.click();
  await page.waitForURL(base + '/welcome');
  assert.equal(await heading(page), 'Welcome');
});

journey('a deep route path survives a reload', async (page) => {
  await page.goto(base + '/');
  await page.waitForURL(base + '/welcome');
  // The device's demo session with a finished onboarding: signed in, and never asking the server
  // for anything (a real user's session would be renewed with the server first).
  await page.evaluate(() => {
    const uid = 'local-demo:device-1';
    localStorage.setItem('ledger_local_demo_session_uid', uid);
    localStorage.setItem('ledger_onboarding_completed_at_' + uid, '1700000000000');
  });
  await page.goto(base + '/edit-transaction/tx_42');
  await page.getByText('/edit-transaction/tx_42').waitFor();
  await page.reload();
  await page.getByText('/edit-transaction/tx_42').waitFor();
  assert.equal(new URL(page.url()).pathname, '/edit-transaction/tx_42');
  assert.equal(await heading(page), 'Edit transaction');
  // Tabs navigate in place and keep the address in step.
  await page.goto(base + '/');
  await page.getByRole('tab', { name: /Report/ }).click();
  await page.waitForURL(base + '/report');
  assert.equal(await heading(page), 'Report');
});

const browser = await launchBrowser();
let failed = 0;
for (const { name, run } of journeys) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const problems = watchPage(page);
  try {
    await run(page);
    assert.deepEqual(problems, [], 'console errors or policy violations');
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n  ${String(error.stack || error).split('\n').join('\n  ')}`);
  } finally {
    await context.close();
  }
}
await browser.close();
process.exit(failed ? 1 : 0);
