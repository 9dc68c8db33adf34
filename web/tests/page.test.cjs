// The page in headless Chromium, driven by playwright-core as a person
// would use it, served from 127.0.0.1 (and once from file://): every text
// it downloads compared byte for byte with pcl2txt's, the zip's entries
// read back by Python's zipfile, zip archives (hostile ones too) read as
// pcl2txt reads them, every request recorded, and the main thread's
// longest task measured while a 100 MiB letter converts.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');
const { reference, setting, sourceDir, writeCases, writeLargeLetter } = require('./support.cjs');

const pageDir = setting('VS_PCL_PAGE_DIR');
const artefacts = setting('VS_PCL_ARTEFACTS');
const PAGE_FILES = ['/index.html', '/style.css', '/page.js', '/worker-source.js', '/icon.svg'];
const LONGEST_TASK_MS = 200;
const LARGE_LETTER = 100 << 20;
const FEW_FILES = 1000;
const MANY_FILES = 15000;
const ZIP_MEMBERS = 5000;

const { dir: casesDir, cases } = writeCases();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vs-pcl-page-'));
let server;
let origin;
let browser;
const served = []; // every path the server was asked for
const requested = []; // every URL the browser asked for, from any page or worker

// --- A static server on 127.0.0.1 that records what it is asked -----------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

function serve(request, response) {
  const name = new URL(request.url, 'http://x').pathname;
  served.push(name);
  const file = path.join(pageDir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
}

before(async () => {
  fs.mkdirSync(artefacts, { recursive: true });
  for (const old of fs.readdirSync(artefacts)) fs.rmSync(path.join(artefacts, old), { force: true });
  server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: setting('VS_PCL_CHROMIUM'),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(casesDir, { recursive: true, force: true });
  fs.rmSync(scratch, { recursive: true, force: true });
});

// --- Driving the page ---------------------------------------------------------

// A fresh page whose every request is recorded and whose every script
// error fails the test; but for a probe, which tries what the policy
// refuses: a refused request is still reported as one, and as an error.
// `init` runs in the page before its own scripts.
async function openPage(t,
  { url = origin + '/index.html', viewport = { width: 1280, height: 900 }, probe = false, init } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  if (!probe) context.on('request', (request) => requested.push(request.url()));
  t.after(() => context.close());
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  if (!probe) t.after(() => assert.deepEqual(errors, [], 'script errors on the page'));
  await page.goto(url);
  return page;
}

const idle = (page, timeout = 30000) =>
  page.waitForFunction(() => document.body.dataset.busy === 'no' && document.querySelector('#rows tr'),
    null, { timeout });

// Files dropped on the page as a drop without entries gives them: each
// [name, bytes], the name whatever the test wants.
async function dropFiles(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, data] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0))], name));
    }
    const drop = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      drop.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, files.map(([name, data]) => [name, data.toString('base64')]));
}

