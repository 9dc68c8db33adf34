// Assembles the static page: the sources in page/, and worker-source.js,
// which holds the worker's whole script as one string (the module's
// loader, its wasm in base64, fflate, page/zip_reader.js and
// page/worker.js), so that the page makes its worker from a blob and needs
// no fetch, from file:// too.
//
//   node build-page.mjs OUT LOADER.js MODULE.wasm FFLATE_DIR
import { mkdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [out, loader, wasm, fflateDir] = process.argv.slice(2);
if (!fflateDir) {
  console.error('usage: node build-page.mjs OUT LOADER.js MODULE.wasm FFLATE_DIR');
  process.exit(2);
}
const page = join(dirname(fileURLToPath(import.meta.url)), 'page');
const fflate = JSON.parse(readFileSync(join(fflateDir, 'package.json'), 'utf8'));
const licence = readFileSync(join(fflateDir, 'LICENSE'), 'utf8');

const worker = [
  readFileSync(loader, 'utf8'),
  `var VS_PCL_WASM = ${JSON.stringify(readFileSync(wasm).toString('base64'))};`,
  `/* fflate ${fflate.version}\n${licence.replaceAll('*/', '* /')}*/`,
  readFileSync(join(fflateDir, 'umd', 'index.js'), 'utf8'),
  readFileSync(join(page, 'zip_reader.js'), 'utf8'),
  readFileSync(join(page, 'worker.js'), 'utf8'),
].join('\n');

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const name of ['index.html', 'page.js', 'style.css', 'icon.svg']) {
  copyFileSync(join(page, name), join(out, name));
}
writeFileSync(join(out, 'worker-source.js'),
  `// The worker's script, made into a blob by page.js.\nvar VS_PCL_WORKER_SOURCE = ${JSON.stringify(worker)};\n`);
