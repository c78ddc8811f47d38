// The page's patch applier (web/runtime.js) in headless Chromium, fed batches written here the
// way patch.h lays them out, against a stand-in module that records the events it is given.
// Copies cloned from a template bind their nodes only when needed; these cases check that every
// command and every event still reaches the right node.
// Usage: node patch_applier.mjs <web/runtime.js>
import { readFileSync } from 'node:fs';
import { launchBrowser } from './browser.mjs';

const runtime = readFileSync(process.argv[2], 'utf8');
const browser = await launchBrowser();
const page = await browser.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
await page.setContent('<!DOCTYPE html><div id="root"></div>');
await page.addScriptTag({ content: runtime });

const failures = await page.evaluate(() => {
  const OP = { CreateElement: 1, CreateText: 2, SetAttribute: 3, SetText: 6, InsertBefore: 7, Remove: 8, Listen: 12,
    SaveTemplate: 15, CloneTemplate: 16 };
  const heap = new ArrayBuffer(1 << 16);
  const events = [];
  const module = {
    HEAPU8: new Uint8Array(heap),
    HEAPU32: new Uint32Array(heap),
    _tw_event_buffer: () => 1024,
    _tw_dispatch_event: (ptr) => { events.push(new Uint32Array(heap)[ptr >> 2]); return 0; },
  };
  const root = document.getElementById('root');
  TallywiseHost.attach(module, root);

  // One batch, as the module's patch writer writes it; ASCII strings inline.
  const batch = (write) => {
    const words = [];
    const w = {
      op(code, ...ids) { words.push(code, ...ids); return w; },
      str(s) {
        words.push(s.length << 2);
        for (let i = 0; i < s.length; i += 4) {
          let word = 0;
          for (let k = 0; k < 4 && i + k < s.length; k++) word |= s.charCodeAt(i + k) << (8 * k);
          words.push(word >>> 0);
        }
        return w;
      },
      element(id, tag) { return w.op(OP.CreateElement, id, 0).str(tag); },
      text(id, s) { return w.op(OP.CreateText, id).str(s); },
      setText(id, s) { return w.op(OP.SetText, id).str(s); },
      attr(id, name, value) { return w.op(OP.SetAttribute, id).str(name).str(value); },
      insert(parent, child, before = 0) { return w.op(OP.InsertBefore, parent, child, before); },
      remove(id) { return w.op(OP.Remove, id); },
      clone(template, ids) { return w.op(OP.CloneTemplate, template, ids.length, ...ids); },
    };
    write(w);
    module.HEAPU32.set(words, 0);
    TallywiseHost.applyPatches(module.HEAPU8, module.HEAPU32, 0, words.length * 4);
  };

  const failures = [];
  const expect = (what, actual, expected) => {
    if (actual !== expected) failures.push(`${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  };
  const list = () => root.firstChild;
  const rows = () => [...list().children].map((li) => li.textContent + (li.lastChild.title ? '/' + li.lastChild.title : ''));
  const click = (el) => {
    events.length = 0;
    el.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    return events[0];
  };

  // A row <li class="row"><span>text</span><b>text</b></li>, written node by node and saved as
  // template 1: its ids in document order are li, span, text, b, text.
  batch((w) => {
    w.op(OP.Listen).str('click');
    w.element(10, 'ul').insert(1, 10);
    w.element(11, 'li').attr(11, 'class', 'row').element(12, 'span').text(13, 'a').insert(12, 13).insert(11, 12);
    w.element(14, 'b').text(15, 'x').insert(14, 15).insert(11, 14).insert(10, 11);
    w.op(OP.SaveTemplate, 11, 1);
  });
  // Copies, one of them given its own text at once, and commands that reach into them later, in
  // and out of document order.
  batch((w) => {
    w.clone(1, [20, 21, 22, 23, 24]).setText(22, 'two').insert(10, 20);
    w.clone(1, [30, 31, 32, 33, 34]).insert(10, 30);
    w.clone(1, [40, 41, 42, 43, 44]).insert(10, 40);
  });
  expect('copies', rows().join(' '), 'ax twox ax ax');
  batch((w) => w.setText(34, 'y').attr(33, 'title', 't').setText(32, 'three'));
  expect('late commands', rows().join(' '), 'ax twox threey/t ax');

  // Events from nodes of copies that were never addressed name those nodes.
  const [first, second, third, fourth] = list().children;
  expect('click on an unbound span', click(fourth.firstChild), 41);
  expect('click on an unbound b', click(second.lastChild), 23);
  expect('click on a copy root', click(third), 30);
  expect('click on a node made one by one', click(first.lastChild), 14);

  // The shape of a copy changes inside it before the rest of it was bound: later commands still
  // reach the nodes they name.
  batch((w) => {
    w.clone(1, [50, 51, 52, 53, 54]).insert(10, 50);
    w.text(55, 'z').insert(51, 55, 52);  // into the span, before its text
  });
  // (Another copy addressed in between, so that no walk goes on from where the last one ended.)
  batch((w) => w.clone(1, [100, 101, 102, 103, 104]).setText(102, 'q').insert(10, 100).setText(54, 'w'));
  expect('insertion inside a copy', list().children[4].textContent, 'zaw');
  batch((w) => {
    w.clone(1, [60, 61, 62, 63, 64]).insert(10, 60);
    w.remove(61);
    w.setText(64, 'v');
  });
  expect('removal inside a copy', list().lastChild.textContent, 'v');

  // Ids come back: a removed copy's root and inner ids, never bound, are reused.
  batch((w) => w.clone(1, [80, 81, 82, 83, 84]).insert(10, 80));
  batch((w) => {
    w.remove(80);
    w.clone(1, [82, 80, 85, 86, 87]).insert(10, 82);  // its text's id as a root, its root's inside
    w.setText(87, 'u').setText(85, 'r');
  });
  expect('reused ids', list().lastChild.textContent, 'ru');
  expect('click after reuse', click(list().lastChild.firstChild), 80);
  expect('and again', click(list().lastChild.firstChild), 80);
  batch((w) => w.remove(20).element(20, 'li').text(21, 'plain').insert(20, 21).insert(10, 20));
  expect('a copy root id reused for a plain node', list().lastChild.textContent, 'plain');
  expect('click on it', click(list().lastChild), 20);
  // An unbound copy's root id reused for a node made one by one: the copy is forgotten.
  batch((w) => w.clone(1, [90, 91, 92, 93, 94]).insert(10, 90));
  batch((w) => w.remove(90).element(90, 'li').element(95, 'span').text(96, 'own').insert(95, 96).insert(90, 95).insert(10, 90));
  expect('click inside the new node', click(list().lastChild.firstChild), 95);
  expect('rows at the end', rows().join(' '), 'ax threey/t ax zaw qx v ru plain own');

  // Texts of every length the applier decodes in its own way (character by character, in one
  // call over the codes, through the decoder), two of one length in a row and a shorter one
  // after a longer: each node shows its own text.
  const texts = ['twelve chars', 'thirteen char', 'label number one !!!', 'label number two ???', 'short',
    'x'.repeat(64), 'y'.repeat(65), 'label number one !!!'];
  batch((w) => {
    w.element(200, 'p').insert(1, 200);
    texts.forEach((t, i) => w.text(201 + i, t).insert(200, 201 + i));
  });
  const shown = [...root.lastChild.childNodes].map((n) => n.data);
  expect('texts by length', JSON.stringify(shown), JSON.stringify(texts));
  batch((w) => w.setText(203, 'label number six !!!').setText(204, 'label number ten ???'));
  expect('texts set again', root.lastChild.childNodes[2].data + '|' + root.lastChild.childNodes[3].data,
    'label number six !!!|label number ten ???');
  return failures;
});

await browser.close();
for (const f of [...failures, ...errors]) console.error('FAIL ' + f);
if (failures.length || errors.length) process.exit(1);
console.log('patch applier: all cases pass');
