// Starts the front end once the page and its scripts are parsed.
(function () {
  'use strict';
  const wasmUrl = document.querySelector('meta[name="tallywise-module"]').getAttribute('content');
  createTallywiseModule({
    locateFile: (path) => (path.endsWith('.wasm') ? wasmUrl : path),
  }).then((instance) => {
    TallywiseHost.attach(instance, document.getElementById('root'));
    instance._tw_start();
  }).catch((error) => {
    console.error('[Tallywise:boot] the application could not start', error);
    document.getElementById('root').textContent = 'Tallywise could not start: ' + error;
  });
})();
