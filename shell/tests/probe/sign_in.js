// Signs in on the sign-in screen as a user would: the e-mail method, both fields, the button.
// Runs in the page as the body of an async function.
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function find(lookup, what) {
  for (let i = 0; i < 150; i++) {
    const found = lookup();
    if (found) return found;
    await wait(100);
  }
  throw new Error('the page never showed ' + what);
}
const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled);
const field = (text) => {
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
  return label && (label.control || label.querySelector('input'));
};
const type = (input, value) => {
  input.focus();
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
(await find(() => button('Sign in with Email'), 'the e-mail method')).click();
type(await find(() => field('Email'), 'the Email field'), 'restore@example.com');
type(await find(() => field('Password'), 'the Password field'), 'correct horse 1');
(await find(() => button('Sign in'), 'the Sign in button')).click();
return 'submitted';