// The zip the page downloads, read back by Python's zipfile, a reader that
// is not fflate, every entry's CRC checked: each entry's name and bytes.
async function downloadZip(page) {
  const zip = await download(page, () => page.getByRole('button', { name: 'Download all as .zip' }).click());
  assert.equal(zip.name, 'letters.zip');
  const zipFile = path.join(scratch, 'letters.zip');
  fs.writeFileSync(zipFile, zip.data);
  const listing = spawnSync('/usr/bin/python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None, z.testzip()
    print(json.dumps({i.filename: z.read(i).decode('latin-1') for i in z.infolist()}))
`, zipFile], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(listing.status, 0, listing.stderr);
  fs.rmSync(zipFile);
  const entries = Object.entries(JSON.parse(listing.stdout));
  return Object.fromEntries(entries.map(([name, text]) => [name, Buffer.from(text, 'latin1')]));
}

const row = (page, name) => page.locator(`#rows tr[data-path="${name}"]`);

// Chromium (156, headless) drops a page's download that comes within a
// second of ten others, as seen here; no person clicks that fast, and the
// tests keep under that rate.
const DOWNLOADS_PER_WINDOW = 10;
const DOWNLOAD_WINDOW_MS = 1100;
const downloadTimes = new WeakMap();

async function download(page, click) {
  const times = downloadTimes.get(page) || [];
  downloadTimes.set(page, times);
  if (times.length >= DOWNLOADS_PER_WINDOW) {
    const wait = times[times.length - DOWNLOADS_PER_WINDOW] + DOWNLOAD_WINDOW_MS - Date.now();
    if (wait > 0) await page.waitForTimeout(wait);
  }
  times.push(Date.now());
  const [started] = await Promise.all([page.waitForEvent('download'), click()]);
  assert.equal(await started.failure(), null);
  return { name: started.suggestedFilename(), data: fs.readFileSync(await started.path()) };
}

function downloadText(page, name) {
  return download(page, () => row(page, name).getByRole('button', { name: /^Download \.txt/ }).click());
}

// The row shows what pcl2txt says of the file: a letter with its text's
// size, whose download is pcl2txt's text; or not a letter, with the reason.
async function checkRow(page, name, file, encoding) {
  const expected = reference(file, encoding);
  const line = row(page, name);
  if (expected.text === null) {
    await assert.doesNotReject(line.getByText('not a letter', { exact: true }).waitFor({ timeout: 1000 }));
    const loose = /^not a letter \(loose header: (.*)\)$/.exec(expected.detect);
    if (loose) assert.equal(await line.locator('.reason').textContent(), 'loose header: ' + loose[1]);
    return;
  }
  assert.equal(await line.getAttribute('data-outcome'), 'letter', name);
  assert.equal(await line.getAttribute('data-bytes'), String(expected.text.length), name);
  const got = await downloadText(page, name);
  assert.equal(got.name, path.basename(name).replace(/(.)\.[^.]*$/, '$1') + '.txt');
  assert.ok(got.data.equals(expected.text), `${name}, ${encoding}: the downloaded text differs from pcl2txt's`);
}

// --- The tests ----------------------------------------------------------------------

test('every sample and fixture: each download is pcl2txt\'s text, in CP437 and in Latin-1', async (t) => {
  const page = await openPage(t);
  await page.getByLabel('Choose files…').setInputFiles(cases.map((c) => c.file));
  await idle(page);
  assert.equal(await page.locator('#rows tr').count(), cases.length);
  for (const c of cases) await checkRow(page, c.name, c.file, 'cp437');
  await page.getByRole('radio', { name: /Latin-1/ }).check();
  await idle(page);
  for (const c of cases) await checkRow(page, c.name, c.file, 'latin1');
});

test('a file that is not a letter says so, with the reason', async (t) => {
  const page = await openPage(t);
  const byName = Object.fromEntries(cases.map((c) => [c.name, c.file]));
  await page.getByLabel('Choose files…').setInputFiles(
    [byName['not_a_letter.txt'], byName['loose_start.pcl'], byName['empty.pcl']]);
  await idle(page);
  const table = [
    ['not_a_letter.txt', "starts with 'T', not ';'"],
    ['loose_start.pcl', "loose header: starts with 'x', not ';'"],
    ['empty.pcl', 'empty'],
  ];
  for (const [name, reason] of table) {
    assert.equal(await row(page, name).locator('.not-letter').textContent(), 'not a letter', name);
    assert.equal(await row(page, name).locator('.reason').textContent(), reason, name);
    assert.equal(await row(page, name).getByRole('button').count(), 0, `${name}: nothing to download`);
  }
  await assert.doesNotReject(page.getByRole('status').getByText('3 files: 0 letters, 3 not letters.').waitFor());
});

// The worker's script with one change: a file whose name begins
// "unreadable" fails to read as Chromium's files do when they changed on
// the disk after they were chosen.
function unreadableFiles() {
  let source;
  Object.defineProperty(window, 'VS_PCL_WORKER_SOURCE', {
    configurable: true,
    get: () => source,
    set: (text) => {
      source = `(${failReads})();\n${text}`;
    },
  });
  function failReads() {
    const stream = File.prototype.stream;
    File.prototype.stream = function () {
      if (!this.name.startsWith('unreadable')) return stream.call(this);
      return new ReadableStream({
        pull: (controller) => controller.error(new DOMException('the file changed', 'NotReadableError')),
      });
    };
  }
}

// A file of `size` bytes that starts as a letter, its rest a hole.
function writeSparseLetter(file, size) {
  fs.writeFileSync(file, ';1,\n');
  fs.truncateSync(file, size);
}

test('a file too large or unreadable is counted apart from those that are not letters', async (t) => {
  const folder = path.join(scratch, 'refused');
  fs.mkdirSync(folder);
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  // 3 GB is beyond the module's memory; 5 GiB is 1 GiB to a 32-bit malloc.
  writeSparseLetter(path.join(folder, 'huge.pcl'), 3e9);
  writeSparseLetter(path.join(folder, 'huger.pcl'), 5 * 2 ** 30);
  fs.copyFileSync(path.join(sourceDir, 'examples', 'letter.pcl'), path.join(folder, 'unreadable.pcl'));
  fs.copyFileSync(path.join(sourceDir, 'examples', 'letter.pcl'), path.join(folder, 'letter.pcl'));
  fs.copyFileSync(path.join(sourceDir, 'examples', 'not_a_letter.txt'), path.join(folder, 'not_a_letter.txt'));
  const page = await openPage(t, { init: unreadableFiles });
  await page.getByLabel('Choose files…').setInputFiles(fs.readdirSync(folder).map((name) => path.join(folder, name)));
  await idle(page);
  const table = [
    ['huge.pcl', 'not converted', 'not enough memory: too large for this browser'],
    ['huger.pcl', 'not converted', 'not enough memory: too large for this browser'],
    ['unreadable.pcl', 'not converted', 'cannot be read: the file changed'],
    ['not_a_letter.txt', 'not a letter', "starts with 'T', not ';'"],
  ];
  for (const [name, label, reason] of table) {
    assert.equal(await row(page, name).locator('.not-letter').textContent(), label, name);
    assert.equal(await row(page, name).locator('.reason').textContent(), reason, name);
  }
  assert.equal(await row(page, 'letter.pcl').getAttribute('data-outcome'), 'letter');
  assert.equal(await page.getByRole('status').textContent(),
    '5 files: 1 letter, 1 not a letter, 2 too large, 1 not converted.');
});

test('files dropped on the page convert as chosen ones do', async (t) => {
  const page = await openPage(t);
  const dropped = cases.filter((c) => ['letter.pcl', 'accents_crlf.pcl', 'not_a_letter.txt'].includes(c.name));
  await dropFiles(page, dropped.map((c) => [c.name, fs.readFileSync(c.file)]));
  await idle(page);
  assert.equal(await page.locator('#rows tr').count(), dropped.length);
  for (const c of dropped) await checkRow(page, c.name, c.file, 'cp437');
});

test('a folder: every file in it and below it, and the zip of their texts', async (t) => {
  const folder = path.join(scratch, 'letters');
  fs.mkdirSync(path.join(folder, 'old', 'older'), { recursive: true });
  const byName = Object.fromEntries(cases.map((c) => [c.name, c.file]));
  const layout = {
    'letter.pcl': 'letter.pcl',
    'letter.PCL': 'accents_crlf.pcl', // the same text name: numbered in the zip
    'readme.txt': 'not_a_letter.txt',
    'old/long.pcl': 'long.pcl',
    'old/older/every byte.pcl': 'every_byte.pcl',
    'old/older/empty.pcl': 'empty.pcl',
  };
  for (const [name, from] of Object.entries(layout)) fs.copyFileSync(byName[from], path.join(folder, name));
  const page = await openPage(t);
  await page.getByLabel('Choose a folder…').setInputFiles(folder);
  await idle(page);
  const paths = await page.locator('#rows tr').evaluateAll((rows) => rows.map((r) => r.dataset.path));
  assert.deepEqual(paths.sort(), Object.keys(layout).map((name) => 'letters/' + name).sort());
  for (const name of Object.keys(layout)) {
    await checkRow(page, 'letters/' + name, path.join(folder, name), 'cp437');
  }

  const entries = await downloadZip(page);
  // In the rows' order, by path: capitals first.
  const expected = {
    'letters/letter.txt': 'letter.PCL',
    'letters/letter (2).txt': 'letter.pcl',
    'letters/old/long.txt': 'old/long.pcl',
    'letters/old/older/every byte.txt': 'old/older/every byte.pcl',
  };
  assert.deepEqual(Object.keys(entries).sort(), Object.keys(expected).sort());
  for (const [entry, name] of Object.entries(expected)) {
    const text = reference(path.join(folder, name), 'cp437').text;
    assert.ok(entries[entry].equals(text), `${entry} differs from pcl2txt's text`);
  }
});

test('the zip\'s names: "/" between folders alone, no control character, clashes numbered', async (t) => {
  const page = await openPage(t);
  const letter = fs.readFileSync(path.join(sourceDir, 'examples', 'letter.pcl'));
  // Each dropped name, and its entry in the zip; numbered in the rows'
  // order, which is by name.
  const table = [
    ['a\\b.pcl', 'a/b.txt'],
    ['..\\..\\up.pcl', 'up.txt'],
    ['.\\c\\\\d.pcl', 'c/d.txt'],
    ['X_Y.pcl', 'X_Y.txt'],
    ['x\u0001y.pcl', 'x_y (2).txt'],
    ['x\u001fy.pcl', 'x_y (3).txt'],
    ['tab\there\u007f.pcl', 'tab_here_.txt'],
    ['next\u0085line.pcl', 'next_line.txt'],
  ];
  await dropFiles(page, table.map(([name]) => [name, letter]));
  await idle(page);
  assert.equal(await page.locator('#rows tr[data-outcome="letter"]').count(), table.length);
  const entries = await downloadZip(page);
  assert.deepEqual(Object.keys(entries).sort(), table.map(([, entry]) => entry).sort());
  const text = reference(path.join(sourceDir, 'examples', 'letter.pcl'), 'cp437').text;
  for (const [entry, data] of Object.entries(entries)) assert.ok(data.equals(text), entry);
});

test('the preview shows the text, with dot-command lines apart from the prose', async (t) => {
  const page = await openPage(t);
  const letter = cases.find((c) => c.name === 'letter.pcl');
  await page.getByLabel('Choose files…').setInputFiles(letter.file);
  await idle(page);
  await row(page, 'letter.pcl').getByRole('button', { name: /^Preview/ }).click();
  const blocks = await page.locator('#preview-text pre').evaluateAll((pres) =>
    pres.map((pre) => ({ dot: pre.classList.contains('dot'), text: pre.textContent })));
  const prefix = 'Formatting command: ';
  const lines = blocks.flatMap((b) => (b.dot ? [b.text] : b.text.split('\n')));
  const expected = reference(letter.file, 'cp437').text.toString().replace(/\n$/, '').split('\n');
  assert.deepEqual(lines, expected.map((line) => (/^ *\./.test(line) ? prefix + line : line)));
  assert.deepEqual(blocks.filter((b) => b.dot).map((b) => b.text), ['.GR', '.FO', '.FF'].map((d) => prefix + d));
  assert.equal(await page.getByRole('heading', { name: 'Preview: letter.txt' }).count(), 1);
});

test('the keyboard alone: choose, change the encoding, preview and download', async (t) => {
  const page = await openPage(t);
  const letter = cases.find((c) => c.name === 'accents_crlf.pcl');
  const tabTo = async (check, what) => {
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(check)) return;
    }
    assert.fail(`Tab never reached ${what}`);
  };
  // Asked for early: Playwright takes over the browser's file dialog only
  // once the browser has heard of the wait.
  const chooser = page.waitForEvent('filechooser');
  await tabTo(() => document.activeElement.id === 'files', 'the file picker');
  await page.keyboard.press('Space');
  await (await chooser).setFiles(letter.file);
  await idle(page);
  await tabTo(() => document.activeElement.name === 'encoding', 'the encodings');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.querySelector('input[name=encoding]:checked').value), 'latin1');
  await idle(page);
  await tabTo(() => document.activeElement.classList.contains('preview-button'), 'Preview');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.id === 'preview-text');
  await tabTo(() => document.activeElement.classList.contains('download'), 'Download .txt');
  const got = await download(page, () => page.keyboard.press('Enter'));
  assert.ok(got.data.equals(reference(letter.file, 'latin1').text), 'the Latin-1 text');
});

