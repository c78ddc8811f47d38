// The hand-written reference: the same table written directly against the DOM in plain
// JavaScript, as the fastest hand-made pages do it (rows cloned from a template, only the
// touched text nodes written, rows kept in an array).
(function () {
  'use strict';
  const adjectives = ['pretty', 'large', 'big', 'small', 'tall', 'short', 'long', 'handsome', 'plain', 'quaint',
    'clean', 'elegant', 'easy', 'angry', 'crazy', 'helpful', 'mushy', 'odd', 'unsightly', 'adorable', 'important',
    'inexpensive', 'cheap', 'expensive', 'fancy'];
  const colours = ['red', 'yellow', 'blue', 'green', 'pink', 'brown', 'purple', 'brown', 'white', 'black', 'orange'];
  const nouns = ['table', 'chair', 'house', 'bbq', 'desk', 'car', 'pony', 'cookie', 'sandwich', 'burger', 'pizza',
    'mouse', 'keyboard'];
  let seed = 1;
  const pick = (n) => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 16) % n; };

  window.ReferenceTable = function (container) {
    const table = document.createElement('table');
    table.className = 'table table-hover table-striped test-data';
    const tbody = document.createElement('tbody');
    table.appendChild(tbody);
    container.appendChild(table);
    const template = document.createElement('template');
    template.innerHTML = '<tr><td class="col-md-1"> </td><td class="col-md-4"><a> </a></td><td class="col-md-1"><a>' +
      '<span class="glyphicon glyphicon-remove" aria-hidden="true"></span></a></td><td class="col-md-6"></td></tr>';
    const rowTemplate = template.content.firstChild;
    tbody.addEventListener('click', () => {});
    let rows = [];   // { id, label, tr, labelText }
    let nextId = 1;

    function append(count) {
      for (let i = 0; i < count; i++) {
        const label = adjectives[pick(adjectives.length)] + ' ' + colours[pick(colours.length)] + ' ' + nouns[pick(nouns.length)];
        const tr = rowTemplate.cloneNode(true);
        const idCell = tr.firstChild;
        const labelText = idCell.nextSibling.firstChild.firstChild;
        const id = nextId++;
        idCell.firstChild.nodeValue = id;
        labelText.nodeValue = label;
        tbody.appendChild(tr);
        rows.push({ id, label, tr, labelText });
      }
    }
    function clear() {
      tbody.textContent = '';
      rows = [];
    }
    return {
      create(count) { clear(); append(count); },
      append,
      clear,
      updateEvery10th() {
        for (let i = 0; i < rows.length; i += 10) {
          const row = rows[i];
          row.label += ' !!!';
          row.labelText.nodeValue = row.label;
        }
      },
      swapRows() {
        if (rows.length <= 2) return;
        const a = rows[1], b = rows[rows.length - 2];
        const afterB = b.tr.nextSibling;
        tbody.insertBefore(b.tr, a.tr);
        tbody.insertBefore(a.tr, afterB);
        rows[1] = b;
        rows[rows.length - 2] = a;
      },
    };
  };
})();