test('from file:// too, the page converts', async (t) => {
  const page = await openPage(t, { url: pathToFileURL(path.join(pageDir, 'index.html')).href });
  const letter = cases.find((c) => c.name === 'long.pcl');
  await page.getByLabel('Choose files…').setInputFiles(letter.file);
  await idle(page);
  await checkRow(page, 'long.pcl', letter.file, 'cp437');
});

test('a 100 MiB letter converts, and no task of the main thread takes over 200 ms', async (t) => {
  const file = path.join(scratch, 'large.pcl');
  writeLargeLetter(file, LARGE_LETTER);
  const expected = reference(file, 'cp437').text;
  const page = await openPage(t);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({ type: 'longtask' });
  });
  // Every value the bar shows, frame by frame.
  await page.evaluate(() => {
    window.barValues = [];
    const look = () => {
      const bar = document.querySelector('#rows tr[data-path="large.pcl"] progress');
      if (bar && bar.value !== window.barValues.at(-1)) window.barValues.push(bar.value);
      requestAnimationFrame(look);
    };
    look();
  });
  const started = Date.now();
  await page.getByLabel('Choose files…').setInputFiles(file);
  // The bar, named for the file, moves while the letter converts.
  await page.getByRole('progressbar', { name: 'Converting large.pcl' }).waitFor();
  const seen = new Set();
  for (;;) {
    const state = await page.evaluate(() => {
      const line = document.querySelector('#rows tr[data-path="large.pcl"]');
      const bar = line.querySelector('progress');
      return { outcome: line.dataset.outcome, value: bar && bar.value };
    });
    if (state.outcome === 'letter') break;
    if (state.value !== null) seen.add(state.value);
    assert.ok(Date.now() - started < 300000, 'the 100 MiB letter took over 5 minutes');
    await page.waitForTimeout(20);
  }
  const seconds = (Date.now() - started) / 1000;
  await idle(page);
  const tasks = await page.evaluate(() => window.longTasks);
  const longest = Math.max(0, ...tasks);
  const got = await downloadText(page, 'large.pcl');
  // The Long Tasks API reports the tasks of 50 ms and more.
  const busy = tasks.length === 0 ? 'no task of 50 ms or more'
    : `${tasks.length} tasks of 50 ms or more, the longest ${longest.toFixed(0)} ms`;
  const steps = [...seen].filter((v) => v > 0 && v < 1).length;
  console.log(`# 100 MiB letter: its text in ${seconds.toFixed(2)} s; main thread: ${busy}; ${steps} progress steps seen`);
  assert.ok([...seen].some((v) => v > 0 && v < 1), 'the progress bar showed no step between start and end');
  // Reading is the bar's first half, converting its second: the second
  // rises with the blocks the module reads.
  const shown = await page.evaluate(() => window.barValues);
  const converting = shown.filter((v) => v > 0.5 && v < 1);
  console.log(`# the bar showed ${shown.length} values, ${converting.length} of them while converting`);
  assert.ok(shown.every((v, i) => i === 0 || v > shown[i - 1]), `the bar went back: ${shown.join(' ')}`);
  assert.ok(converting.length >= 5, `the bar showed ${converting.length} values while converting: ${shown.join(' ')}`);
  assert.ok(longest <= LONGEST_TASK_MS, `the main thread was busy for ${longest.toFixed(0)} ms at once`);
  assert.equal(got.data.length, expected.length);
  const digest = (data) => crypto.createHash('sha256').update(data).digest('hex');
  assert.equal(digest(got.data), digest(expected), 'the downloaded text differs from pcl2txt\'s');
  fs.rmSync(file);
});

// A list of 15,000 files, every row drawn, and the time a file takes in it
// beside a list of 1,000, printed: a figure to read, not a pass or a fail,
// since a loaded machine moves it (it was 3.0 to 3.2 times while each file
// walked the whole list, 0.9 to 1.0 since).
test('a list of 15,000 files: every row, and the time a file beside a list of 1,000', async (t) => {
  const folder = path.join(scratch, 'many');
  fs.mkdirSync(folder);
  // Mostly letters, every tenth file not one: both kinds of row.
  const samples = ['letter.pcl', 'accents_crlf.pcl', 'not_a_letter.txt'].map((name) =>
    fs.readFileSync(cases.find((c) => c.name === name).file));
  const files = Array.from({ length: MANY_FILES }, (_, i) => {
    const file = path.join(folder, `${String(i).padStart(5, '0')}.pcl`);
    fs.writeFileSync(file, samples[i % 10 === 9 ? 2 : i % 2]);
    return file;
  });
  const page = await openPage(t);
  // The time a file in a list of `count`: from choosing to the last row.
  const perFile = async (count) => {
    const started = performance.now();
    await page.getByLabel('Choose files…').setInputFiles(files.slice(0, count));
    await idle(page, 600000);
    const ms = (performance.now() - started) / count;
    assert.equal(await page.locator('#rows tr').count(), count);
    // By its id: a query by role walks every row, a minute for 15,000.
    await page.locator('#clear').click();
    return ms;
  };
  // The shorter list three times, for its median; the page warmed up once.
  await perFile(100);
  const few = [];
  for (let i = 0; i < 3; i++) few.push(await perFile(FEW_FILES));
  few.sort((a, b) => a - b);
  const many = await perFile(MANY_FILES);
  const ratio = many / few[1];
  console.log(`# per file: ${few[1].toFixed(3)} ms in a list of ${FEW_FILES}, ` +
    `${many.toFixed(3)} ms in a list of ${MANY_FILES} (${ratio.toFixed(2)} times)`);
  fs.rmSync(folder, { recursive: true, force: true });
});

// --- Zip archives ---------------------------------------------------------------

// zip_fixtures.py's archives, and pcl2txt's reading of each: the texts it
// writes with -d (by path under the folder) and its messages, which name
// the archive as the page does.
const zipDir = path.join(scratch, 'zips');

function writeZips() {
  if (fs.existsSync(zipDir)) return;
  fs.mkdirSync(zipDir);
  const sample = (name) => cases.find((c) => c.name === name).file;
  const made = spawnSync('/usr/bin/python3', [path.join(__dirname, 'zip_fixtures.py'), zipDir,
    sample('letter.pcl'), sample('accents_crlf.pcl'), sample('not_a_letter.txt'), String(ZIP_MEMBERS)],
  { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
}

function pcl2txtTree(archive, encoding = 'cp437') {
  const out = fs.mkdtempSync(path.join(scratch, 'tree-'));
  const run = spawnSync(setting('VS_PCL_PCL2TXT'), ['-e', encoding, '-d', out, path.basename(archive)],
    { cwd: path.dirname(archive), encoding: 'latin1' });
  const texts = {};
  const walk = (dir) => {
    for (const item of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, item.name);
      if (item.isDirectory()) walk(file);
      else texts[path.relative(out, file)] = fs.readFileSync(file);
    }
  };
  walk(out);
  fs.rmSync(out, { recursive: true, force: true });
  return { texts, messages: Buffer.from(run.stderr, 'latin1').toString() };
}

// A fresh page with these files chosen (the fixtures' archives by name),
// once it has done with them.
async function openWithZips(t, names) {
  writeZips();
  const page = await openPage(t);
  await page.getByLabel('Choose files…').setInputFiles(names.map((name) => path.join(zipDir, name)));
  await idle(page);
  return page;
}

// The zip of texts holds the very texts pcl2txt -d wrote, by the same names.
function assertTexts(entries, texts) {
  assert.deepEqual(Object.keys(entries).sort(), Object.keys(texts).sort());
  for (const [name, text] of Object.entries(texts)) assert.ok(entries[name].equals(text), name);
}

// Every row as the page shows it: its name, the word for its result, and
// the reason or the tally beside it.
const shownRows = (page) => page.locator('#rows tr').evaluateAll((rows) => rows.map((r) => [
  r.dataset.path, r.querySelector('.result > span').textContent, r.querySelector('.reason')?.textContent ?? '']));

// OLDDISK.ZIP's letters in its order, as each of its letters' rows shows
// them, in it or in a copy cut short.
const OLDDISK_LETTERS = ['LETTERS/LETTER.PCL', 'LETTERS/ACCENTS.PCL', 'KÜNDIG.PCL'];
const letterRows = (archive) => OLDDISK_LETTERS.map((name) => [`${archive}:${name}`, 'letter', '']);

test('a zip: its letters as rows ARCHIVE:PATH, the rest counted, and their texts as pcl2txt -d writes them', async (t) => {
  const page = await openWithZips(t, ['OLDDISK.ZIP']);
  const archive = path.join(zipDir, 'OLDDISK.ZIP');
  // In the archive's order; KÜNDIG's name in CP437, as DOS wrote it; the
  // README, the zip inside and the link counted on the zip's row.
  assert.deepEqual(await shownRows(page), [
    ['OLDDISK.ZIP', 'zip archive', '3 letters, 2 not letters, 1 link skipped'],
    ...letterRows('OLDDISK.ZIP'),
  ]);
  assert.equal(await row(page, 'OLDDISK.ZIP').locator('.size').textContent(), '5 members');
  assert.equal(await page.getByRole('status').textContent(), '5 files, 5 of them in 1 zip: 3 letters, 2 not letters.');
  for (const encoding of ['cp437', 'latin1']) {
    if (encoding === 'latin1') {
      await page.getByRole('radio', { name: /Latin-1/ }).check();
      await idle(page);
    }
    const expected = pcl2txtTree(archive, encoding);
    assert.match(expected.messages, /3 converted, 2 not letters, 0 failed, 1 link or special file skipped/);
    const got = await downloadText(page, 'OLDDISK.ZIP:LETTERS/ACCENTS.PCL');
    assert.equal(got.name, 'ACCENTS.txt');
    assert.ok(got.data.equals(expected.texts['OLDDISK/LETTERS/ACCENTS.txt']), encoding);
    assertTexts(await downloadZip(page), expected.texts);
  }
});

test('a hostile zip: names refused for pcl2txt\'s reasons, and members that cannot be read failing alone', async (t) => {
  const page = await openWithZips(t, ['HOSTILE.ZIP']);
  const archive = path.join(zipDir, 'HOSTILE.ZIP');
  const refused = (why) => ['not converted', 'refused: ' + why];
  const cannot = (why) => ['not converted', 'cannot be read: ' + why];
  const letter = ['letter', ''];
  // Refused first, as the listing finds them; then every member in the
  // archive's order, each after a failure read all the same.
  const table = [
    ['HOSTILE.ZIP', 'zip archive', '6 letters, 0 not letters, 1 too large, 11 not converted'],
    ['HOSTILE.ZIP:/abs.pcl', ...refused('an absolute path')],
    ['HOSTILE.ZIP:../up.pcl', ...refused("'..' in its path")],
    ['HOSTILE.ZIP:a/../../b.pcl', ...refused("'..' in its path")],
    ['HOSTILE.ZIP:./dup.pcl', ...refused('a second member of this path')],
    ['HOSTILE.ZIP:../../evil.pcl', ...refused("'..' in its path")],
    ['HOSTILE.ZIP:/root.pcl', ...refused('an absolute path')],
    ['HOSTILE.ZIP:dup.pcl', ...letter],
    ['HOSTILE.ZIP:ctrl\u0001name.pcl', ...letter],
    ['HOSTILE.ZIP:back/slash.pcl', ...letter],
    ['HOSTILE.ZIP:x\\y/z.pcl', ...letter],
    ['HOSTILE.ZIP:damaged.pcl', ...cannot('damaged: …')],
    ['HOSTILE.ZIP:secret.pcl', ...cannot('encrypted')],
    ['HOSTILE.ZIP:imploded.pcl', ...cannot('compressed with Implode, which this page does not read')],
    ['HOSTILE.ZIP:liar.pcl', ...cannot('damaged: expands past the 100 bytes its header gives')],
    ['HOSTILE.ZIP:huge.pcl', 'not converted', 'not enough memory: too large for this browser'],
    ['HOSTILE.ZIP:big.pcl', ...letter],
    ['HOSTILE.ZIP:bigliar.pcl', ...cannot('damaged: expands past the 2097152 bytes its header gives')],
    ['HOSTILE.ZIP:last.pcl', ...letter],
  ];
  // A damaged member's reason is the inflater's or the CRC's.
  const shown = (await shownRows(page)).map(([name, label, reason]) =>
    [name, label, reason.replace(/^(cannot be read: damaged: )(?!expands).*/, '$1…')]);
  assert.deepEqual(shown, table);
  assert.equal(await page.getByRole('status').textContent(),
    '18 files, 18 of them in 1 zip: 6 letters, 0 not letters, 1 too large, 11 not converted.');

  // pcl2txt refuses the same names for the same reasons, and writes the
  // same texts; the page's names for them are the zip's own ("_" for a
  // control character, "\\" taken for "/").
  const expected = pcl2txtTree(archive);
  const pcl2txtRefused = [...expected.messages.matchAll(/^pcl2txt: HOSTILE\.ZIP:(.*): refused: (.*)$/gm)]
    .map(([, name, why]) => ['HOSTILE.ZIP:' + name, ...refused(why)]);
  assert.deepEqual(pcl2txtRefused, table.filter(([, , why]) => why.startsWith('refused: ')));
  const entries = await downloadZip(page);
  const pcl2txtName = {
    'HOSTILE/dup.txt': 'HOSTILE/dup.txt',
    'HOSTILE/ctrl_name.txt': 'HOSTILE/ctrl\u0001name.txt',
    'HOSTILE/back/slash.txt': 'HOSTILE/back/slash.txt',
    'HOSTILE/x/y/z.txt': 'HOSTILE/x\\y/z.txt',
    'HOSTILE/big.txt': 'HOSTILE/big.txt',
    'HOSTILE/last.txt': 'HOSTILE/last.txt',
  };
  assert.deepEqual(Object.keys(entries).sort(), Object.keys(pcl2txtName).sort());
  assert.deepEqual(Object.values(pcl2txtName).sort(), Object.keys(expected.texts).sort());
  for (const [name, theirs] of Object.entries(pcl2txtName)) assert.ok(entries[name].equals(expected.texts[theirs]), name);
});

test('two zips at once: each member read from its own archive', async (t) => {
  writeZips();
  // Read after OLDDISK.ZIP's, the second's members lie where the first's do.
  fs.copyFileSync(path.join(zipDir, 'HOSTILE.ZIP'), path.join(zipDir, 'PILE.ZIP'));
  const page = await openWithZips(t, ['OLDDISK.ZIP', 'PILE.ZIP']);
  assert.equal(await page.getByRole('status').textContent(),
    '23 files, 23 of them in 2 zips: 9 letters, 2 not letters, 1 too large, 11 not converted.');
  const entries = await downloadZip(page);
  const expected = { ...pcl2txtTree(path.join(zipDir, 'OLDDISK.ZIP')).texts };
  for (const [name, text] of Object.entries(expected)) assert.ok(entries[name]?.equals(text), name);
});

test('a zip64: its members found through the zip64 fields', async (t) => {
  const page = await openWithZips(t, ['ZIP64.ZIP']);
  assert.deepEqual(await shownRows(page), [
    ['ZIP64.ZIP', 'zip archive', '2 letters, 0 not letters'],
    ['ZIP64.ZIP:A.PCL', 'letter', ''],
    ['ZIP64.ZIP:B/C.PCL', 'letter', ''],
  ]);
  assertTexts(await downloadZip(page), pcl2txtTree(path.join(zipDir, 'ZIP64.ZIP')).texts);
});

test('a zip refused whole: past 4 GiB in all, its directory damaged, or no zip despite its name', async (t) => {
  writeZips();
  fs.copyFileSync(cases.find((c) => c.name === 'letter.pcl').file, path.join(zipDir, 'letter.pcl'));
  const page = await openWithZips(t, ['BOMB.ZIP', 'BADCD.ZIP', 'NOTAZIP.ZIP', 'letter.pcl']);
  assert.deepEqual(await shownRows(page), [
    ['BADCD.ZIP', 'not converted', 'its central directory is damaged'],
    ['BOMB.ZIP', 'not converted', 'expands past 4096 MiB in all; nothing converted'],
    ['NOTAZIP.ZIP', 'not converted', 'not a zip archive'],
    ['letter.pcl', 'letter', ''],
  ]);
  assert.equal(await page.getByRole('status').textContent(), '4 files: 1 letter, 0 not letters, 3 not converted.');
  assert.match(pcl2txtTree(path.join(zipDir, 'BOMB.ZIP')).messages, /BOMB\.ZIP: expands past 4096 MiB .*nothing converted/);
  for (const name of ['BADCD.ZIP', 'NOTAZIP.ZIP']) assert.deepEqual(pcl2txtTree(path.join(zipDir, name)).texts, {}, name);
});

test('a zip cut short: the members before the damage convert, and the zip says where it begins', async (t) => {
  const page = await openWithZips(t, ['CUT.ZIP']);
  const archive = path.join(zipDir, 'CUT.ZIP');
  assert.deepEqual(await shownRows(page), [
    ['CUT.ZIP', 'zip archive', '3 letters, 1 not a letter, damaged from INNER.ZIP on: cut short'],
    ...letterRows('CUT.ZIP'),
  ]);
  assert.equal(await page.getByRole('status').textContent(),
    '4 files, 4 of them in 1 zip: 3 letters, 1 not a letter, 1 zip damaged.');
  const expected = pcl2txtTree(archive);
  assert.match(expected.messages, /^pcl2txt: CUT\.ZIP: damaged from INNER\.ZIP on: /m);
  assertTexts(await downloadZip(page), expected.texts);
});

// A zip of 5,000 small letters (every tenth file not one): the time from
// choosing it to its listing and to its last row, and the main thread's
// longest task, printed as figures; every letter a row, and in the zip of
// texts.
test('a zip of 5,000 small letters: every letter a row; the time to list and convert it, printed', async (t) => {
  writeZips();
  const archive = path.join(zipDir, 'MANY.ZIP');
  const letterFile = cases.find((c) => c.name === 'letter.pcl').file;
  const page = await openPage(t);
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({ type: 'longtask' });
  });
  const started = performance.now();
  await page.getByLabel('Choose files…').setInputFiles(archive);
  await page.waitForFunction(() => document.querySelector('#rows tr').dataset.outcome === 'archive');
  const listed = (performance.now() - started) / 1000;
  await idle(page, 600000);
  const seconds = (performance.now() - started) / 1000;
  const tasks = await page.evaluate(() => window.longTasks);
  const letters = ZIP_MEMBERS - ZIP_MEMBERS / 10;
  assert.equal(await page.locator('#rows tr').count(), letters + 1);
  assert.equal(await page.getByRole('status').textContent(),
    `${ZIP_MEMBERS} files, ${ZIP_MEMBERS} of them in 1 zip: ${letters} letters, ${ZIP_MEMBERS / 10} not letters.`);
  const busy = tasks.length === 0 ? 'no task of 50 ms or more'
    : `${tasks.length} tasks of 50 ms or more, the longest ${Math.max(...tasks).toFixed(0)} ms`;
  console.log(`# a zip of ${ZIP_MEMBERS} small members: listed in ${listed.toFixed(2)} s, converted in ${seconds.toFixed(2)} s; main thread: ${busy}`);
  const entries = await downloadZip(page);
  assert.equal(Object.keys(entries).length, letters);
  assert.ok(entries['MANY/DISK4/L04998.txt'].equals(reference(letterFile, 'cp437').text));
});

// The worker's answers that a file's row is done, counted as the page
// hears them.
function countAnswers() {
  window.answers = 0;
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => event.data.type === 'done' && window.answers++);
    }
  };
}

test('clearing the list while a large zip converts drops what the worker had queued for it', async (t) => {
  writeZips();
  const page = await openPage(t, { init: countAnswers });
  await page.getByLabel('Choose files…').setInputFiles(path.join(zipDir, 'MANY.ZIP'));
  await page.waitForFunction(() => window.answers >= 10);
  const cleared = await page.evaluate(() => {
    document.getElementById('clear').click();
    return window.answers;
  });
  await page.getByLabel('Choose files…').setInputFiles(cases.find((c) => c.name === 'letter.pcl').file);
  await idle(page);
  assert.equal(await page.getByRole('status').textContent(), '1 file: 1 letter, 0 not letters.');
  // The answers under way when the page cleared, and the letter's: on a
  // loaded machine the worker may finish a few dozen members before it
  // hears of the clearing, but never most of the thousands still queued.
  const queued = 5000 - cleared;
  const after = await page.evaluate(() => window.answers) - cleared;
  assert.ok(after < queued / 10, `${after} answers came after the list was cleared, of ${queued} queued`);
});

test('at desktop and phone width: screenshots, and nothing wider than the screen', async (t) => {
  for (const [name, viewport] of [['desktop', { width: 1280, height: 900 }], ['phone', { width: 390, height: 844 }]]) {
    const page = await openPage(t, { viewport });
    writeZips();
    await page.getByLabel('Choose files…').setInputFiles([path.join(zipDir, 'OLDDISK.ZIP'),
      ...cases.filter((c) => /^(letter|accents_crlf|long)\.pcl$|^not_a_letter/.test(c.name)).map((c) => c.file)]);
    await idle(page);
    await row(page, 'letter.pcl').getByRole('button', { name: /^Preview/ }).click();
    await page.waitForFunction(() => document.querySelector('#preview-heading').textContent === 'Preview: letter.txt');
    // Two frames: the rows the last answers changed drawn, and painted.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: path.join(artefacts, `page-${name}.png`), fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${name}: the page is ${overflow} px wider than the screen`);
  }
});

test('the policy forbids any other request, and none was made', async (t) => {
  const page = await openPage(t, { probe: true });
  const blocked = await page.evaluate(async (elsewhere) => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const fetched = await fetch(elsewhere).then(() => 'fetched', () => 'refused');
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('refused');
      img.src = elsewhere + 'picture.png';
    });
    const sameOrigin = await fetch('index.html').then(() => 'fetched', () => 'refused');
    return { fetched, image, sameOrigin, violations };
  }, `http://127.0.0.1:${server.address().port + 1}/`);
  assert.deepEqual([blocked.fetched, blocked.image, blocked.sameOrigin], ['refused', 'refused', 'refused']);
  assert.deepEqual([...new Set(blocked.violations)].sort(), ['connect-src', 'img-src']);

  // Every request of every page in this file: the page's own files, and the
  // blob its worker runs from.
  const own = new Set(PAGE_FILES.map((name) => origin + name));
  const fileDir = pathToFileURL(pageDir).href + '/';
  const ownFile = new Set(PAGE_FILES.map((name) => fileDir + name.slice(1)));
  const stray = requested.filter((url) =>
    !own.has(url) && !ownFile.has(url) && !url.startsWith(`blob:${origin}/`) && !url.startsWith('blob:null/'));
  assert.deepEqual(stray, [], 'requests beyond the page\'s own files');
  assert.ok(requested.length > 0);
  assert.deepEqual([...new Set(served)].filter((name) => !PAGE_FILES.includes(name)), [],
    'the server was asked for more than the page\'s files');
});
